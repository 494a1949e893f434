// The update made from two releases: for small release pairs made here, what
// the command refuses, the table its description makes, the line it gives
// each archive, and that its rebuilds give the new release's archives entry
// for entry.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../../tests/common/qxf_writer.h"
#include "../../../tests/common/scratch_directory.h"
#include "archive/qxf_format.h"
#include "file_bytes.h"
#include "generated_sources.h"
#include "payload_check.h"
#include "rebuild_result.h"
#include "release_update.h"
#include "update_description.h"

namespace {

namespace fs = std::filesystem;

struct File {
  std::string name;
  std::string content;
};
using ReleaseFiles = std::vector<File>;

// Bytes that do not compress: the payload encoder finds no match in them.
std::string Noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

std::string Archive(const std::vector<qxf_test::TestEntry>& entries) { return qxf_test::MakeArchive(entries); }

// The table's lines with each run of blanks as one.
std::vector<std::string> TableLines(const UpdateDescription& description) {
  std::vector<std::string> lines;
  std::istringstream listing(TableListing(description));
  for (std::string line; std::getline(listing, line);) {
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    lines.push_back(joined);
  }
  return lines;
}

std::string ReadText(const std::string& path) {
  FileBytes bytes;
  return bytes.Open(path) ? std::string(bytes.data(), bytes.data() + bytes.size()) : std::string("(unreadable)");
}

// The entries of an archive as (name, bytes), in name order.
using Entries = std::vector<std::pair<std::string, std::string>>;
void SortEntries(Entries* entries) {
  std::sort(entries->begin(), entries->end(),
            [](const auto& a, const auto& b) { return CompareEntryNames(a.first.c_str(), b.first.c_str()) < 0; });
}

// One release pair and what the command makes of it.
struct ReleaseCase {
  const char* what;
  ReleaseFiles oldFiles, newFiles;
  std::vector<std::string> table;   // the entries' lines, "set version" and the end left out
  std::vector<std::string> report;  // a pattern for each line
  std::string refusal;              // a part of the one line on standard error
  std::string installed = "1.1.0";
  std::string version = "1.2.0";
};

// "name (size)" for each entry: what a failure shows of them.
std::string Summary(const Entries& entries) {
  std::string out;
  for (const auto& [name, bytes] : entries) out += name + " (" + std::to_string(bytes.size()) + ") ";
  return out;
}

class ReleasePairs : public testing::Test {
 protected:
  std::string Release(const std::string& directory, const ReleaseFiles& files) const {
    scratch_.AddDirectory(directory);
    for (const File& file : files) scratch_.AddFile(directory + "/" + file.name, file.content);
    return root_ + "/" + directory;
  }

  // Runs the command on the pair in directory `at` and checks what it made.
  void Check(const ReleaseCase& c, const std::string& at) const {
    const ReleasePair pair{Release(at + "/old", c.oldFiles), Release(at + "/new", c.newFiles), c.installed, c.version,
                           root_ + "/" + at + "/out"};
    std::vector<std::string> report, problems;
    const bool made = MakeReleaseUpdate(pair, &report, &problems);
    if (!c.refusal.empty()) {
      EXPECT_FALSE(made) << c.what;
      ASSERT_EQ(problems.size(), 1u) << c.what;
      EXPECT_NE(problems[0].find(c.refusal), std::string::npos) << c.what << ": " << problems[0];
      EXPECT_FALSE(fs::exists(pair.outDirectory)) << c.what;
      return;
    }
    ASSERT_TRUE(made) << c.what << ": " << (problems.empty() ? "" : problems[0]);
    ASSERT_EQ(report.size(), c.report.size()) << c.what;
    for (std::size_t i = 0; i < report.size(); ++i)
      EXPECT_TRUE(std::regex_search(report[i], std::regex(c.report[i]))) << c.what << ": " << report[i];

    // The description as the build reads it.
    UpdateDescription description;
    std::string error;
    ASSERT_TRUE(ReadUpdateDescription(pair.outDirectory + "/update.toml", SourceDirectories{}, &description, &error))
        << c.what << ": " << error;
    ASSERT_TRUE(CheckPayload(&description, &error)) << c.what << ": " << error;
    EXPECT_EQ(description.baseVersions, std::vector<std::string>{"1.1.0"}) << c.what;
    EXPECT_FALSE(description.freeSpaceGiven) << c.what;
    std::vector<std::string> table = TableLines(description);
    ASSERT_EQ(table.size(), c.table.size() + 4) << c.what << "\n" << TableListing(description);
    EXPECT_EQ(table.front(), "the update to 1.2.0") << c.what;
    for (std::size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(table[i + 1], c.table[i]) << c.what;
    EXPECT_EQ(table[c.table.size() + 1].find(std::to_string(c.table.size() + 1) + " 0x100 set version 1.2.0"), 0u)
        << c.what;

    // What each entry writes is the new release's file, and each rebuild
    // gives the new release's archive entry for entry.
    for (const DescribedEntry& entry : description.entries) {
      if (entry.kind != EntryKind::ExtractDecoded) continue;
      EXPECT_EQ(ReadText(entry.sourcePath), ReadText(pair.newDirectory + "/" + entry.name)) << c.what;
    }
    std::vector<RebuildPlan> plans;
    ASSERT_TRUE(PlanRebuilds(description, &plans, &error)) << c.what << ": " << error;
    for (const RebuildPlan& plan : plans) {
      ASSERT_TRUE(plan.hasBase) << c.what;
      const std::string base = ReadText(plan.rebuild->basePath);
      EXPECT_EQ(base, ReadText(pair.oldDirectory + "/" + plan.rebuild->name)) << c.what;
      Entries rebuilt, wanted;
      for (const ArchiveEntryData& kept : plan.kept)
        rebuilt.emplace_back(kept.name, base.substr(kept.offset, kept.size));
      for (const DescribedEntry* patch : plan.patches) rebuilt.emplace_back(patch->name, ReadText(patch->sourcePath));
      const std::string fresh = ReadText(pair.newDirectory + "/" + plan.rebuild->name);
      std::vector<ArchiveEntryData> entries;
      ASSERT_TRUE(ReadArchiveEntries(reinterpret_cast<const unsigned char*>(fresh.data()), fresh.size(), &entries))
          << c.what;
      for (const ArchiveEntryData& entry : entries)
        wanted.emplace_back(entry.name, fresh.substr(entry.offset, entry.size));
      SortEntries(&rebuilt);
      SortEntries(&wanted);
      EXPECT_TRUE(rebuilt == wanted) << c.what << ": " << Summary(rebuilt) << " against " << Summary(wanted);
    }
  }

  ScratchDirectory scratch_;
  const std::string root_ = scratch_.path();
};

const std::string kExe = "MZ the game 1.1.0";
const std::string kFont = Noise(3000, 1);

TEST_F(ReleasePairs, ChooseTheFormOfEachFileAndRefuseWhatCannotBeSound) {
  const std::string fonts = Archive({{"am10pt.f", kFont, 1}, {"am12pt.f", "twelve", 2}, {"ben12PT.f", "ben", 3}});
  const std::string twice = Noise(4000, 2);
  const ReleaseCase cases[] = {
      {"a changed file",
       {{"Quorvelle.exe", kExe}, {"Same.txt", "same"}},
       {{"Quorvelle.exe", "MZ the game 1.2.0"}, {"Same.txt", "same"}},
       {"1 0x009 extract decoded 1.2.0 Quorvelle.exe resource 102 from new/Quorvelle.exe"},
       {},
       ""},
      {"a new file, the old release without the game's executable",
       {},
       {{"Credits.txt", "credits"}},
       {"1 0x009 extract decoded 1.2.0 Credits.txt resource 102 from new/Credits.txt"},
       {},
       ""},
      {"a gone file",
       {{"readme.txt", "read me"}, {"Quorvelle.exe", kExe}},
       {{"Quorvelle.exe", kExe}},
       {"1 0x002 delete 1.2.0 readme.txt"},
       {},
       ""},
      {"an archive with a changed, a new and a removed entry",
       {{"Fonts.qxf", fonts}},
       {{"Fonts.qxf", Archive({{"am10pt.f", kFont, 1}, {"am12pt.f", "twelve 2", 2}, {"new.f", "new", 4}})}},
       {"1 0x009 extract decoded 1.2.0 Fonts.qxf resource 102 from new/Fonts.qxf"},
       {"^Fonts\\.qxf: the whole archive, [0-9,]+ bytes compressed: the entry \"ben12PT\\.f\" is gone from 1\\.2\\.0, "
        "and a rebuild cannot remove one$"},
       ""},
      {"an archive with a changed and a new entry",
       {{"Fonts.qxf", fonts}, {"Quorvelle.exe", kExe}},
       {{"Fonts.qxf",
         Archive({{"am10pt.f", kFont, 1}, {"AM12PT.F", "twelve 2", 9}, {"ben12PT.f", "ben", 3}, {"new.f", "new", 9}})},
        {"Quorvelle.exe", kExe}},
       {"1 0x018 queue patch decoded 1.2.0 AM12PT.F resource 102 from patch/Fonts.qxf/AM12PT.F",
        "2 0x018 queue patch decoded 1.2.0 new.f resource 103 from patch/Fonts.qxf/new.f",
        "3 0x080 rebuild 1.2.0 Fonts.qxf", "4 0x002 delete 1.2.0 AM12PT.F", "5 0x002 delete 1.2.0 new.f"},
       {"^Fonts\\.qxf: 2 entries as patch files \\(1 changed, 1 new\\), [0-9,]+ bytes compressed, against "
        "[0-9,]+ for the whole archive$"},
       ""},
      {"an archive that is smaller whole",
       {{"Fonts.qxf", Archive({{"a.f", "a", 1}})}},
       {{"Fonts.qxf", Archive({{"a.f", twice, 1}, {"b.f", twice, 1}})}},
       {"1 0x009 extract decoded 1.2.0 Fonts.qxf resource 102 from new/Fonts.qxf"},
       {"^Fonts\\.qxf: the whole archive, [0-9,]+ bytes compressed, against [0-9,]+ for its 2 entries as patch "
        "files \\(1 changed, 1 new\\)$"},
       ""},
      {"an unchanged archive",
       {{"English.qxf", fonts}},
       {{"English.qxf", fonts}},
       {},
       {"^English\\.qxf: unchanged$"},
       ""},
      {"a patch file named like a file of the game",
       {{"Fonts.qxf", fonts}, {"new.f", "loose"}},
       {{"Fonts.qxf",
         Archive({{"am10pt.f", kFont, 1}, {"am12pt.f", "twelve", 2}, {"ben12PT.f", "ben", 3}, {"new.f", "new", 4}})},
        {"new.f", "loose"}},
       {"1 0x009 extract decoded 1.2.0 Fonts.qxf resource 102 from new/Fonts.qxf"},
       {"^Fonts\\.qxf: the whole archive, [0-9,]+ bytes compressed: the patch file \"new\\.f\" would replace "
        "the game's file of that name$"},
       ""},
      {"a patch file the installer cannot write",
       {{"Fonts.qxf", fonts}},
       {{"Fonts.qxf",
         Archive({{"am10pt.f", kFont, 1}, {"am12pt.f", "twelve", 2}, {"aux.f", "aux", 3}, {"ben12PT.f", "ben", 3}})}},
       {"1 0x009 extract decoded 1.2.0 Fonts.qxf resource 102 from new/Fonts.qxf"},
       {"^Fonts\\.qxf: the whole archive, [0-9,]+ bytes compressed: the patch file \"aux\\.f\" cannot be "
        "written: .*device name"},
       ""},
      {"names that differ only in case", {}, {{"Notes.txt", "a"}, {"NOTES.TXT", "b"}}, {}, {}, "differ only in case"},
      {"a subdirectory", {{"saves/slot1", "save"}}, {}, {}, {}, "is a subdirectory"},
      {"a file the installer cannot write", {}, {{"con.txt", "device"}}, {}, {}, "the installer cannot write it"},
      {"the same version twice", {}, {}, {}, {}, "are both \"1.2.0\"", "1.2.0"},
      {"a version the version resource cannot take",
       {},
       {{"Credits.txt", "credits"}},
       {},
       {},
       "version \"1.2.0-beta\" is not up to four numbers",
       "1.1.0",
       "1.2.0-beta"},
  };
  int run = 0;
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.what);
    Check(c, "case" + std::to_string(++run));
  }
}

TEST_F(ReleasePairs, RefusesAReleaseThatIsNotADirectoryAndAnOutDirectoryInUse) {
  scratch_.AddFile("release.zip", "PK");
  const std::string release = Release("old", {{"Quorvelle.exe", kExe}});
  const std::string next = Release("new", {{"Quorvelle.exe", "MZ the game 1.2.0"}});
  scratch_.AddFile("used/other.txt", "another update");
  const struct {
    const char* what;
    ReleasePair pair;
    std::string refusal;
  } cases[] = {
      {"a file for a release",
       {root_ + "/release.zip", release, "1.1.0", "1.2.0", root_ + "/out"},
       "is not a directory"},
      {"a missing release", {release, root_ + "/gone", "1.1.0", "1.2.0", root_ + "/out"}, "is not a directory"},
      {"an out directory with files", {release, next, "1.1.0", "1.2.0", root_ + "/used"}, "is not an empty directory"},
      {"an out directory in a release", {release, next, "1.1.0", "1.2.0", release + "/update"}, "lies within"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> report, problems;
    EXPECT_FALSE(MakeReleaseUpdate(c.pair, &report, &problems)) << c.what;
    ASSERT_EQ(problems.size(), 1u) << c.what;
    EXPECT_NE(problems[0].find(c.refusal), std::string::npos) << c.what << ": " << problems[0];
  }
  EXPECT_FALSE(fs::exists(root_ + "/out"));
}

// The command as a publisher runs it: its exit status, its lines on
// standard output and standard error.
TEST_F(ReleasePairs, RunsAsACommand) {
  const std::string old = Release("old", {{"Quorvelle.exe", kExe}, {"readme.txt", "read me"}});
  const std::string next = Release("new", {{"Quorvelle.exe", "MZ the game 1.2.0"}, {"Credits.txt", "credits"}});
  const auto run = [&](const std::string& arguments, std::string* out, std::string* err) {
    const std::string command =
        std::string(QXUPDATE_PROGRAM) + " releases " + arguments + " >'" + root_ + "/stdout' 2>'" + root_ + "/stderr'";
    const int status = std::system(command.c_str());
    *out = ReadText(root_ + "/stdout");
    *err = ReadText(root_ + "/stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out, err;
  const std::string pair = "'" + old + "' '" + next + "' --installed 1.1.0 --version 1.2.0";
  EXPECT_EQ(run(pair, &out, &err), 2);
  EXPECT_EQ(err, "qxupdate: releases needs --out\nTry 'qxupdate --help'.\n");
  EXPECT_EQ(run(pair + " --out '" + root_ + "/out' --free-space 1", &out, &err), 2);
  EXPECT_EQ(run("'" + old + "' --installed 1.1.0 --version 1.2.0 --out '" + root_ + "/out'", &out, &err), 2);

  Release("cased", {{"Notes.txt", "a"}, {"NOTES.TXT", "b"}, {"saves/slot1", "save"}});
  EXPECT_EQ(run("'" + old + "' '" + root_ + "/cased' --installed 1.1.0 --version 1.1.0 --out '" + root_ + "/out'", &out,
                &err),
            1);
  EXPECT_EQ(err,
            "qxupdate: --installed and --version are both \"1.1.0\": an update installs another version than "
            "the one it applies to\n"
            "qxupdate: " +
                root_ + "/cased/Notes.txt and " + root_ +
                "/cased/NOTES.TXT differ only in case, "
                "and the game's file system holds one file of that name\n"
                "qxupdate: " +
                root_ + "/cased/saves: is a subdirectory, and a release is a flat game directory\n");
  EXPECT_FALSE(fs::exists(root_ + "/out"));

  EXPECT_EQ(run(pair + " --out '" + root_ + "/out'", &out, &err), 0) << err;
  EXPECT_EQ(out, root_ + "/out/update.toml: the update from 1.1.0 to 1.2.0\n");
  EXPECT_EQ(err, "");
  const std::string check = std::string(QXUPDATE_PROGRAM) + " check '" + root_ + "/out/update.toml' >/dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
