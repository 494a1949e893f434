// The process action table and its dispatcher: the version gate, the
// precedence of groups and bits, each action, the check of every target
// before the first write, and the work phase's outcome.
#include "actions_fixture.h"

namespace {

using namespace actions_test;

// One flag value for readme.txt and what must be seen afterwards. The lines leave out the one
// logged by the entry that follows.
struct FlagCase {
  std::uint32_t flags;
  std::vector<std::string> lines;
  std::vector<std::string> boxes;
  bool deleted;
  bool queued;
  bool nextRuns;  // the entry after it, which deletes Other.txt
};

TEST_F(Dispatcher, GroupsAndBitsTakeTheirPrecedence) {
  const FlagCase cases[] = {
      {0x3, {"Deleting readme.txt"}, {}, true, false, true},
      {0x5, {"Copying readme.txt"}, {}, false, false, true},
      {0x101, {"Copying readme.txt"}, {}, false, false, true},
      {0x90, {"Copying readme.txt"}, {}, false, true, true},
      // Queue and decompress with another bit of group 1: that bit wins.
      {0x1A, {"Deleting readme.txt"}, {}, true, false, true},
      {0x8, {}, {}, false, false, true},
      {0x20, {}, {}, false, false, true},
      {0x40, {}, {}, false, false, true},
      {0x200, {}, {}, false, false, true},
      {0x800, {}, {}, false, false, true},
      {0x0, {}, {kInvalid}, false, false, false},
      {0x1000, {}, {kInvalid}, false, false, false},
  };
  for (const FlagCase& c : cases) {
    Restart();
    Put("Other.txt", "other");
    const int result = Run({Entry(c.flags, "readme.txt", 110), Entry(PA_DELETE, "Other.txt")});
    std::vector<std::string> lines = c.lines;
    if (c.nextRuns) lines.push_back("Deleting Other.txt");
    EXPECT_EQ(result, 1) << std::hex << c.flags;
    EXPECT_EQ(Lines(), lines) << std::hex << c.flags;
    EXPECT_EQ(Boxes(), c.boxes) << std::hex << c.flags;
    EXPECT_EQ(Read("readme.txt"), c.deleted ? "(missing)"
                                  : c.lines.empty() ? "read me" : "stored bytes") << std::hex << c.flags;
    EXPECT_EQ(Queued().size(), c.queued ? 1u : 0u) << std::hex << c.flags;
    EXPECT_EQ(Read("Other.txt") == "(missing)", c.nextRuns) << std::hex << c.flags;
  }
}

// The installed versions equal or exceed 1.1.0 as strings. The entry with flags 0 would raise the
// invalid-action box if it got past the gate, so an empty box list proves that the version is
// compared before the flags are looked at.
TEST_F(Dispatcher, TheGatePassesOverEntriesThatAreNotNewerSilently) {
  for (const char* installed : {"1.1.0", "1.2.0", "1.10", "1.1.0 "}) {
    Restart();
    std::strcpy(InstalledVersion, installed);
    // Version 1.9 is above all four, even 1.10, because the character 9 sorts after 1. The single
    // logged line therefore comes from the last entry and not from the middle one.
    EXPECT_EQ(Run({Entry(0, "x"), Entry(PA_DELETE, "readme.txt"), Entry(PA_DELETE, "readme.txt", 0, "1.9")}), 1);
    EXPECT_TRUE(Boxes().empty()) << installed;
    EXPECT_EQ(Lines(), std::vector<std::string>{"Deleting readme.txt"}) << installed;
  }
}

TEST_F(Dispatcher, TheShippedTableSkipsEverythingFromANewerOrEqualVersion) {
  for (const char* installed : {"1.2.0", "1.10", "1.1.0 ", "1.1.0"}) {
    Restart();
    // Has to follow Restart, whose SetUp puts the version back to 1.0.0.
    std::strcpy(InstalledVersion, installed);
    const std::set<std::string> before = Listing();
    EXPECT_EQ(RunProcessActions(ProcessActionTable), 1) << installed;
    EXPECT_TRUE(Lines().empty()) << installed;
    EXPECT_TRUE(Boxes().empty()) << installed;
    EXPECT_EQ(Listing(), before) << installed;
    // The check of targets opens registry keys for writing, so no such call means that skipped
    // entries are left out of the check as well.
    EXPECT_TRUE(HostCallsNamed("RegOpenKeyExA").empty()) << installed;
  }
}

// Pins the shipped data field by field. In the six file entries the number selects a resource,
// while in the registry entry the same field holds the root key and the name holds the key path.
TEST_F(Dispatcher, TheShippedTableIsTheUpdatesSevenEntries) {
  const struct {
    std::uint32_t flags;
    const char* name;
    std::uint32_t number;
  } expected[] = {{0x9, "Quorvelle.exe", 102}, {0x9, "Fonts.qxf", 103},  {0x9, "English.qxf", 104},
                  {0x9, "UK.qxf", 105},        {0x9, "German.qxf", 106}, {0x9, "Italian.qxf", 107},
                  {0x100, kKey, kHklm}};
  for (std::size_t i = 0; i < 7; ++i) {
    const ProcessAction& entry = ProcessActionTable[i];
    EXPECT_EQ(entry.flags, expected[i].flags) << i;
    EXPECT_STREQ(entry.version, "1.1.0") << i;
    EXPECT_STREQ(entry.name, expected[i].name) << i;
    EXPECT_EQ(entry.number, expected[i].number) << i;
    if (i < 6) {
      EXPECT_EQ(entry.valueName, nullptr);
      EXPECT_EQ(entry.valueData, nullptr);
    }
  }
  EXPECT_STREQ(ProcessActionTable[6].valueName, "Version");
  EXPECT_STREQ(ProcessActionTable[6].valueData, "1.1.0");
  // The runner takes a bare pointer without a length, so this closing entry is what ends the
  // table.
  const ProcessAction& end = ProcessActionTable[7];
  EXPECT_EQ(end.flags, PA_END);
  EXPECT_EQ(end.version, nullptr);
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.number, 0u);
}

// The comparison goes byte by byte and knows nothing of version parts. 1.1.0 is not newer than
// 1.10, since the dot (0x2E) sorts below the 0 (0x30) at the fourth character. A longer string
// beats its own prefix, so a trailing space counts. The byte 0xE9 must rank as 233, above z at
// 122; as a signed value it would fall below.
TEST(IsNewerVersion, ComparesAsStringsOfUnsignedBytes) {
  const struct {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {{"1.1.0", "1.0.9", true},  {"1.1.0", "1.1", true},    {"1.1.0", "1.10", false},
               {"1.1.0", "1.2", false},   {"1.1.0", "1.1.0", false}, {"1.1.0", "1.1.0 ", false},
               {"1.1.0", "1.0.0", true},  {"1.1", "1.1.0", false},   {"\xe9", "z", true},
               {"", "", false},           {"a", "", true},           {"", "a", false}};
  for (const auto& c : cases) EXPECT_EQ(IsNewerVersion(c.a, c.b), c.newer) << c.a << " / " << c.b;
}

TEST_F(Dispatcher, AMissingResourceFailsTheRunBeforeAnythingIsWritten) {
  HostSetRegistryText(kHklm, kKey, "Version", "1.0.0");
  std::vector<ProcessAction> table = {Entry(PA_EXTRACT, "First.dat", 110), Entry(PA_EXTRACT, "Second.dat", 199),
                                      Entry(PA_DELETE, "readme.txt")};
  table.push_back(kEnd);
  HostExitThrows(false);
  EXPECT_EQ(RunWorkPhase(table.data()), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kNoResource, kFailed}));
  EXPECT_EQ(HostMessageBoxes()[1].type, kMbIconError);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(Read("First.dat"), "(missing)");
  EXPECT_EQ(Read("Second.dat"), "(missing)");
  EXPECT_EQ(Read("readme.txt"), "read me");
  EXPECT_EQ(CallIndex("GetMessageA"), -1);
}

TEST_F(Dispatcher, AnExtractionThatFailsAfterItsOwnBoxFailsTheRunWithoutTheResourceBox) {
  std::string damaged = CompressedResource("decoded bytes");
  damaged.resize(damaged.size() - 2);
  HostAddResource(103, damaged);
  for (const std::uint32_t flags : {PA_EXTRACT | PA_DECOMPRESS, PA_QUEUE_PATCH, PA_QUEUE_PATCH | PA_DECOMPRESS}) {
    Restart();
    // The stored one is sound, so that its write is reached and fails.
    if (flags == PA_QUEUE_PATCH) {
      AddStoredResource(103, damaged);
      HostFailCall("fwrite", 1);
    } else {
      HostAddResource(103, damaged);
    }
    std::vector<ProcessAction> table = {Entry(flags, "Broken.qxf", 103), Entry(PA_DELETE, "readme.txt")};
    table.push_back(kEnd);
    HostExitThrows(false);
    EXPECT_EQ(RunWorkPhase(table.data()), 0);
    ASSERT_EQ(Boxes().size(), 2u) << flags;
    EXPECT_EQ(Boxes()[1], kFailed);
    EXPECT_NE(Boxes()[0], kNoResource);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(Read("readme.txt"), "read me");
    EXPECT_EQ(Read("Broken.qxf"), "(missing)");
  }
}

TEST_F(Dispatcher, ASuccessfulRunShowsTheNoticeAndKeepsTheWindowOpen) {
  HostExitThrows(false);
  const ProcessAction table[] = {kEnd};
  EXPECT_EQ(RunWorkPhase(table), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kUpdated});
  EXPECT_EQ(HostMessageBoxes()[0].type, kMbOk);
  EXPECT_TRUE(Lines().empty());
  // The notice must come before the first wait for a message. The fake pump supplies one close and
  // then reports idle, so the loop can end without a user.
  EXPECT_LT(CallIndex("MessageBoxA"), CallIndex("GetMessageA"));
}

TEST_F(Dispatcher, ADeleteOfAMissingFileStillLogs) {
  // The second entry names a folder on another drive, yet the readme.txt of the game directory is
  // what disappears. The target uses the last part of the name, while the log line keeps the name
  // as given.
  EXPECT_EQ(Run({Entry(PA_DELETE, "Missing.txt"), Entry(PA_DELETE, "D:\\elsewhere\\readme.txt")}), 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Deleting Missing.txt", "Deleting D:\\elsewhere\\readme.txt"}));
  EXPECT_EQ(Read("readme.txt"), "(missing)");
  EXPECT_EQ(HostCallsNamed("DeleteFileA")[0], "DeleteFileA C:\\Games\\Quorvelle\\Missing.txt");
}

TEST_F(Dispatcher, TheRegistryEntryWritesATextValueOfAnExistingKey) {
  const ProcessAction set{PA_SET_REGISTRY, "1.1.0", kKey, "Version", "1.1.0", kHklm};
  HostAddRegistryKey(kHklm, kKey);
  EXPECT_EQ(Run({set}), 1);
  std::uint32_t type = 0;
  std::string data;
  ASSERT_TRUE(HostGetRegistryValue(kHklm, kKey, "Version", &type, &data));
  EXPECT_EQ(type, kRegSz);
  // The length 6 takes in the terminating zero after the five characters, which is stored as part
  // of the value.
  EXPECT_EQ(data, std::string("1.1.0", 6));
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(Boxes().empty());
  // Opened for writing twice, by the check and by the entry; never created.
  EXPECT_EQ(HostCallsNamed("RegOpenKeyExA"),
            std::vector<std::string>(2, std::string("RegOpenKeyExA HKLM ") + kKey + " 0x20006"));
  EXPECT_EQ(HostOpenRegistryKeys(), 0);
  EXPECT_EQ(std::string(InstalledVersion), "1.0.0");  // never read again
}

// A version that cannot be written is never reported as success: a key that
// does not open for writing stops the run before the first write, and a
// write that fails all the same fails the run after the files.
TEST_F(Dispatcher, AVersionThatCannotBeWrittenFailsTheRun) {
  const ProcessAction set{PA_SET_REGISTRY, "1.1.0", kKey, "Version", "1.1.0", kHklm};
  const struct {
    const char* what;
    // Called after Restart and after the key has been added, so it can remove that key again, and
    // the failures it arranges count calls made from then on.
    std::function<void()> lay;
    // False when the failure strikes the check before the first write, true when it strikes the
    // registry entry itself, which runs after both file entries.
    bool filesWritten;
  } cases[] = {
      {"the key is missing", [] { HostClearRegistry(); }, false},
      {"the key is not writable", [] { HostFailCall("RegOpenKeyExA", 1); }, false},
      {"the key opens at the check only", [] { HostFailCall("RegOpenKeyExA", 2); }, true},
      {"the value is refused", [] { HostFailCall("RegSetValueExA", 1); }, true},
  };
  for (const auto& c : cases) {
    Restart();
    HostAddRegistryKey(kHklm, kKey);
    c.lay();
    std::vector<ProcessAction> table = {Entry(PA_EXTRACT, "First.dat", 110), Entry(PA_DELETE, "readme.txt"), set,
                                        kEnd};
    HostExitThrows(false);
    EXPECT_EQ(RunWorkPhase(table.data()), 0) << c.what;
    // All four causes lead to the same two boxes, so the state of the files is what separates an
    // early failure from a late one.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Can't set Version in the registry!", kFailed})) << c.what;
    EXPECT_EQ(HostMessageBoxes().at(0).type, kMbIconError);
    EXPECT_EQ(Read("First.dat"), c.filesWritten ? "stored bytes" : "(missing)") << c.what;
    EXPECT_EQ(Read("readme.txt"), c.filesWritten ? "(missing)" : "read me") << c.what;
    std::uint32_t type = 0;
    std::string data;
    // The result is ignored on purpose: with no key or value the string stays empty, and that also
    // differs from the new version.
    HostGetRegistryValue(kHklm, kKey, "Version", &type, &data);
    EXPECT_NE(data, std::string("1.1.0", 6)) << c.what;
    EXPECT_EQ(HostOpenRegistryKeys(), 0) << c.what;
    EXPECT_EQ(CallIndex("GetMessageA"), -1) << c.what;
  }
}

TEST_F(Dispatcher, ARebuildWithNothingQueuedLogsItsTwoLines) {
  // Content that is no archive shows that an empty queue leaves the file untouched rather than
  // parsing and rewriting it.
  Put("Fonts.qxf", "not even an archive");
  EXPECT_EQ(Run({Entry(PA_REBUILD, "Fonts.qxf")}), 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Rebuilding: Fonts.qxf", "Rebuilding compleate."}));
  EXPECT_EQ(Read("Fonts.qxf"), "not even an archive");
}

TEST_F(Dispatcher, QueuedPatchFilesAreMergedByTheRebuild) {
  const std::string archive = archive_test::MakeArchive({{"am10pt.f", "old font", 1}, {"am12pt.f", "other font", 2}});
  Put("Fonts.qxf", archive);
  AddStoredResource(111, "new font");
  EXPECT_EQ(Run({Entry(PA_QUEUE_PATCH, "am10pt.f", 111), Entry(PA_REBUILD, "Fonts.qxf")}), 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Copying am10pt.f", "Rebuilding: Fonts.qxf", "Rebuilding compleate."}));
  EXPECT_NE(Read("Fonts.qxf").find("new font"), std::string::npos);
  EXPECT_EQ(Read("Fonts.qxf").find("old font"), std::string::npos);
  EXPECT_NE(Read("Fonts.qxf").find("other font"), std::string::npos);
  EXPECT_TRUE(Queued().empty());
}

// PA_QUEUE_PATCH | PA_DECOMPRESS: the resource is decoded, with its CRC-32,
// into the game directory, then queued as a stored one is.
TEST_F(Dispatcher, ADecodedPatchFileIsWrittenThenMergedBesideAStoredOne) {
  Put("Fonts.qxf", archive_test::MakeArchive({{"am10pt.f", "old font", 1}, {"am12pt.f", "other font", 2},
                                              {"am14pt.f", "kept font", 3}}));
  AddStoredResource(111, "new font");
  EXPECT_EQ(Run({Entry(PA_QUEUE_PATCH, "am10pt.f", 111), Entry(PA_QUEUE_PATCH | PA_DECOMPRESS, "am12pt.f", 102),
                 Entry(PA_REBUILD, "Fonts.qxf")}),
            1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Copying am10pt.f", "Decompressing am12pt.f", "Rebuilding: Fonts.qxf",
                                               "Rebuilding compleate."}));
  EXPECT_EQ(Read("am12pt.f"), "decoded bytes");
  const archive_test::ParsedArchive rebuilt = archive_test::ParseWritten(Read("Fonts.qxf"));
  ASSERT_EQ(rebuilt.entries.size(), 3u);
  EXPECT_EQ(archive_test::FindEntry(rebuilt, "am10pt.f")->data, "new font");
  EXPECT_EQ(archive_test::FindEntry(rebuilt, "am12pt.f")->data, "decoded bytes");
  EXPECT_EQ(archive_test::FindEntry(rebuilt, "am14pt.f")->data, "kept font");
  EXPECT_TRUE(Queued().empty());
}

}  // namespace
