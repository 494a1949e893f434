// qxf: the command line. Parses the arguments and the environment and hands
// the work to qxf_commands.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/qxf_format.h"
#include "base/fatal_error.h"
#include "qxf_commands.h"
#include "standard_output.h"
#include "qxf_text.h"

namespace {

// Printed with fputs, so it is plain text and not a format string. The statuses 0, 1 and 2 listed
// at its end are the kExit constants of qxf_commands.h and have to change with them.
const char kUsage[] =
    "Usage: qxf list [-1 | --tsv] ARCHIVE\n"
    "       qxf verify ARCHIVE\n"
    "       qxf extract [--windows-names] [-k] ARCHIVE [NAMES...] [-C DIR]\n"
    "       qxf extract ARCHIVE -O ENTRY\n"
    "       qxf create ARCHIVE [FILES...]\n"
    "       qxf rebuild ARCHIVE FILES...\n"
    "       qxf check [--all-files] SUMS [-C DIR]\n"
    "       qxf sums DIR\n"
    "       qxf --version\n"
    "\n"
    "  list     show each entry's name, size, time (UTC) and data offset;\n"
    "           -1 (--names) names only, one a line; --tsv name, size and offset\n"
    "           separated by tabs, no header. Names are printed with every byte\n"
    "           below 0x20, 0x7F and \"\\\" written as \\xNN, in every form\n"
    "  verify   check the archive; one line per problem found\n"
    "  extract  write the entries (or those NAMES, matched without regard to the\n"
    "           case of A-Z) into DIR or the current directory; only bare file\n"
    "           names are written, and --windows-names refuses on every system\n"
    "           what Windows refuses (device names, trailing dots and spaces,\n"
    "           <>\"|?*), as the Windows build always does. An existing file is\n"
    "           replaced; -k (--keep) keeps it instead. -O (--stdout) writes the\n"
    "           data of ENTRY, whatever its name, to standard output\n"
    "  create   make a new archive of FILES; refuses an ARCHIVE that exists\n"
    "  rebuild  replace the entries named like FILES (without regard to case)\n"
    "           and add the others, writing beside ARCHIVE and swapping\n"
    "  check    check the game directory DIR (or the current one) against the\n"
    "           checksum list SUMS (QuorvelleUpdate.sha256): each file byte for\n"
    "           byte, each archive listed by entries entry by entry; one line per\n"
    "           difference. --all-files: a file that SUMS does not name is one\n"
    "  sums     print the checksum list of DIR: each sound archive by its\n"
    "           entries (names, sizes, SHA-256), every other file whole\n"
    "\n"
    "ARCHIVE \"-\" is standard input for list, verify and extract; it and a pipe\n"
    "are read whole first, up to 1 GiB. create and rebuild write a named\n"
    "ARCHIVE, and FILES are named files. The format keeps each entry's time;\n"
    "extract gives its files the time of the extraction.\n"
    "SOURCE_DATE_EPOCH, when set, caps the times taken from FILES.\n"
    "\n"
    "Exit status:\n"
    "   0  success\n"
    "   1  problems found by verify; differences found by check; a FILE or NAME missing or refused; an input\n"
    "      that is not a file; a file kept by -k; an output not written\n"
    "   2  usage error\n"
    "   4  a name does not fit the new archive's name pool\n"
    "   5, 6, 10  out of memory (the installer's codes: each names what could\n"
    "      not be allocated)\n"
    "  12  the new archive cannot be created or take ARCHIVE's name\n"
    "  13  a write to the new archive failed\n"
    "  14  ARCHIVE cannot be opened (a missing FILE is 1: every FILE is checked,\n"
    "      and each problem named, before anything is opened)\n"
    "  15  a read of ARCHIVE or of a FILE failed, or ARCHIVE is cut short\n"
    "  16  ARCHIVE is not a valid .qxf archive\n";

// `format` must hold exactly one %s, which takes `argument`; a caller with a fixed message passes
// "%s" and the message. The line break and the hint are added here, so messages carry neither. The
// status is returned so that a parser can report and leave in one statement.
int UsageError(const char* format, const char* argument) {
  std::fputs("qxf: ", stderr);
  std::fprintf(stderr, format, argument);
  std::fputs("\nTry 'qxf --help'.\n", stderr);
  return kExitUsage;
}

// A lone "-" is no option, since it stands for standard input as an ARCHIVE. An empty argument
// fails the first test, so the byte after its end is not read.
bool IsOption(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

// SOURCE_DATE_EPOCH: decimal seconds; unset or empty means no cap.
bool TimeLimitFromEnvironment(std::uint32_t* limit) {
  *limit = 0xFFFFFFFFu;
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || text[0] == '\0') return true;
  std::uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // A sign, a space or a decimal point is refused. The loop goes on after the value has reached
    // its ceiling, so a letter behind a long number is still noticed.
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    // Clamping after each digit keeps the next product far below the 64-bit limit, however long
    // the number is. A value too large for 32 bits thus means no cap and is no error: 99999999999
    // becomes 0xFFFFFFFF.
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  *limit = static_cast<std::uint32_t>(value);
  return true;
}

// "-C DIR" at arguments[*i], given once: 0 once DIR is taken, otherwise the
// status of the usage error.
int TakeDirectory(int count, char** arguments, int* i, const char** directory) {
  const char* option = arguments[*i];
  // The argument after -C is taken as it stands, even with a leading dash: "-C -k" names a
  // directory "-k". `*i` moves onto DIR only on success, and the caller's loop then steps past it.
  if (*i + 1 >= count) return UsageError("%s needs a directory", option);
  // A null `*directory` doubles as the sign that -C was not seen yet, so callers must start it at
  // null.
  if (*directory != nullptr) return UsageError("%s given twice", option);
  *directory = arguments[++*i];
  return 0;
}

// Options may stand anywhere before "--"; of the plain arguments the first is the archive and the
// others are names. "a.qxf -k b.txt" gives the archive a.qxf, the name b.txt and `keep`. After
// "--" an argument with a leading dash is plain as well, which is how such a name can be given.
int RunExtract(int count, char** arguments) {
  // Filled by position, so the values must follow the order of the fields in ExtractRequest:
  // archive, names, directory, windowsNames, keep, toStandardOutput.
  ExtractRequest request{nullptr, {}, nullptr, false, false, nullptr};
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (!optionsEnd && std::strcmp(argument, "--") == 0) {
      optionsEnd = true;
    } else if (!optionsEnd && std::strcmp(argument, "-C") == 0) {
      // A status other than 0 means that TakeDirectory has already printed the error.
      if (const int status = TakeDirectory(count, arguments, &i, &request.directory)) return status;
    } else if (!optionsEnd && std::strcmp(argument, "--windows-names") == 0) {
      request.windowsNames = true;
    } else if (!optionsEnd && (std::strcmp(argument, "-k") == 0 || std::strcmp(argument, "--keep") == 0)) {
      request.keep = true;
    } else if (!optionsEnd && (std::strcmp(argument, "-O") == 0 || std::strcmp(argument, "--stdout") == 0)) {
      if (i + 1 >= count) return UsageError("%s needs an ENTRY", argument);
      if (request.toStandardOutput != nullptr) return UsageError("%s given twice", argument);
      // Taken without a look at its first character, so an entry whose name starts with "-" can be
      // written out.
      request.toStandardOutput = arguments[++i];
    } else if (!optionsEnd && IsOption(argument)) {
      return UsageError("unknown option %s", argument);
    } else if (request.archive == nullptr) {
      request.archive = argument;
    } else {
      request.names.push_back(argument);
    }
  }
  if (request.archive == nullptr) return UsageError("%s needs an ARCHIVE", "extract");
  // Tested after the loop so that the order of the arguments does not matter: "-k -O x" and "-O x
  // -k" are both refused.
  if (request.toStandardOutput != nullptr && (!request.names.empty() || request.directory != nullptr || request.keep))
    return UsageError("%s", "-O writes one ENTRY to standard output: no NAMES, -C or -k with it");
  return ExtractEntries(request);
}

// ARCHIVE and FILES, with "--" ending the options (there are none).
int RunWrite(const char* command, int count, char** arguments) {
  const char* archive = nullptr;
  std::vector<const char*> files;
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    if (!optionsEnd && std::strcmp(arguments[i], "--") == 0) {
      optionsEnd = true;
    } else if (!optionsEnd && IsOption(arguments[i])) {
      return UsageError("unknown option %s", arguments[i]);
    } else if (archive == nullptr) {
      archive = arguments[i];
    } else {
      // A lone "-" gets this far, because IsOption lets it through; CheckFiles refuses it later
      // with its own message and status 1.
      files.push_back(arguments[i]);
    }
  }
  // `command` is "create" or "rebuild", the two names for which Run calls this, so false means
  // create.
  const bool rebuild = std::strcmp(command, "rebuild") == 0;
  if (archive == nullptr) return UsageError("%s needs an ARCHIVE", command);
  if (std::strcmp(archive, "-") == 0)
    return UsageError("%s writes a named ARCHIVE, not standard output: its table is written last, at its start",
                      command);
  // create goes on without FILES, as its usage line allows.
  if (rebuild && files.empty()) return UsageError("%s needs at least one FILE", command);
  std::uint32_t timeLimit = 0;
  // Read before either command looks at a file. A bad value ends with status 1 and not 2, since
  // the command line itself was well formed.
  if (!TimeLimitFromEnvironment(&timeLimit)) {
    // An unset variable is accepted above, so getenv does not give null here.
    ReportError("SOURCE_DATE_EPOCH is not a number of seconds: %s", std::getenv("SOURCE_DATE_EPOCH"));
    return kExitFailure;
  }
  return rebuild ? RebuildArchiveFrom(archive, files, timeLimit) : CreateArchiveFrom(archive, files, timeLimit);
}

int RunOneArchive(const char* command, int count, char** arguments, int (*work)(const char*)) {
  if (count == 1 && std::strcmp(arguments[0], "--") != 0 && IsOption(arguments[0]))
    return UsageError("unknown option %s", arguments[0]);
  // "--" lets the archive's name begin with a dash: "verify -- -a.qxf" works on "-a.qxf".
  if (count == 2 && std::strcmp(arguments[0], "--") == 0) return work(arguments[1]);
  if (count != 1) return UsageError("%s takes exactly one ARCHIVE", command);
  return work(arguments[0]);
}

int RunList(int count, char** arguments) {
  ListFormat format = ListFormat::Table;
  const char* archive = nullptr;
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (!optionsEnd && std::strcmp(argument, "--") == 0) {
      optionsEnd = true;
    } else if (!optionsEnd && (std::strcmp(argument, "-1") == 0 || std::strcmp(argument, "--names") == 0)) {
      // -1 and --tsv set the same variable, so the last one given decides.
      format = ListFormat::Names;
    } else if (!optionsEnd && std::strcmp(argument, "--tsv") == 0) {
      format = ListFormat::Tabs;
    } else if (!optionsEnd && IsOption(argument)) {
      return UsageError("unknown option %s", argument);
    } else if (archive == nullptr) {
      archive = argument;
    } else {
      // A second plain argument is refused at once; a missing one can be noticed only after the
      // loop.
      return UsageError("%s takes exactly one ARCHIVE", "list");
    }
  }
  if (archive == nullptr) return UsageError("%s takes exactly one ARCHIVE", "list");
  return ListArchive(archive, format);
}

int RunCheck(int count, char** arguments) {
  // Filled by position: sums, directory, allFiles. `directory` stays null without -C, as
  // TakeDirectory needs to tell a first -C from a second.
  CheckRequest request{nullptr, nullptr, false};
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (!optionsEnd && std::strcmp(argument, "--") == 0) {
      optionsEnd = true;
    } else if (!optionsEnd && std::strcmp(argument, "-C") == 0) {
      if (const int status = TakeDirectory(count, arguments, &i, &request.directory)) return status;
    } else if (!optionsEnd && std::strcmp(argument, "--all-files") == 0) {
      request.allFiles = true;
    } else if (!optionsEnd && IsOption(argument)) {
      return UsageError("unknown option %s", argument);
    } else if (request.sums == nullptr) {
      request.sums = argument;
    } else {
      return UsageError("%s takes exactly one SUMS", "check");
    }
  }
  if (request.sums == nullptr) return UsageError("%s takes exactly one SUMS", "check");
  return CheckSums(request);
}

int ShowVersion() {
  // QV_PROJECT_VERSION has to be a string, as it fills a %s. The casts below fit the version
  // number to %lu and %lX whatever its integer type.
  std::printf("qxf (Quorvelle update) %s\n", QV_PROJECT_VERSION);
  std::printf("archive format: QXFs version %lu (0x%lX)\n", static_cast<unsigned long>(kQxfVersion),
              static_cast<unsigned long>(kQxfVersion));
  return kExitOk;
}

// Each spelling must match whole; an abbreviated long option such as "--vers" is not accepted.
bool IsNamed(const char* argument, const char* shortName, const char* longName) {
  return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0;
}

// Picks the command by its exact name and returns its status to main instead of exiting, so that
// main can still check standard output. Help and version are tested first and ignore any arguments
// after them.
int Run(int argc, char** argv) {
  if (argc < 2) return UsageError("%s", "no command given");
  const char* command = argv[1];
  const int count = argc - 2;
  // With argc at least 2 this points at most to the null that ends argv, so it is a valid pointer
  // even when `count` is 0.
  char** arguments = argv + 2;
  if (IsNamed(command, "-h", "--help")) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (IsNamed(command, "-V", "--version")) return ShowVersion();
  if (std::strcmp(command, "list") == 0) return RunList(count, arguments);
  if (std::strcmp(command, "verify") == 0) return RunOneArchive(command, count, arguments, VerifyArchiveFile);
  if (std::strcmp(command, "extract") == 0) return RunExtract(count, arguments);
  if (std::strcmp(command, "check") == 0) return RunCheck(count, arguments);
  if (std::strcmp(command, "sums") == 0) {
    if (count == 2 && std::strcmp(arguments[0], "--") == 0) return ListSums(arguments[1]);
    // The count is tested first: with no arguments, arguments[0] is the null at the end of argv,
    // which IsOption would read through.
    if (count != 1 || IsOption(arguments[0])) return UsageError("%s takes exactly one DIR", command);
    return ListSums(arguments[0]);
  }
  if (std::strcmp(command, "create") == 0 || std::strcmp(command, "rebuild") == 0)
    return RunWrite(command, count, arguments);
  return UsageError("unknown command %s", command);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before Run because a failure in the archive code ends the process from within it,
  // without a return to this function.
  ReportFatalErrorsOnConsole("qxf");
  // Run is an argument of this call and so finishes first; standard output is closed once the
  // command has printed everything. A failed write turns a status of 0 into 1.
  return FinishStandardOutput("qxf", Run(argc, argv));
}
