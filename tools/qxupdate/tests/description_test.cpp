// The description's reader: every refusal, the numbers it gives, the derived
// threshold and the record of what ships, with descriptions made in the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../tests/common/qxf_writer.h"
#include "../../../tests/common/scratch_directory.h"
#include "codec/checksum.h"
#include "codec/encoder.h"
#include "generated_sources.h"
#include "image_ceiling.h"
#include "payload_check.h"
#include "rebuild_result.h"
#include "ship_record.h"
#include "update_description.h"

namespace {

namespace fs = std::filesystem;

// A directory for one description and its sources, removed afterwards.
class DescriptionFiles : public testing::Test {
 protected:
  // Runs before each test, so the names game.exe, notes.txt, patch.f, empty.qxf and broken.qxf
  // always exist beside update.toml. Their lengths matter to the numbers below: game.exe is 11
  // bytes, notes.txt 5 and patch.f 12. Changing one of these texts shifts the derived thresholds
  // and the SHA-256 values that the tests spell out.
  void SetUp() override {
    Write("game.exe", "MZ the game");
    Write("notes.txt", "notes");
    Write("patch.f", "a patch file");
    // The smallest sound archive: its fixed header and no entries.
    Write("empty.qxf", qxf_test::MakeArchive({}));
    // Readable but not an archive, so a case that names it gets past the missing-source refusal
    // and reaches the one for an unsound archive.
    Write("broken.qxf", "not an archive");
  }

  // Replaces a file of the same name, which tests use to change a source or a resource between two
  // checks. The stream is a temporary that closes at the end of its statement, so the content is
  // on disk before the path is returned. A name with a folder in it, such as "res/103.res", needs
  // that folder created first.
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Reads `text` as update.toml and checks its payload; the refusal, or "".
  std::string Refusal(const std::string& text, UpdateDescription* out = nullptr,
                      DescriptionUse use = DescriptionUse::Update) const {
    // Filled locally and copied to `out` at the end, so a refused text leaves the caller's
    // description as it was.
    UpdateDescription description;
    std::string error;
    const std::string path = Write("update.toml", text);
    // No test creates the demo directory, and the publisher's own directory is given as empty, so
    // a source that starts with @demo/ is refused here. The test that wants such a source accepted
    // calls the reader itself with a directory of its own.
    if (!ReadUpdateDescription(path, SourceDirectories{root_ + "/demo", ""}, &description, &error, use))
      return error;
    // Runs after the reader has succeeded, because it works on the entries that the reader put in
    // `description`. It also fills in values such as the source sizes and the derived threshold,
    // which is why it takes a pointer to the description.
    if (!CheckPayload(&description, &error)) return error;
    if (out != nullptr) *out = description;
    return "";
  }

  // Must stay declared before root_: members are initialised in the order of declaration, and
  // root_ takes its value from this one's path().
  ScratchDirectory scratch_;
  const std::string root_ = scratch_.path();
};

// The 2 MiB threshold lies well above the 1 MiB of room plus the few bytes that the small sources
// add, so a case built on this head is not refused for its threshold before it reaches its own
// refusal. Cases about the threshold write their own head. A key added after it must come before
// the first entry, since in TOML a key after [[entry]] belongs to that entry.
const char kHead[] = "version = \"1.1.0\"\nfree_space = \"2 MiB\"\n";

// The closing newline ends the last field's line, so that entries can be joined with + and the
// next [[entry]] starts on a line of its own.
std::string Entry(const std::string& fields) { return "[[entry]]\n" + fields + "\n"; }

// The entry that ends every update's table.
const std::string kLast = Entry("action = \"set version\"");

// Each case is a whole description with one thing wrong and the part of the message that must name
// it. Cases at a limit come close to it on purpose: 1,048,586 is one byte below the 11 bytes of
// game.exe plus 1 MiB, names of 97 + 4 and 236 + 4 characters pass the limit of 100, and
// "4294967296 B" is one above the largest 32-bit count.
TEST_F(DescriptionFiles, RefusesWhatCannotMakeASoundUpdate) {
  // Writes 11 bytes, so with `last` alone the derived threshold is 11 + 1,048,576 = 1,048,587
  // bytes, the number in the threshold cases.
  const std::string game = Entry("action = \"extract decoded\"\nname = \"Quorvelle.exe\"\nsource = \"game.exe\"");
  const std::string last = kLast;
  // Its 12 bytes decide the large rebuild cases. With an archive_size of 4,294,967,284 the sum is
  // 4,294,967,296, one too many for the archive's offsets. With 4,294,967,283 it is exactly
  // 4,294,967,295 and passes that rule, so the threshold is refused instead: 11 + 12 written and
  // 4,294,967,295 for the rebuild make 4,294,967,318. The archive_size of
  // 18,446,744,073,708,503,040 is 2^64 less 1 MiB, so adding the margin in 64 bits would wrap to a
  // small number.
  const std::string patch = Entry("action = \"queue patch\"\nname = \"p.f\"\nsource = \"patch.f\"");
  // `use` has a default, so a case that gives three values is read as an update's description. The
  // cases that pass TestBuild show rules that hold in a test build too: the end marker may not be
  // written by hand, and set version, where present, must come last.
  const struct {
    const char* what;
    std::string text;
    const char* refusal;
    DescriptionUse use = DescriptionUse::Update;
  } cases[] = {
      {"missing source", kHead + Entry("action = \"extract decoded\"\nname = \"A.exe\"\nsource = \"gone.exe\"") + last,
       "entry 1 (A.exe): source gone.exe is missing or cannot be read"},
      {"a folder for a source", kHead + Entry("action = \"extract stored\"\nname = \"A.txt\"\nsource = \".\"") + last,
       "entry 1 (A.txt): source . is missing or cannot be read"},
      {"no source", kHead + Entry("action = \"queue patch\"\nname = \"A.f\""), "entry 1 (A.f): has no source"},
      {"demo source without the demo",
       kHead + Entry("action = \"extract decoded\"\nname = \"A.exe\"\nsource = \"@demo/A.exe\"") + last,
       "entry 1 (A.exe): source @demo/A.exe ("},
      {"unknown top key", std::string(kHead) + "versoin = \"1.2\"\n", "unknown key versoin"},
      {"unknown action", kHead + Entry("action = \"copy\"\nname = \"A.txt\""), "entry 1 (A.txt): unknown action \"copy\""},
      {"no action", kHead + Entry("name = \"A.txt\""), "entry 1 (A.txt): has no action"},
      {"a field the action does not take",
       kHead + Entry("action = \"delete\"\nname = \"A.txt\"\nsource = \"notes.txt\""),
       "entry 1 (A.txt): the action \"delete\" takes no field source"},
      {"drive", kHead + Entry("action = \"delete\"\nname = 'C:A.txt'"), "entry 1 (C:A.txt): \"C:A.txt\" is not a bare Windows file name"},
      {"folder", kHead + Entry("action = \"view\"\nname = 'docs\\A.txt'"), "is not a bare Windows file name"},
      {"dot dot", kHead + Entry("action = \"delete\"\nname = \"..\""), "entry 1 (..): \"..\" is not a bare Windows file name"},
      {"device", kHead + Entry("action = \"delete\"\nname = \"NUL.txt\""), "entry 1 (NUL.txt): \"NUL.txt\" is not a bare"},
      {"wildcard", kHead + Entry("action = \"delete\"\nname = \"*.qxf\""), "entry 1 (*.qxf): \"*.qxf\" is not a bare"},
      {"empty version", "version = \"\"\n", "update.toml: version \"\" is empty or longer than 15 characters"},
      {"version of 16", "version = \"1.1.1.1.1.1.1.1.1\"\n", "version \"1.1.1.1.1.1.1.1.1\" is empty or longer than 15"},
      {"entry version of 16", kHead + Entry("action = \"delete\"\nname = \"A\"\nversion = \"1234567890123456\""),
       "entry 1 (A): version \"1234567890123456\" is empty or longer than 15 characters"},
      {"version not numbers", "version = \"1.1.0b\"\n", "version \"1.1.0b\" is not up to four numbers"},
      {"archive qxf verify refuses",
       kHead + Entry("action = \"extract decoded\"\nname = \"Fonts.qxf\"\nsource = \"broken.qxf\"") + last,
       "entry 1 (Fonts.qxf): source broken.qxf is not a sound archive: "},
      {"one number twice",
       kHead + Entry("action = \"extract stored\"\nname = \"M.txt\"\nsource = \"notes.txt\"\nnumber = 105") +
           Entry("action = \"extract stored\"\nname = \"N.txt\"\nsource = \"notes.txt\"\nnumber = 105"),
       "entry 2 (N.txt): resource number 105 is also entry 1 (M.txt)'s"},
      {"registry entry not last", kHead + last + game,
       "entry 1 (SOFTWARE\\Tavistrand\\Quorvelle): set version is not the last entry"},
      {"registry key elsewhere", kHead + Entry("action = \"set version\"\nkey = 'SOFTWARE\\Tavistrand\\Game'"),
       "entry 1 (SOFTWARE\\Tavistrand\\Game): sets \"Version\" of SOFTWARE\\Tavistrand\\Game, but the installer reads"},
      {"registry value elsewhere", kHead + Entry("action = \"set version\"\nvalue = \"CurrentVersion\""),
       "(the next run would not see the new version)"},
      {"threshold below what is written", "version = \"1.1.0\"\nfree_space = 10\n" + game + last,
       "update.toml: free_space 10 bytes is below the 1,048,587 bytes derived from the payload (11 bytes written"},
      {"threshold a byte below the derived one", "version = \"1.1.0\"\nfree_space = 1048586\n" + game + last,
       "update.toml: free_space 1,048,586 bytes is below the 1,048,587 bytes derived from the payload"},
      {"threshold above a 32-bit count", "version = \"1.1.0\"\nfree_space = \"37 GiB\"\n" + game + last,
       "update.toml: free_space 39,728,447,488 bytes is above the 4,294,967,295 bytes that a 32-bit count holds"},
      {"threshold a byte above a 32-bit count", "version = \"1.1.0\"\nfree_space = \"4294967296 B\"\n" + game + last,
       "update.toml: free_space 4,294,967,296 bytes is above the 4,294,967,295 bytes"},
      {"archive size that would wrap the threshold",
       "version = \"1.1.0\"\n" + patch +
           Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\narchive_size = \"18446744073708503040 B\"") + last,
       "entry 2 (Fonts.qxf): archive_size 18,446,744,073,708,503,040 bytes is above the 4,294,967,295 bytes that an "
       "archive's 32-bit offsets reach"},
      {"rebuilt archive above 4 GiB",
       kHead + patch + Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\narchive_size = 4294967284") + last,
       "entry 2 (Fonts.qxf): the archive and the patch files queued for it come to 4,294,967,296 bytes, above the "
       "4,294,967,295 bytes"},
      {"derived threshold above a 32-bit count",
       "version = \"1.1.0\"\n" + game + patch +
           Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\narchive_size = 4294967283") + last,
       "update.toml: the update writes 4,294,967,318 bytes (every file and the largest rebuild), so the threshold "
       "with its 1 MiB of room is above the 4,294,967,295 bytes that a 32-bit count holds"},
      {"no set version", kHead + game, "entry 1 (Quorvelle.exe): set version is not the last entry (without it the "
                                       "installed version never changes and every run does the update again)"},
      {"no entries", kHead, "update.toml: has no entries: set version is not the last entry"},
      {"flags in an update", kHead + Entry("flags = 0x20\nname = \"Unused.txt\"") + last,
       "entry 1 (Unused.txt): flags is a key of the test builds alone (give an action)"},
      {"a resource not carried in an update",
       kHead + Entry("action = \"extract decoded\"\nname = \"Missing.qxf\"\nnumber = 199\ncarried = false") + last,
       "entry 1 (Missing.qxf): carried is a key of the test builds alone"},
      {"threshold unchecked in an update", std::string(kHead) + "free_space_unchecked = true\n" + game + last,
       "update.toml: free_space_unchecked is a key of the test builds alone"},
      {"a letter outside ASCII", kHead + Entry("action = \"extract stored\"\nname = \"Cr\xC3\xA9" "dits.txt\"\nsource = \"notes.txt\"") + last,
       "entry 1 (Cr\xC3\xA9" "dits.txt): \"Cr\xC3\xA9" "dits.txt\" has a character outside printable ASCII (0x20 to 0x7E)"},
      {"a tab", kHead + Entry("action = \"delete\"\nname = \"A\\tB.txt\"") + last,
       "has a character outside printable ASCII"},
      {"a name of 101", kHead + Entry("action = \"delete\"\nname = \"" + std::string(97, 'n') + ".txt\"") + last,
       "the name of 101 characters is longer than 100, the most that fits, with its side names, under a long game "
       "folder in C:\\Program Files (x86)\\"},
      {"a name of 240", kHead + Entry("action = \"delete\"\nname = \"" + std::string(236, 'n') + ".txt\"") + last,
       "the name of 240 characters is longer than 100"},
      {"threshold not a size", "version = \"1.1.0\"\nfree_space = \"37 MB\"\n",
       "free_space is not a number of bytes, nor a number with B, KiB, MiB or GiB"},
      {"rebuild with nothing queued", kHead + Entry("action = \"rebuild\"\nname = \"Fonts.qxf\""),
       "entry 1 (Fonts.qxf): rebuild with no patch file queued before it"},
      {"derived threshold without the archive's size",
       "version = \"1.1.0\"\n" + patch + Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"") + last,
       "entry 2 (Fonts.qxf): free_space is left out, so the rebuild needs archive_size"},
      {"end marker written", kHead + Entry("flags = 0xFFFFFFFF\nname = \"End\""), "the build adds the end marker",
       DescriptionUse::TestBuild},
      {"registry entry not last in a test build", kHead + last + game, "set version is not the last entry",
       DescriptionUse::TestBuild},
      {"not TOML", "version = \n", "update.toml: line 1: "},
      {"base without base_versions",
       kHead + patch + Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\nbase = \"empty.qxf\"") + last,
       "entry 2 (Fonts.qxf): base names the installed archive of a release, so the update needs base_versions"},
      {"base_versions not a list", std::string(kHead) + "base_versions = \"1.0.0\"\n" + game + last,
       "base_versions is not a list of version texts"},
      {"base_versions with the update's own", std::string(kHead) + "base_versions = [\"1.0.0\", \"1.1.0\"]\n" + game + last,
       "base_versions: \"1.1.0\" is the version that the update installs"},
      {"a base that is missing",
       std::string(kHead) + "base_versions = [\"1.0.0\"]\n" + patch +
           Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\nbase = \"gone.qxf\"") + last,
       "entry 2 (Fonts.qxf): base gone.qxf is missing or cannot be read"},
      {"a base that is no archive",
       std::string(kHead) + "base_versions = [\"1.0.0\"]\n" + patch +
           Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\nbase = \"broken.qxf\"") + last,
       "entry 2 (Fonts.qxf): base broken.qxf is not a sound archive"},
      {"a base of another size",
       std::string(kHead) + "base_versions = [\"1.0.0\"]\n" + patch +
           Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\nbase = \"empty.qxf\"\narchive_size = 100") + last,
       "entry 2 (Fonts.qxf): archive_size 100 bytes is not the 24 bytes of base empty.qxf"},
      {"a level for a stored resource",
       kHead + Entry("action = \"extract stored\"\nname = \"A.txt\"\nsource = \"notes.txt\"\nlevel = 1") + last,
       "entry 1 (A.txt): level is for a compressed resource, and \"extract stored\" binds its source as stored"},
      {"a level for a stored patch file",
       kHead + Entry("action = \"queue patch\"\nname = \"p.f\"\nsource = \"patch.f\"\nlevel = 9"),
       "entry 1 (p.f): level is for a compressed resource, and \"queue patch\" binds its source as stored"},
      {"a level for a delete", kHead + Entry("action = \"delete\"\nname = \"A.txt\"\nlevel = 1") + last,
       "entry 1 (A.txt): the action \"delete\" takes no field level"},
      {"an entry's level of 10",
       kHead + Entry("action = \"extract decoded\"\nname = \"A.exe\"\nsource = \"game.exe\"\nlevel = 10") + last,
       "entry 1 (A.exe): level is not a compression level from 1 (the fastest) to 9 (the smallest output)"},
      {"an entry's level of 0",
       kHead + Entry("action = \"queue patch decoded\"\nname = \"p.f\"\nsource = \"patch.f\"\nlevel = 0"),
       "entry 1 (p.f): level is not a compression level from 1"},
      {"a level of 10", std::string(kHead) + "level = 10\n" + game + last,
       "update.toml: level is not a compression level from 1 (the fastest) to 9 (the smallest output)"},
      {"a level as a text", std::string(kHead) + "level = \"9\"\n" + game + last,
       "update.toml: level is not a compression level from 1"},
      {"a level below 1", std::string(kHead) + "level = -1\n" + game + last,
       "update.toml: level is not a compression level from 1"},
  };
  for (const auto& c : cases) {
    // An accepted description gives "", in which no refusal text is found, so a case that wrongly
    // passes fails at the first expectation below.
    const std::string refusal = Refusal(c.text, nullptr, c.use);
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": " << refusal;
    // A refusal has to stay on one line, even for the TOML error and for names that hold a tab or
    // bytes outside ASCII.
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << c.what;
    // rfind with position 0 matches at the start alone, so this asks that the message begins with
    // the description's full path. The cases can then spell out just what follows it.
    EXPECT_EQ(refusal.rfind(root_ + "/update.toml: ", 0), 0u) << c.what << ": " << refusal;
  }
}

// The update's level applies to every compressed resource whose entry gives
// none; the build is told each one, and the listings name a level that is
// not the default, so that a description at the default lists as before.
TEST_F(DescriptionFiles, GivesEachCompressedResourceItsLevel) {
  // One entry with a level of its own, one compressed without, one stored, and a rebuild that
  // binds no resource. The rebuild may leave out archive_size because kHead gives free_space. The
  // resources are numbered 102, 103 and 104 in this order.
  const std::string entries =
      Entry("action = \"extract decoded\"\nname = \"Quorvelle.exe\"\nsource = \"game.exe\"\nlevel = 5") +
      Entry("action = \"queue patch decoded\"\nname = \"p.f\"\nsource = \"patch.f\"") +
      Entry("action = \"extract stored\"\nname = \"Notes.txt\"\nsource = \"notes.txt\"") +
      Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"") + kLast;
  UpdateDescription description;
  // The key goes between kHead and the entries: after the first [[entry]] it would be read as that
  // entry's field.
  ASSERT_EQ(Refusal(std::string(kHead) + "level = 1\n" + entries, &description), "");
  EXPECT_EQ(description.level, 1);
  // The three places in each list are resources 102 to 104. The first keeps its own 5, the second
  // takes the update's 1, and the stored one gets 0, a value that a description may not give as a
  // level.
  EXPECT_NE(BuildPlan(description).find("set(QV_UPDATE_STORAGE decoded decoded stored)\n"
                                        "set(QV_UPDATE_LEVELS 5 1 0)\n"),
            std::string::npos)
      << BuildPlan(description);
  // The searched texts end in a newline, so the line for the stored resource 104 is found only if
  // nothing follows its source's name.
  const std::string listing = TableListing(description);
  EXPECT_NE(listing.find("  resource 102 from game.exe, level 5\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  resource 103 from patch.f, level 1\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  resource 104 from notes.txt\n"), std::string::npos) << listing;

  // The same entries at level 9. Resource 103 now takes 9, and its line in the listing loses the
  // level, while 102 keeps its own 5.
  ASSERT_EQ(Refusal(std::string(kHead) + "level = 9\n" + entries, &description), "");
  EXPECT_NE(BuildPlan(description).find("set(QV_UPDATE_LEVELS 5 9 0)\n"), std::string::npos);
  EXPECT_NE(TableListing(description).find("  resource 103 from patch.f\n"), std::string::npos);
  // With no level at the top the plan is the same as at 9, so kDefaultLevel is 9 in effect. The
  // plan still spells the number out; the listing is what leaves it unsaid.
  ASSERT_EQ(Refusal(kHead + entries, &description), "");
  EXPECT_EQ(description.level, kDefaultLevel);
  EXPECT_NE(BuildPlan(description).find("set(QV_UPDATE_LEVELS 5 9 0)\n"), std::string::npos);

  // The record names the level beside the file it writes.
  Write("102.res", "packed game");
  // Neither this nor 102.res is a real encoding of its source. The record is written all the same,
  // since whether a resource decodes is settled by CheckResource and by CheckPayload when it is
  // given the resource directory, not by WriteShipRecord.
  Write("103.res", "packed patch");
  Write("104.res", "notes");
  const std::string exe = Write("Update.exe", std::string(100, 'x'));
  std::string summary, error;
  // The last input is the signer, left empty here for an unsigned exe. The record calls the
  // description by the bare name "update.toml" given first, not by its path in the scratch
  // directory.
  ASSERT_TRUE(WriteShipRecord(description, ShipRecordInputs{"update.toml", root_, exe, ""},
                              root_ + "/Update.record.txt", root_ + "/Update.sha256", &summary, &error))
      << error;
  std::ifstream recordFile(root_ + "/Update.record.txt");
  // The extra parentheses round the first iterator are needed: without them the line would declare
  // a function instead of a string. The default-made iterator marks the end of the stream.
  const std::string record((std::istreambuf_iterator<char>(recordFile)), std::istreambuf_iterator<char>());
  // The level stands after the file's name. For the stored Notes.txt the newline comes straight
  // after the name, which shows that no level is printed.
  EXPECT_NE(record.find("  Quorvelle.exe  level 5\n"), std::string::npos) << record;
  EXPECT_NE(record.find("  Notes.txt\n"), std::string::npos) << record;
}

// Neither free_space nor archive_size is given. That is accepted because the base, a readable
// archive, supplies the size that the derived threshold needs. The base in turn requires
// base_versions.
TEST_F(DescriptionFiles, ReadsAPatchMadeFromABase) {
  UpdateDescription description;
  ASSERT_EQ(Refusal("version = \"1.2.0\"\nbase_versions = [\"1.1.0\", \"1.1.1\"]\n" +
                        Entry("action = \"queue patch decoded\"\nname = \"p.f\"\nsource = \"patch.f\"") +
                        Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\nbase = \"empty.qxf\"") + kLast,
                    &description),
            "");
  EXPECT_EQ(description.baseVersions, (std::vector<std::string>{"1.1.0", "1.1.1"}));
  const DescribedEntry& queued = description.entries[0];
  // Two bits set together. The three predicates on the next line must agree with them: a queued
  // patch file whose resource is compressed is also one that writes a resource.
  EXPECT_EQ(queued.flags, 0x18u);
  EXPECT_TRUE(IsCompressed(queued) && IsQueued(queued) && WritesResource(queued));
  const DescribedEntry& rebuild = description.entries[1];
  // A relative base is looked up beside the description, like a source.
  EXPECT_EQ(rebuild.basePath, root_ + "/empty.qxf");
  // The base's own size stands for the installed archive's.
  EXPECT_EQ(rebuild.archiveSize, 24u);
  // The 12 bytes of the patch file written, then the rebuild's copy of the 24-byte archive and of
  // the 12-byte patch file, then the margin: 48 + 1,048,576 = 1,048,624.
  EXPECT_EQ(description.freeSpace, 12u + 24 + 12 + kFreeSpaceMargin);
}

TEST_F(DescriptionFiles, PlansWhatEachRebuildMergesAndKeepsOfItsBase) {
  // Two entries of the base differ only in the case of their letters, and a third ends in the same
  // characters as they do. A match on the exact name would keep AM12PT.F, and a match on part of
  // the name would lose ben12PT.f.
  Write("base.qxf", qxf_test::MakeArchive({{"am10pt.f", "ten", 1}, {"AM12PT.F", "twelve", 2}, {"am12pt.f", "again", 3},
                                           {"ben12PT.f", "ben", 4}}));
  UpdateDescription description;
  // Two queues, each ended by its rebuild. The second rebuild has no base, so it must give
  // archive_size while free_space is left out.
  ASSERT_EQ(Refusal("version = \"1.2.0\"\nbase_versions = [\"1.1.0\"]\n" +
                        Entry("action = \"queue patch decoded\"\nname = \"am12pt.f\"\nsource = \"patch.f\"") +
                        Entry("action = \"queue patch\"\nname = \"new.f\"\nsource = \"patch.f\"") +
                        Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\nbase = \"base.qxf\"") +
                        Entry("action = \"queue patch\"\nname = \"q.f\"\nsource = \"patch.f\"") +
                        Entry("action = \"rebuild\"\nname = \"Other.qxf\"\narchive_size = 100") + kLast,
                    &description),
            "");
  std::vector<RebuildPlan> plans;
  std::string error;
  // The description has been through CheckPayload inside Refusal, so base paths and sizes are
  // filled in by the time the rebuilds are planned.
  ASSERT_TRUE(PlanRebuilds(description, &plans, &error)) << error;
  ASSERT_EQ(plans.size(), 2u);
  // The patch files come in the order they were queued. new.f names nothing in the base and is
  // still merged, as an added entry.
  ASSERT_EQ(plans[0].patches.size(), 2u);
  EXPECT_EQ(plans[0].patches[0]->name, "am12pt.f");
  EXPECT_EQ(plans[0].patches[1]->name, "new.f");
  // Both entries named like the patch file go; the others stay, with the
  // CRC-32 of their data.
  ASSERT_TRUE(plans[0].hasBase);
  // Four entries less the two named like am12pt.f. The kept ones hold the base's order and the
  // base's spelling of the name.
  ASSERT_EQ(plans[0].kept.size(), 2u);
  EXPECT_EQ(plans[0].kept[0].name, "am10pt.f");
  EXPECT_EQ(plans[0].kept[1].name, "ben12PT.f");
  const std::string ben = "ben";
  EXPECT_EQ(plans[0].kept[1].size, 3u);
  // The CRC starts from 0 and runs over the entry's three bytes of data alone, not over its name
  // or its header.
  EXPECT_EQ(plans[0].kept[1].crc, UpdateCrc32(0, reinterpret_cast<const unsigned char*>(ben.data()), ben.size()));
  // q.f alone: the first rebuild used up what was queued before it. With no base there is nothing
  // known to keep, so `kept` is empty and hasBase says why.
  ASSERT_EQ(plans[1].patches.size(), 1u);
  EXPECT_FALSE(plans[1].hasBase);
  EXPECT_TRUE(plans[1].kept.empty());
}

// The installer's rebuild finds no file that an entry before it deleted: the
// base's entry of that name stays.
TEST_F(DescriptionFiles, PlansNoMergeOfAPatchFileDeletedBeforeTheRebuild) {
  // Both entries have a patch file of their name, so each would be replaced if the delete between
  // queue and rebuild were left out of account.
  Write("base.qxf", qxf_test::MakeArchive({{"a.f", "old a", 1}, {"b.f", "old b", 2}}));
  UpdateDescription description;
  // The order is the point: the delete stands after the queueing and before the rebuild. The patch
  // file is queued as A.F and deleted as a.f, so the names must be compared without regard to
  // case.
  ASSERT_EQ(Refusal("version = \"1.2.0\"\nbase_versions = [\"1.1.0\"]\n" +
                        Entry("action = \"queue patch\"\nname = \"A.F\"\nsource = \"patch.f\"") +
                        Entry("action = \"queue patch\"\nname = \"b.f\"\nsource = \"patch.f\"") +
                        Entry("action = \"delete\"\nname = \"a.f\"") +
                        Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\nbase = \"base.qxf\"") + kLast,
                    &description),
            "");
  std::vector<RebuildPlan> plans;
  std::string error;
  ASSERT_TRUE(PlanRebuilds(description, &plans, &error)) << error;
  ASSERT_EQ(plans.size(), 1u);
  // Only b.f is left to merge. The old b.f therefore goes from the kept entries, and the old a.f
  // remains since nothing replaces it.
  ASSERT_EQ(plans[0].patches.size(), 1u);
  EXPECT_EQ(plans[0].patches[0]->name, "b.f");
  ASSERT_EQ(plans[0].kept.size(), 1u);
  EXPECT_EQ(plans[0].kept[0].name, "a.f");
}

TEST_F(DescriptionFiles, NumbersResourcesFrom102InTableOrderAroundTheNamedOnes) {
  UpdateDescription description;
  // The second entry claims 103 for itself, which is the number that the next unnumbered resource
  // would otherwise get.
  ASSERT_EQ(Refusal(kHead + Entry("action = \"extract stored\"\nname = \"a\"\nsource = \"notes.txt\"") +
                        Entry("action = \"extract stored\"\nname = \"b\"\nsource = \"notes.txt\"\nnumber = 103") +
                        Entry("action = \"delete\"\nname = \"c\"") +
                        Entry("action = \"queue patch\"\nname = \"d\"\nsource = \"patch.f\"") + kLast,
                    &description),
            "");
  std::vector<std::uint32_t> numbers;
  for (const DescribedEntry& entry : description.entries) numbers.push_back(entry.number);
  // The entry d gets 104, the next number that is free, since 103 is claimed. Entries that bind no
  // resource, the delete and set version, have 0. Comparing whole vectors shows all the numbers in
  // one failure message.
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{102, 103, 0, 104, 0}));
}

TEST_F(DescriptionFiles, DerivesTheThresholdFromWhatTheUpdateWritesAndTheLargestRebuild) {
  UpdateDescription description;
  // Two rebuilds of different size, so that the test can tell the largest from the sum of both:
  // the first needs 2,048 + 12 = 2,060 bytes and the second 100 + 12 = 112.
  ASSERT_EQ(Refusal("version = \"1.2.0\"\n" +
                        Entry("action = \"extract decoded\"\nname = \"Quorvelle.exe\"\nsource = \"game.exe\"") +
                        Entry("action = \"queue patch\"\nname = \"p.f\"\nsource = \"patch.f\"") +
                        Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\narchive_size = \"2 KiB\"") +
                        Entry("action = \"queue patch\"\nname = \"q.f\"\nsource = \"patch.f\"") +
                        Entry("action = \"rebuild\"\nname = \"Small.qxf\"\narchive_size = 100") + kLast,
                    &description),
            "");
  // 11 + 12 + 12 bytes written; the larger rebuild copies 2048 bytes and its 12-byte patch.
  EXPECT_EQ(description.freeSpace, 11u + 12 + 12 + 2048 + 12 + kFreeSpaceMargin);
  // With no free_space in the description the derived value is used as the threshold, and
  // freeSpaceGiven stays false so that the listing can say where the number came from.
  EXPECT_EQ(description.derivedFreeSpace, description.freeSpace);
  EXPECT_FALSE(description.freeSpaceGiven);
  EXPECT_NE(TableListing(description).find("\nfree space 1,050,671 bytes (derived from the payload)\n"),
            std::string::npos)
      << TableListing(description);
}

TEST_F(DescriptionFiles, ShowsTheDerivedThresholdBesideAGivenOneAndTakesOneEqualToIt) {
  const std::string entries =
      Entry("action = \"extract decoded\"\nname = \"Quorvelle.exe\"\nsource = \"game.exe\"") + kLast;
  UpdateDescription description;
  // Exactly the derived value, 11 + 1,048,576, is accepted. One byte less is refused in the table
  // of refusals, so the two tests together fix the limit.
  ASSERT_EQ(Refusal("version = \"1.1.0\"\nfree_space = 1048587\n" + entries, &description), "");
  EXPECT_EQ(ThresholdText(description), "1,048,587 bytes (given; derived from the payload: 1,048,587 bytes)");
  // 200 × 1,048,576 = 209,715,200. A given threshold wins over the derived one, and the listing
  // shows both.
  ASSERT_EQ(Refusal("version = \"1.1.0\"\nfree_space = \"200 MiB\"\n" + entries, &description), "");
  EXPECT_NE(TableListing(description).find(
                "\nfree space 209,715,200 bytes (given; derived from the payload: 1,048,587 bytes)\n"),
            std::string::npos)
      << TableListing(description);
  // The payload not read: the listing says what the derived one needs.
  description.derivedFreeSpace = 0;
  EXPECT_EQ(ThresholdText(description),
            "209,715,200 bytes (given; the derived one needs the payload: --payload DIR)");
  // The largest count that 32 bits hold is still taken; the table of refusals has the next one up,
  // 4,294,967,296.
  ASSERT_EQ(Refusal("version = \"1.1.0\"\nfree_space = \"4294967295 B\"\n" + entries, &description), "");
  EXPECT_EQ(description.freeSpace, 0xFFFFFFFFu);
}

TEST_F(DescriptionFiles, TakesNamesUpToTheLongestInPrintableAscii) {
  // 96 + 4 = 100 characters, the longest that is taken; the refusals begin with 101.
  const std::string longest = std::string(96, 'n') + ".txt";
  UpdateDescription description;
  // The second name holds each printable punctuation mark that Windows allows in a file name, the
  // space in front included, with the first and last of the digits and of both cases of letters.
  // Left out are the nine it does not allow: the double quote, asterisk, slash, colon, less-than,
  // greater-than, question mark, backslash and bar.
  ASSERT_EQ(Refusal(kHead + Entry("action = \"delete\"\nname = \"" + longest + "\"") +
                        Entry("action = \"delete\"\nname = \" !#$%&'()+,-.09;=@AZ[]^_`az{}~.txt\"") + kLast,
                    &description),
            "");
  EXPECT_EQ(description.entries[0].name.size(), kLongestEntryName);
  // The longest name's side name in C:\Program Files (x86)\, a game folder of
  // 130 characters with its backslash, is the longest path the installer takes.
  EXPECT_EQ(std::string("C:\\Program Files (x86)\\").size() + 130 + longest.size() + std::string(".qxnew").size(),
            259u);
}

TEST_F(DescriptionFiles, TakesTheTestBuildsKeysInATestBuildAlone) {
  // Several things here are refused in an update: free_space lies below the derived value, an
  // entry gives raw flags, one names a resource that is not carried and so has no source, and no
  // set version ends the table. kHead is not used because it gives a free_space of its own.
  const std::string testBuild =
      "version = \"1.1.0\"\nfree_space = 10\nfree_space_unchecked = true\n" +
      Entry("action = \"extract decoded\"\nname = \"Quorvelle.exe\"\nsource = \"game.exe\"") +
      Entry("flags = 0x20\nname = \"Unused.txt\"") +
      Entry("action = \"extract decoded\"\nname = \"Missing.qxf\"\nnumber = 199\ncarried = false");
  UpdateDescription description;
  ASSERT_EQ(Refusal(testBuild, &description, DescriptionUse::TestBuild), "");
  // The 10 bytes stay as given although game.exe alone has 11, because free_space_unchecked turns
  // the comparison off.
  EXPECT_EQ(description.freeSpace, 10u);
  EXPECT_TRUE(description.freeSpaceUnchecked);
  EXPECT_EQ(description.entries[1].flags, 0x20u);
  EXPECT_FALSE(description.entries[2].carried);
  // The same description as an update's: the first key of a test build refused.
  EXPECT_NE(Refusal(testBuild).find("free_space_unchecked is a key of the test builds alone"), std::string::npos);
}

TEST_F(DescriptionFiles, TakesTheThresholdWithAUnitAndDemoSourcesFromThePublishersFiles) {
  fs::create_directory(root_ + "/own");
  // 23 bytes, which sourceSize must give below. The size shows that this file was read and not the
  // 11-byte game.exe.
  Write("own/Quorvelle.exe", "MZ the publisher's game");
  UpdateDescription description;
  std::string error;
  const std::string path = Write("update.toml", "version = \"1.1.0\"\nfree_space = \"37 MiB\"\n" +
                                                    Entry("action = \"extract decoded\"\nname = \"Quorvelle.exe\"\n"
                                                          "source = \"@demo/Quorvelle.exe\"") +
                                                    kLast);
  // Called directly, because Refusal passes no publisher's directory. The demo directory is still
  // named first and does not exist, so the source can come from the own directory alone.
  ASSERT_TRUE(ReadUpdateDescription(path, SourceDirectories{root_ + "/demo", root_ + "/own"}, &description, &error))
      << error;
  ASSERT_TRUE(CheckPayload(&description, &error)) << error;
  // 37 × 1,048,576 = 38,797,312.
  EXPECT_EQ(description.freeSpace, 38797312u);
  // Stays true although the file came from the publisher's directory: it follows the @demo/ in the
  // source's name, not the place where the file was found.
  EXPECT_TRUE(description.demoPayload);
  EXPECT_EQ(description.entries[0].sourcePath, root_ + "/own/Quorvelle.exe");
  EXPECT_EQ(description.entries[0].sourceSize, 23u);
}

TEST_F(DescriptionFiles, RefusesAResourceThatDoesNotDecodeBackToItsSource) {
  // One entry of each kind, since they are proved differently: the compressed resource by decoding
  // it, the stored one by comparing its bytes with the source as they are.
  UpdateDescription description;
  ASSERT_EQ(Refusal(kHead + Entry("action = \"extract decoded\"\nname = \"Quorvelle.exe\"\nsource = \"game.exe\"") +
                        Entry("action = \"extract stored\"\nname = \"n.txt\"\nsource = \"notes.txt\"") + kLast,
                    &description),
            "");
  std::vector<unsigned char> packed;
  const std::string game = "MZ the game";
  ASSERT_TRUE(EncodePayload(reinterpret_cast<const unsigned char*>(game.data()), game.size(), 9, &packed));
  std::string error;
  // Write runs while the arguments are evaluated, so the file is in place before CheckResource
  // opens it. The good resources are proved first, so that the failures below come from the
  // changed bytes and nothing else.
  EXPECT_TRUE(CheckResource(description, description.entries[0], Write("102.res", std::string(packed.begin(), packed.end())), &error)) << error;
  EXPECT_TRUE(CheckResource(description, description.entries[1], Write("103.res", "notes"), &error)) << error;

  // One flipped bit in the last byte. The same string then replaces 102.res, and the text looked
  // for covers both a stream that fails to decode and one that decodes to other bytes.
  packed.back() ^= 0x01;
  EXPECT_FALSE(CheckResource(description, description.entries[0], Write("102.res", std::string(packed.begin(), packed.end())), &error));
  EXPECT_NE(error.find("entry 1 (Quorvelle.exe): its compressed resource does not decode"), std::string::npos) << error;
  // "notez" is as long as "notes", so a comparison of sizes alone would let it through.
  EXPECT_FALSE(CheckResource(description, description.entries[1], Write("103.res", "notez"), &error));
  EXPECT_NE(error.find("entry 2 (n.txt): its stored resource differs from source notes.txt"), std::string::npos) << error;
}

// The image a payload makes, by its resources' sizes: each starts on an
// 8-byte boundary of .rsrc, and the program's part comes on top.
TEST(ImageCeiling, RefusesAnImagePastWhatAPlayersProcessCanMap) {
  // The most resource bytes that fit, on the 8-byte boundaries.
  const std::uint64_t room = (kLargestInstallerImage - kProgramImage) / 8 * 8;
  // The next multiple of 8 after the limit, 1,816,553,064: the smallest image that is refused. It
  // is what one byte more than `room` gives, since that byte takes up eight.
  const std::uint64_t past = kLargestInstallerImage - kLargestInstallerImage % 8 + 8;
  // Fixes the limit as a number: 2,092,957,696 less its tenth, 209,295,769 when rounded down, less
  // 67,108,864. The tests below are written in terms of the constant and would follow a change to
  // it unnoticed.
  EXPECT_EQ(kLargestInstallerImage, 1816553063u);
  const struct {
    const char* what;
    // With room − 16 placed first, 16 bytes are left. Two resources of 1 byte fill them as 8 + 8,
    // while 1 and 9 bytes need 8 + 16 and go past. Adding up the raw sizes would accept both.
    std::vector<std::uint64_t> sizes;
    // 64 bits wide, as the sizes are. The last case comes to 5,000,524,288, which in 32 bits would
    // wrap to 705,556,992 and look as if it fitted.
    std::uint64_t image;  // 0: taken
  } cases[] = {
      {"no resources", {}, 0},
      {"the demo payload", {49456, 178, 205, 207, 197, 197}, 0},
      {"one resource filling the room", {room}, 0},
      {"one byte more", {room + 1}, past},
      {"three filling it, two of them of 1 byte placed as 8", {room - 16, 1, 1}, 0},
      {"the last of them of 9 bytes placed as 16", {room - 16, 1, 9}, past},
      {"a payload past 4 GiB", {3000000000u, 2000000000u}, 5000000000u + kProgramImage},
  };
  for (const auto& c : cases) {
    const std::string refusal = ImageCeilingRefusal("update.toml", c.sizes);
    // A case with image 0 expects no refusal at all, so it ends here; the text below has no
    // meaning for it.
    if (c.image == 0) {
      EXPECT_EQ(refusal, "") << c.what;
      continue;
    }
    // The resources are named by the room they take after rounding to 8, so image less program
    // gives the figure in the message, not the sum of `sizes`.
    EXPECT_EQ(refusal, "update.toml: the installer's image would be " + ByteText(c.image) + " (resources " +
                           ByteText(c.image - kProgramImage) +
                           ", program 524,288 bytes), above the 1,816,553,063 bytes that a player's 32-bit "
                           "process can map beside what the run needs (the 2,092,957,696 bytes measured under "
                           "Wine, less a tenth and 67,108,864 bytes)")
        << c.what;
  }
}

// The build's generate step refuses by the sizes of the resources it made,
// before it reads one: a sparse file stands for a 2 GB resource.
TEST_F(DescriptionFiles, GenerateRefusesAPayloadPastTheImageCeilingBeforeReadingIt) {
  // The sources are small and sound, so nothing in the description itself is refused. The sizes
  // that count here are those of the .res files.
  const std::string description =
      Write("update.toml", kHead + Entry("action = \"extract decoded\"\nname = \"Quorvelle.exe\"\nsource = \"game.exe\"") +
                               Entry("action = \"extract stored\"\nname = \"n.txt\"\nsource = \"notes.txt\"") + kLast);
  fs::create_directory(root_ + "/res");
  Write("res/103.res", "notes");
  // Creates the empty file first, because resize_file works on a file that exists.
  std::ofstream(root_ + "/res/102.res").close();
  // 2,000,000,000 is a multiple of 8 and the 5 bytes of 103.res take up 8, so the resources come
  // to 2,000,000,008 and the image, with 524,288 for the program, to 2,000,524,296. On a file
  // system that supports holes the file takes up almost no disk space.
  fs::resize_file(root_ + "/res/102.res", 2000000000u);
  // Runs the real program through the shell, so each path is in single quotes, and its error
  // output goes to a file that the test can read back.
  const std::string command = std::string(QXUPDATE_PROGRAM) + " generate '" + description + "' --table '" + root_ +
                              "/table.cpp' --resources '" + root_ + "/res' --rc '" + root_ + "/payload.rc' 2>'" +
                              root_ + "/stderr'";
  const int status = std::system(command.c_str());
  // Asserted before the exit code is taken: system() returns a wait status, and WEXITSTATUS has a
  // meaning only for a process that ended by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream errors(root_ + "/stderr");
  const std::string error((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
  // The whole output is compared, so anything printed besides this one line also fails the test.
  EXPECT_EQ(error, "qxupdate: " + description +
                       ": the installer's image would be 2,000,524,296 bytes (resources 2,000,000,008 bytes, program "
                       "524,288 bytes), above the 1,816,553,063 bytes that a player's 32-bit process can map beside "
                       "what the run needs (the 2,092,957,696 bytes measured under Wine, less a tenth and 67,108,864 "
                       "bytes)\n");
  // Neither output may exist, so a refused payload leaves no half-made set of generated files for
  // the build to pick up.
  EXPECT_FALSE(fs::exists(root_ + "/payload.rc"));
  EXPECT_FALSE(fs::exists(root_ + "/table.cpp"));
}

TEST_F(DescriptionFiles, RecordsEachFileWrittenWithChecksumsThatSha256sumAccepts) {
  UpdateDescription description;
  // Notes.txt is written by the second entry and deleted by the fifth under another spelling. The
  // rebuild gives neither a base nor archive_size, which is allowed since kHead gives free_space.
  ASSERT_EQ(Refusal(kHead + Entry("action = \"extract decoded\"\nname = \"Quorvelle.exe\"\nsource = \"game.exe\"") +
                        Entry("action = \"extract stored\"\nname = \"Notes.txt\"\nsource = \"notes.txt\"") +
                        Entry("action = \"queue patch\"\nname = \"p.f\"\nsource = \"patch.f\"") +
                        Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"") +
                        Entry("action = \"delete\"\nname = \"notes.txt\"") + Entry("action = \"set version\""),
                    &description),
            "");
  // 11 bytes, by chance of the text as many as game.exe has, so the line for resource 102 looked
  // for below shows 11 twice.
  Write("102.res", "packed game");
  Write("103.res", "notes");
  Write("104.res", "a patch file");
  // The three resources come to 11 + 5 + 12 = 28 bytes, which leaves the 72 bytes that the record
  // must give as the program's part.
  const std::string exe = Write("Update.exe", std::string(100, 'x'));
  std::string summary, error;
  ASSERT_TRUE(WriteShipRecord(description, ShipRecordInputs{"update.toml", root_, exe, "CN=Tavistrand"},
                              root_ + "/Update.record.txt", root_ + "/Update.sha256", &summary, &error))
      << error;

  std::ifstream sumsFile(root_ + "/Update.sha256");
  const std::string sums((std::istreambuf_iterator<char>(sumsFile)), std::istreambuf_iterator<char>());
  // Notes.txt is deleted by a later entry (the name without regard to case).
  // Fonts.qxf is rebuilt without a base: only the patch file's entry is known.
  const std::size_t lines = sums.find("\nf486");
  ASSERT_NE(lines, std::string::npos) << sums;
  EXPECT_EQ(sums.substr(lines + 1),
            "f486c8b53124bfa72c6cdac7240fe35ea66ad8ec9a938ec3163bf37c59e37446  Quorvelle.exe\n"
            "1d4530f55a859c6d6e2cd50ab42edf50693f18d013bc1bedfbb1bcbd8cfe4cbc  p.f\n"
            "#archive-part Fonts.qxf\n"
            "#entry 1d4530f55a859c6d6e2cd50ab42edf50693f18d013bc1bedfbb1bcbd8cfe4cbc 12 Fonts.qxf/p.f\n");
  // The game directory as the update leaves it.
  fs::create_directory(root_ + "/game");
  Write("game/Quorvelle.exe", "MZ the game");
  Write("game/p.f", "a patch file");
  // The names in the checksum file are relative, so the check has to run from inside the game
  // directory.
  const std::string check = "cd '" + root_ + "/game' && sha256sum --quiet -c ../Update.sha256";
  EXPECT_EQ(std::system(check.c_str()), 0);
  // Changes one file's content to show that the check before it passed because the sums matched,
  // and not because the tool had skipped the lines.
  Write("game/p.f", "another patch file");
  EXPECT_NE(std::system((check + " 2>/dev/null >/dev/null").c_str()), 0);

  std::ifstream recordFile(root_ + "/Update.record.txt");
  const std::string record((std::istreambuf_iterator<char>(recordFile)), std::istreambuf_iterator<char>());
  // The derived threshold of 1,048,616 is 28 bytes written, 12 for the patch file copied by the
  // rebuild, and 1,048,576. The size of the installed Fonts.qxf is not known and adds nothing.
  for (const char* line : {"version      1.1.0\n", "deleted: notes.txt\n", "rebuilt: Fonts.qxf",
                           "free space   2,097,152 bytes (given; derived from the payload: 1,048,616 bytes)\n",
                           "exe          Update.exe  100 bytes, program part 72 bytes\n",
                           "signature    signed by CN=Tavistrand\n"})
    EXPECT_NE(record.find(line), std::string::npos) << line << "\n" << record;
  EXPECT_NE(record.find("102       decoded           11         11  "), std::string::npos) << record;
  // The exe, the resources and the description all lie under root_, so a full path printed for any
  // of them would be found here and would make two builds of one commit differ.
  EXPECT_EQ(record.find(root_), std::string::npos) << "no path of the building machine";
}

// The archive that a rebuild with a base leaves: the base's entries that no
// patch file names, then the patch files, each by name, size and SHA-256;
// the loose patch files that a later entry deletes are not listed.
TEST_F(DescriptionFiles, RecordsARebuiltArchiveEntryByEntry) {
  // AM12PT.F is the entry to be replaced, in another case than the patch file's name. The other
  // two must be kept.
  Write("base.qxf", qxf_test::MakeArchive({{"am10pt.f", "ten", 1}, {"AM12PT.F", "twelve", 2}, {"ben12PT.f", "ben", 4}}));
  Write("am12pt.f", "new twelve");
  Write("Whole.qxf", qxf_test::MakeArchive({{"w.f", "whole", 5}}));
  UpdateDescription description;
  // The delete stands after the rebuild this time, so the patch file is merged first and then goes
  // as a loose file. Whole.qxf is written as it is and no rebuild touches it, so it counts as a
  // plain file.
  ASSERT_EQ(Refusal("version = \"1.2.0\"\nbase_versions = [\"1.1.0\"]\n" +
                        Entry("action = \"queue patch decoded\"\nname = \"am12pt.f\"\nsource = \"am12pt.f\"") +
                        Entry("action = \"rebuild\"\nname = \"Fonts.qxf\"\nbase = \"base.qxf\"") +
                        Entry("action = \"delete\"\nname = \"am12pt.f\"") +
                        Entry("action = \"extract stored\"\nname = \"Whole.qxf\"\nsource = \"Whole.qxf\"") + kLast,
                    &description),
            "");
  Write("102.res", "packed");
  // The same bytes as the source, as "extract stored" binds them.
  Write("103.res", qxf_test::MakeArchive({{"w.f", "whole", 5}}));
  const std::string exe = Write("Update.exe", std::string(100, 'x'));
  std::string summary, error;
  ASSERT_TRUE(WriteShipRecord(description, ShipRecordInputs{"update.toml", root_, exe, ""},
                              root_ + "/Update.record.txt", root_ + "/Update.sha256", &summary, &error))
      << error;
  std::ifstream sumsFile(root_ + "/Update.sha256");
  const std::string sums((std::istreambuf_iterator<char>(sumsFile)), std::istreambuf_iterator<char>());
  // The expected sums are worked out from the texts, so the test needs no digests written out by
  // hand.
  const auto sum = [](const std::string& text) {
    return Sha256Hex(std::vector<unsigned char>(text.begin(), text.end()));
  };
  const std::string whole = qxf_test::MakeArchive({{"w.f", "whole", 5}});
  // The plain file comes first, in the form that sha256sum reads, and the archive after it as
  // comment lines: kept entries in the base's order, then the patch file. The heading is #archive
  // here, where the rebuild without a known base had #archive-part. If the sum is not found, npos
  // + 1 is 0, so the whole file is compared and shown.
  EXPECT_EQ(sums.substr(sums.find("\n" + sum(whole)) + 1),
            sum(whole) + "  Whole.qxf\n"
            "#archive Fonts.qxf\n"
            "#entry " + sum("ten") + " 3 Fonts.qxf/am10pt.f\n"
            "#entry " + sum("ben") + " 3 Fonts.qxf/ben12PT.f\n"
            "#entry " + sum("new twelve") + " 10 Fonts.qxf/am12pt.f\n");
  // Two spaces stand before a name in a checksum line, while the archive's entry of that name
  // follows a slash, so this finds the loose file alone.
  EXPECT_EQ(sums.find("  am12pt.f"), std::string::npos) << "the loose patch file is deleted:\n" << sums;
  std::ifstream recordFile(root_ + "/Update.record.txt");
  const std::string record((std::istreambuf_iterator<char>(recordFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(record.find("rebuilt: Fonts.qxf, entry by entry: 2 kept from base.qxf, 1 from patch files\n"),
            std::string::npos) << record;
  EXPECT_NE(summary.find("1 file and 1 rebuilt archive (entry by entry) listed in"), std::string::npos) << summary;
}

}  // namespace

// The proof of a resource decodes it into a comparison with its source as it
// goes: every way the two can part is found, wherever it lies, and a stream
// that does not decode is said to be that first.
TEST_F(DescriptionFiles, ProvesAResourceAgainstItsSourceWithoutADecodedCopy) {
  std::string large(700000, '\0');
  // A pattern that compresses but shifts as it goes: the values repeat after 251 bytes and move on
  // by one at each multiple of 913, so data put in the wrong place is unlikely to compare as
  // equal. For example, byte 1 is 7 and byte 913 is (6,391 + 1) mod 251 = 117.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7 + i / 913) % 251);
  // EXPECT and not ASSERT, because ASSERT leaves a function with a plain return and so cannot be
  // used where a value is returned.
  const auto packed = [](const std::string& text) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(EncodePayload(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 1, &bytes));
    return std::string(bytes.begin(), bytes.end());
  };
  std::string late = large;
  late[600000] ^= 0x20;  // past the decoder's first piece of output
  const std::string whole = packed(large);
  // "cut short and different" fails in both ways: byte 600,000 of the source differs and the
  // stream ends early. The message must be the one about decoding, so a difference found on the
  // way may not be reported before the stream has ended. The cases one byte longer and one byte
  // shorter show that an equal beginning is not enough.
  const struct {
    const char* what;
    const char* action;
    std::string source, resource;
    const char* problem;  // "" when the resource holds
  } cases[] = {
      {"decodes back", "extract decoded", large, whole, ""},
      {"empty", "extract decoded", "", packed(""), ""},
      {"a byte far in", "extract decoded", late, whole, "its compressed resource does not decode back to source"},
      {"source longer", "extract decoded", large + "!", whole,
       "its compressed resource does not decode back to source"},
      {"source shorter", "extract decoded", large.substr(0, large.size() - 1), whole,
       "its compressed resource does not decode back to source"},
      {"cut short and different", "extract decoded", late, whole.substr(0, whole.size() - 2),
       "its compressed resource does not decode (Truncated)"},
      {"no header", "extract decoded", large, "MZ", "its compressed resource does not decode (HeaderTooShort)"},
      {"stored", "extract stored", large, large, ""},
      {"stored, a byte far in", "extract stored", late, large, "its stored resource differs from source"},
      {"stored, longer", "extract stored", large, large + "!", "its stored resource differs from source"},
  };
  for (const auto& c : cases) {
    UpdateDescription description;
    // Written before Refusal, whose check reads the source and records its size. The same name is
    // used again for each case.
    Write("source.bin", c.source);
    const std::string entry = std::string("action = \"") + c.action + "\"\nname = \"a.bin\"\nsource = \"source.bin\"";
    // The description and its payload must be accepted in every case, even with an empty source,
    // so that a later failure is the resource's. The resource is not looked at here, as no
    // directory for it is passed.
    ASSERT_EQ(Refusal(kHead + Entry(entry) + kLast, &description),
              "")
        << c.what;
    const std::string resource = Write("102.res", c.resource);
    std::string error;
    const bool holds = *c.problem == '\0';
    EXPECT_EQ(CheckResource(description, description.entries[0], resource, &error), holds) << c.what;
    if (!holds) {
      EXPECT_NE(error.find(std::string("entry 1 (a.bin): ") + c.problem), std::string::npos) << c.what << ": " << error;
    }
    // The same proof as the build's pass makes it, while it reads the source.
    error.clear();
    // With the resource directory as the last argument the check proves the resources too, and
    // finds this one as 102.res from the entry's number. It must come to the same verdict as
    // CheckResource just did.
    EXPECT_EQ(CheckPayload(&description, &error, nullptr, &root_), holds) << c.what;
    if (!holds) {
      EXPECT_NE(error.find(c.problem), std::string::npos) << c.what << ": " << error;
    }
  }
}

// The pass that proves the resources refuses what the check refuses first,
// as a check before the proof would, and then the first resource that fails.
TEST_F(DescriptionFiles, SaysTheCheckBeforeTheFirstResourceThatFails) {
  const std::string game = Entry("action = \"extract stored\"\nname = \"a.exe\"\nsource = \"game.exe\"");
  const std::string notes = Entry("action = \"extract stored\"\nname = \"n.txt\"\nsource = \"notes.txt\"");
  const std::string gone = Entry("action = \"extract stored\"\nname = \"g.txt\"\nsource = \"gone.txt\"");
  // Differs from game.exe in its last letter alone and has the same length. 103.res does the same
  // to notes.txt, so both resources are wrong in every case that uses them.
  Write("102.res", "MZ the gamE");
  Write("103.res", "noteS");
  // In the first case the lower entry is named although both fail. In the second a missing source
  // in entry 3 is told before the bad resource of entry 1, and in the third a threshold of 1,024
  // bytes against the 1,048,587 derived is told before it.
  const struct {
    const char* what;
    std::string text;
    const char* refusal;
  } cases[] = {
      {"two resources fail", kHead + game + notes + kLast,
       "entry 1 (a.exe): its stored resource differs from source game.exe"},
      {"a later source is missing", kHead + game + notes + gone + kLast,
       "entry 3 (g.txt): source gone.txt is missing or cannot be read"},
      {"the threshold is too low", "version = \"1.1.0\"\nfree_space = \"1 KiB\"\n" + game + kLast,
       "free_space 1,024 bytes is below the"},
  };
  for (const auto& c : cases) {
    UpdateDescription description;
    std::string error;
    const std::string path = Write("update.toml", c.text);
    // Reading has to succeed: sources, resources and the derived threshold are matters of
    // CheckPayload, whose order of refusals is tested here.
    ASSERT_TRUE(ReadUpdateDescription(path, SourceDirectories{root_ + "/demo", ""}, &description, &error)) << error;
    // A new one for each case, so that nothing read for the case before is carried over.
    PayloadFiles files(PayloadPass::Generate);
    EXPECT_FALSE(CheckPayload(&description, &error, &files, &root_)) << c.what;
    EXPECT_NE(error.find(c.refusal), std::string::npos) << c.what << ": " << error;
  }
}

// The record pass takes its sums in the check's reading of each file: an
// archive written whole and then rebuilt, a base and a patch file, listed
// as a record of its own readings lists them.
TEST_F(DescriptionFiles, RecordsFromTheChecksReadingWhatItWouldReadItself) {
  // Each archive has a p.f that its rebuild replaces and one other entry that stays. The three
  // texts for p.f differ, so an old one left in the record would show.
  Write("base.qxf", qxf_test::MakeArchive({{"b.f", "bee", 1}, {"p.f", "old p", 2}}));
  Write("Whole.qxf", qxf_test::MakeArchive({{"p.f", "older p", 6}, {"w.f", "whole", 5}}));
  // Fonts.qxf is first written whole and then rebuilt as fonts.QXF with no base named. What it
  // holds before the rebuild is therefore known from its source, Whole.qxf, provided that the
  // names are matched without regard to case. The second rebuild takes its old entries from a
  // base. free_space is given because the first rebuild states no archive_size.
  const std::string text = "version = \"1.2.0\"\nfree_space = \"2 MiB\"\nbase_versions = [\"1.1.0\"]\n" +
                           Entry("action = \"extract stored\"\nname = \"Fonts.qxf\"\nsource = \"Whole.qxf\"") +
                           Entry("action = \"queue patch\"\nname = \"p.f\"\nsource = \"patch.f\"") +
                           Entry("action = \"rebuild\"\nname = \"fonts.QXF\"") +
                           Entry("action = \"queue patch\"\nname = \"p.f\"\nsource = \"patch.f\"") +
                           Entry("action = \"rebuild\"\nname = \"Other.qxf\"\nbase = \"base.qxf\"") + kLast;
  Write("102.res", "whole");
  Write("103.res", "patch");
  Write("104.res", "patch");
  const std::string exe = Write("Update.exe", std::string(100, 'x'));
  std::string records[2];
  // The first round passes no PayloadFiles, so the record reads the payload for itself. The second
  // hands one object first to the check, which fills it, and then to the record; the other order
  // would give the record nothing to take over.
  for (int shared = 0; shared < 2; ++shared) {
    UpdateDescription description;
    std::string error, summary;
    ASSERT_TRUE(ReadUpdateDescription(Write("update.toml", text), SourceDirectories{}, &description, &error)) << error;
    PayloadFiles files(PayloadPass::Record);
    ASSERT_TRUE(CheckPayload(&description, &error, shared ? &files : nullptr)) << error;
    ASSERT_TRUE(WriteShipRecord(description, ShipRecordInputs{"update.toml", root_, exe, ""},
                                root_ + "/Update.record.txt", root_ + "/Update.sha256", &summary, &error,
                                shared ? &files : nullptr))
        << error;
    // Read back inside the loop, because the next round writes to the same path.
    std::ifstream recordFile(root_ + "/Update.record.txt");
    records[shared].assign(std::istreambuf_iterator<char>(recordFile), std::istreambuf_iterator<char>());
  }
  // Taking the sums from the check's reading may save work but must not change a byte of the
  // record.
  EXPECT_EQ(records[0], records[1]);
  const auto sum = [](const std::string& text) {
    return Sha256Hex(std::vector<unsigned char>(text.begin(), text.end()));
  };
  // Equal records could still be wrong in the same way, so the entries are also looked for by
  // size, sum and name: "whole" has 5 bytes, the patch file 12 and "bee" 3. The heading uses the
  // rebuild's spelling, fonts.QXF, and names Whole.qxf as the place the kept entry came from.
  for (const std::string& line :
       {std::string("rebuilt: fonts.QXF, entry by entry: 1 kept from Whole.qxf, 1 from patch files\n"),
        "           5  " + sum("whole") + "  w.f\n", "          12  " + sum("a patch file") + "  p.f\n",
        std::string("rebuilt: Other.qxf, entry by entry: 1 kept from base.qxf, 1 from patch files\n"),
        "           3  " + sum("bee") + "  b.f\n"})
    EXPECT_NE(records[1].find(line), std::string::npos) << line << records[1];
}
