// qxupdate: the update described in one file. Checks a description and its
// payload, prints the table it makes, and writes what the build needs from
// it: the table's source, the resource script and the record of what ships.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "generated_sources.h"
#include "image_ceiling.h"
#include "release_update.h"
#include "payload_check.h"
#include "ship_record.h"
#include "update_description.h"

namespace {

// Nothing ties this text to kOptions in main or to the option map in Releases: an option added
// there has to be added here by hand.
const char kUsage[] =
    "Usage: qxupdate check DESCRIPTION [--payload DIR] [--test-build]\n"
    "       qxupdate table DESCRIPTION [--payload DIR] [--test-build]\n"
    "       qxupdate plan DESCRIPTION --demo DIR [--payload DIR] [--test-build] --out FILE\n"
    "       qxupdate generate DESCRIPTION --table FILE [--resources DIR --rc FILE] [options]\n"
    "       qxupdate record DESCRIPTION --resources DIR --exe EXE --record FILE --sums FILE\n"
    "                       [--signer SUBJECT] [options]\n"
    "       qxupdate releases OLD_DIR NEW_DIR --installed OLD_VERSION --version NEW_VERSION\n"
    "                         --out DIR\n"
    "\n"
    "  check     check the description and every payload file it names\n"
    "  table     print the installer's table that the description makes\n"
    "  plan      the build's settings from the description (CMake)\n"
    "  generate  the table's C++ source and, with --resources, the resource\n"
    "            script, once each compressed resource decodes back to its source\n"
    "  record    the record of what ships and its sha256sum checksum file\n"
    "  releases  the update from one release's game directory to the next:\n"
    "            DIR/update.toml and every file it names, one line per archive\n"
    "\n"
    "  --payload DIR  take the @demo/ sources from DIR instead (your own files)\n"
    "  --demo DIR     where the build made the demo payload\n"
    "  --name TEXT    how the generated files name the description\n"
    "  --test-build   a test build's description: it may use flags, carried,\n"
    "                 free_space_unchecked and end without set version\n"
    "Exit status: 0 success, 1 a description or payload refused, 2 usage error.\n";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "qxupdate: %s\nTry 'qxupdate --help'.\n", what.c_str());
  return 2;
}

int Refuse(const std::string& line) {
  std::fprintf(stderr, "qxupdate: %s\n", line.c_str());
  return 1;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing flushes what is still buffered, so the test below also sees a write that fails only
  // then, as on a full disk; a failed open shows there as well.
  file.close();
  return static_cast<bool>(file);
}

// qxupdate releases OLD_DIR NEW_DIR --installed OLD --version NEW --out DIR
int Releases(int argc, char** argv) {
  std::vector<std::string> directories;
  // The keys are the options that releases takes, and an empty value means not given yet. All
  // three are required, so one given as an empty string is refused as missing too.
  std::map<std::string, std::string> options = {{"--installed", ""}, {"--version", ""}, {"--out", ""}};
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    // Directories and options may be mixed: the first word that is neither an option nor its value
    // is OLD_DIR, the second NEW_DIR.
    if (argument.rfind("--", 0) != 0) {
      directories.push_back(argument);
      continue;
    }
    if (options.count(argument) == 0) return UsageError("releases takes no " + argument);
    if (i + 1 >= argc) return UsageError(argument + " needs a value");
    // Steps over the value so that the loop does not take it for a directory. A repeated option
    // keeps its last value.
    options[argument] = argv[++i];
  }
  if (directories.size() != 2) return UsageError("releases needs OLD_DIR and NEW_DIR");
  for (const auto& [option, value] : options)
    if (value.empty()) return UsageError("releases needs " + option);
  const ReleasePair pair{directories[0], directories[1], options["--installed"], options["--version"],
                         options["--out"]};
  std::vector<std::string> report, problems;
  // Both lists are printed whatever the result, so a refused run still shows its report lines;
  // only then does the result choose the exit status.
  const bool made = MakeReleaseUpdate(pair, &report, &problems);
  for (const std::string& line : report) std::printf("%s\n", line.c_str());
  for (const std::string& line : problems) std::fprintf(stderr, "qxupdate: %s\n", line.c_str());
  if (!made) return 1;
  const std::string written = (std::filesystem::path(pair.outDirectory) / "update.toml").string();
  std::printf("%s: the update from %s to %s\n", written.c_str(), pair.installedVersion.c_str(), pair.version.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Taken out first because releases has two directories where the other commands have one
  // description, and parses its own options.
  if (argc >= 2 && std::strcmp(argv[1], "releases") == 0) return Releases(argc, argv);
  if (argc < 3) return UsageError("a command and a description are needed");
  const std::string command = argv[1];
  const std::string path = argv[2];
  // Each option here takes a value. --test-build takes none, so it is handled in the loop and left
  // out of this table.
  static const std::map<std::string, std::vector<std::string>> kOptions = {
      {"check", {"--payload", "--demo"}},
      {"table", {"--payload", "--demo"}},
      {"plan", {"--payload", "--demo", "--out"}},
      {"generate", {"--payload", "--demo", "--name", "--table", "--resources", "--rc"}},
      {"record", {"--payload", "--demo", "--name", "--resources", "--exe", "--record", "--sums", "--signer"}},
  };
  const auto allowed = kOptions.find(command);
  if (allowed == kOptions.end()) return UsageError("unknown command '" + command + "'");
  std::map<std::string, std::string> options;
  DescriptionUse use = DescriptionUse::Update;
  for (int i = 3; i < argc; i += 2) {
    const std::string option = argv[i];
    // For record this branch is skipped, and since its list lacks the flag, the run ends in a
    // usage error: a test build gets no ship record.
    if (option == "--test-build" && command != "record") {
      use = DescriptionUse::TestBuild;
      // Undoes half of the loop's step of two, as the flag has no value: at i = 3 it goes to 2,
      // and the loop resumes at 4.
      --i;
      continue;
    }
    bool known = false;
    for (const std::string& name : allowed->second) known = known || name == option;
    if (!known) return UsageError(command + " takes no " + option);
    if (i + 1 >= argc) return UsageError(option + " needs a value");
    options[option] = argv[i + 1];
  }
  const auto need = [&](const char* option) { return options.count(option) != 0; };

  UpdateDescription description;
  std::string error;
  // operator[] adds a missing option with an empty value, so after this line need() is true for
  // --demo and --payload whether or not they were given.
  const SourceDirectories directories{options["--demo"], options["--payload"]};
  if (!ReadUpdateDescription(path, directories, &description, &error, use)) return Refuse(error);
  const std::string shownName = need("--name") ? options["--name"] : path;

  // plan works from the description as read and returns before CheckPayload, so the payload checks
  // cannot hold up the build's settings.
  if (command == "plan") {
    if (!need("--out")) return UsageError("plan needs --out FILE");
    if (!WriteFile(options["--out"], BuildPlan(description))) return Refuse(options["--out"] + ": cannot be written");
    return 0;
  }
  // The table shows the derived threshold beside a given one whenever the
  // payload is at hand.
  bool payloadAtHand = true;
  // A path only has to be known here, not readable: a source that is named but missing still
  // counts as at hand, and CheckPayload then refuses it.
  for (const DescribedEntry& entry : description.entries)
    payloadAtHand = payloadAtHand && (!BindsResource(entry) || !entry.sourcePath.empty());
  // Without a given threshold the payload has to be read for each command that gets here, because
  // CheckPayload derives it. A generate with a threshold and no --resources skips that pass.
  const bool payloadNeeded = command == "check" || command == "record" || need("--resources") ||
                             !description.freeSpaceGiven || (command == "table" && payloadAtHand);
  // Each pass reads each file once: generate proves each resource while it
  // has the source at hand, and record takes the sums it lists then.
  PayloadFiles files(command == "record" ? PayloadPass::Record
                     : command == "generate" ? PayloadPass::Generate : PayloadPass::Check);
  const bool proves = command == "generate" && need("--table") && need("--resources") && need("--rc");
  // Needs file sizes only, so an oversized installer is refused before the long read of the
  // payload.
  if (proves && !CheckImageCeiling(description, options["--resources"], &error)) return Refuse(error);
  if (payloadNeeded && !CheckPayload(&description, &error, &files, proves ? &options["--resources"] : nullptr))
    return Refuse(error);

  if (command == "check") {
    std::printf("%s: the update to %s, %zu entries, free space %s: sound\n", path.c_str(),
                description.version.c_str(), description.entries.size(), ThresholdText(description).c_str());
    return 0;
  }
  if (command == "table") {
    std::fputs(TableListing(description).c_str(), stdout);
    return 0;
  }
  if (command == "generate") {
    if (!need("--table")) return UsageError("generate needs --table FILE");
    if (need("--resources") != need("--rc")) return UsageError("--resources and --rc go together");
    if (need("--resources")) {
      if (!WriteFile(options["--rc"], ResourceScript(description, options["--resources"])))
        return Refuse(options["--rc"] + ": cannot be written");
    }
    std::vector<RebuildPlan> plans;
    // Handing over the same files lets bases already read in the check serve here without a second
    // read. The resource script may already be written when this refuses, so its presence does not
    // show that generate succeeded.
    if (!PlanRebuilds(description, &plans, &error, &files)) return Refuse(error);
    if (!WriteFile(options["--table"], TableSource(description, plans, shownName)))
      return Refuse(options["--table"] + ": cannot be written");
    return 0;
  }
  // record
  for (const char* option : {"--resources", "--exe", "--record", "--sums"})
    if (!need(option)) return UsageError(std::string("record needs ") + option);
  // --signer is not among the options required above; when it is left out, operator[] gives an
  // empty subject.
  const ShipRecordInputs inputs{shownName, options["--resources"], options["--exe"], options["--signer"]};
  std::string summary;
  if (!WriteShipRecord(description, inputs, options["--record"], options["--sums"], &summary, &error, &files))
    return Refuse(error);
  std::fputs(summary.c_str(), stdout);
  return 0;
}
