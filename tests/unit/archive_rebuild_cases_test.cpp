// The rebuild: which files replace or join which entries, the layout it
// writes, its temporary archive, and how each failure leaves the old archive.
#include <fcntl.h>
#include <unistd.h>

#include "archive_rebuild_fixture.h"
#include "archive/validate.h"
#include "base/temporary_file.h"
#include "platform_fake/host_code_page.h"

namespace {

using archive_test::FindEntry;
using archive_test::GameDirectoryTest;
using archive_test::MakeArchive;
using archive_test::ParsedArchive;
using archive_test::ParseWritten;
using archive_test::Put32;
using archive_test::TestEntry;

constexpr std::uint32_t kPatchTime = 1000000000;

class Rebuild : public GameDirectoryTest {
 protected:
  // English.qxf with the given entries, then a rebuild of it from `queued`
  // (queued in that order, so taken from the last one back).
  ParsedArchive RebuildWith(const std::vector<TestEntry>& old, const std::vector<std::string>& queued) {
    WriteFile("English.qxf", MakeArchive(old));
    for (const std::string& name : queued) EXPECT_NE(QueuePatchFile(name.c_str()), nullptr);
    Run();
    EXPECT_EQ(FileProcessList, nullptr);
    return ParseWritten(ReadFile("English.qxf"));
  }

  void Run() {
    const int code = ExitCodeOf([] {
      SetRebuildTarget("English.qxf");
      RebuildArchive();
    });
    EXPECT_EQ(code, kNoExit) << BoxText();
  }

  // Expects a fatal exit with `code` and `text`, with the old archive whole
  // and no file added to the directory.
  void ExpectFatalKeepsOld(int code, const std::string& text) {
    const std::string before = FileImage("English.qxf");
    const std::set<std::string> listing = Listing();
    EXPECT_EQ(ExitCodeOf([] {
                SetRebuildTarget("English.qxf");
                RebuildArchive();
              }),
              code);
    EXPECT_EQ(BoxText(), text);
    EXPECT_EQ(FileImage("English.qxf"), before);
    EXPECT_EQ(Listing(), listing);
  }
};

TEST_F(Rebuild, WorkedLayoutsOfOneAndThreeEntries) {
  const std::string text(44377, 't');
  WriteFile("QuorvelleText.qxText", text, 1234567890);
  QueuePatchPath(GameFile("QuorvelleText.qxText").c_str());
  ASSERT_EQ(ExitCodeOf([&] { CreateArchive(GameFile("Text.qxf").c_str()); }), kNoExit) << BoxText();
  const std::string one = ReadFile("Text.qxf");
  ASSERT_EQ(one.size(), 44438u);
  const ParsedArchive a = ParseWritten(one);
  EXPECT_EQ(a.entryCount, 1u);
  EXPECT_EQ(a.headerSize, 61u);
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.entries[0].nameOffset, 40u);
  EXPECT_EQ(a.entries[0].name, "QuorvelleText.qxText");
  EXPECT_EQ(a.entries[0].size, 44377u);
  EXPECT_EQ(a.entries[0].time, 1234567890u);
  EXPECT_EQ(a.entries[0].dataOffset, 61u);
  EXPECT_EQ(a.entries[0].data, text);

  WriteFile("am10pt.f", std::string(96139, 'a'));
  WriteFile("am12pt.f", std::string(133369, 'b'));
  WriteFile("ben12PT.f", std::string(104044, 'c'));
  for (const char* name : {"ben12PT.f", "am12pt.f", "am10pt.f"}) QueuePatchPath(GameFile(name).c_str());
  ASSERT_EQ(ExitCodeOf([&] { CreateArchive(GameFile("fonts.qxf").c_str()); }), kNoExit) << BoxText();
  const ParsedArchive f = ParseWritten(ReadFile("fonts.qxf"));
  EXPECT_EQ(f.headerSize, 100u);
  EXPECT_EQ(f.totalSize, 333652u);
  ASSERT_EQ(f.entries.size(), 3u);
  const std::uint32_t names[] = {72, 81, 90}, data[] = {100, 96239, 229608};
  const char* order[] = {"am10pt.f", "am12pt.f", "ben12PT.f"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.entries[i].name, order[i]);
    EXPECT_EQ(f.entries[i].nameOffset, names[i]);
    EXPECT_EQ(f.entries[i].dataOffset, data[i]);
  }

  // Read back through the reader.
  const OpenedArchive opened = OpenArchive(GameFile("fonts.qxf").c_str());
  const HeaderBlockOwner block(opened.block);
  EXPECT_EQ(GetHeader(opened.block).entryCount, 3u);
  EXPECT_STREQ(opened.block->names[2], "ben12PT.f");
  FileClose(opened.file);
  EXPECT_EQ(Listing(), (std::set<std::string>{"QuorvelleText.qxText", "Text.qxf", "am10pt.f", "am12pt.f",
                                              "ben12PT.f", "fonts.qxf"}));
}

TEST_F(Rebuild, PatchReplacesTheEntryOfItsNameWithoutRegardToCaseAndTakesItsSpelling) {
  WriteFile("font.f", "new!");
  const ParsedArchive a = RebuildWith({{"Font.F", "old", 5}, {"Other.f", "o", 6}}, {"font.f"});
  ASSERT_EQ(a.entryCount, 2u);
  EXPECT_EQ(a.slots, 3u);  // the replaced entry's slot stays spare
  EXPECT_EQ(a.entries[0].name, "font.f");
  EXPECT_EQ(a.entries[0].data, "new!");
  EXPECT_EQ(a.entries[0].time, kPatchTime);
  EXPECT_EQ(a.entries[0].dataOffset, a.headerSize);  // patches first
  EXPECT_EQ(a.entries[1].name, "Other.f");
  EXPECT_EQ(a.entries[1].data, "o");
  EXPECT_EQ(a.entries[1].time, 6u);
  EXPECT_EQ(FindEntry(a, "Font.F"), nullptr);
}

TEST_F(Rebuild, NewNameJoinsWithNoSpareSlot) {
  WriteFile("c.f", "C");
  const ParsedArchive a = RebuildWith({{"a.f", "A", 1}, {"d.f", "D", 2}}, {"c.f"});
  EXPECT_EQ(a.entryCount, 3u);
  EXPECT_EQ(a.slots, 3u);
  EXPECT_EQ(a.entries[1].name, "c.f");
  EXPECT_EQ(a.entries[1].dataOffset, a.headerSize);
  EXPECT_EQ(FindEntry(a, "d.f")->data, "D");
}

TEST_F(Rebuild, EveryEntryReplacedLeavesAsManySpareSlots) {
  WriteFile("A.F", "1");
  WriteFile("b.f", "22");
  const ParsedArchive a = RebuildWith({{"a.f", "x", 1}, {"B.f", "y", 2}}, {"A.F", "b.f"});
  EXPECT_EQ(a.entryCount, 2u);
  EXPECT_EQ(a.slots, 4u);
  EXPECT_EQ(FindEntry(a, "A.F")->data, "1");
  EXPECT_EQ(FindEntry(a, "b.f")->data, "22");
  // Data in the order taken: the path queued last first.
  EXPECT_EQ(FindEntry(a, "b.f")->dataOffset, a.headerSize);
}

// Taken twice, the archive would hold two entries of one name, of which a
// reader finds either: the second file of a name taken is passed over, and
// its slot stays spare.
TEST_F(Rebuild, OnePathQueuedTwiceIsTakenOnce) {
  WriteFile("a.f", "new");
  const ParsedArchive a = RebuildWith({{"a.f", "old", 1}, {"z.f", "z", 2}}, {"a.f", "a.f"});
  ASSERT_EQ(a.entryCount, 2u);
  EXPECT_EQ(a.slots, 4u);
  EXPECT_EQ(FindEntry(a, "a.f")->data, "new");
  EXPECT_EQ(FindEntry(a, "z.f")->data, "z");
  const std::string image = ReadFile("English.qxf");
  const std::vector<unsigned char> bytes(image.begin(), image.end());
  EXPECT_TRUE(VerifyArchive(bytes.data(), bytes.size(), bytes.size(), nullptr));
}

// An archive may hold entries of one name. A patch file of that name
// replaces every one of them, so that no stale copy survives beside it;
// without one they are all copied as they are.
TEST_F(Rebuild, EntriesOfOneNameAreAllReplacedByAPatchFileOrAllKept) {
  const std::vector<TestEntry> old = {{"am12pt.f", "one", 1}, {"b.f", "b", 2}, {"AM12PT.F", "two", 3}};
  const struct {
    const char* what;
    std::vector<std::string> queued;
    std::vector<std::pair<std::string, std::string>> entries;  // name and data, in table order
    std::uint32_t slots;
  } cases[] = {
      {"one patch file of that name", {"Am12pt.F"}, {{"Am12pt.F", "new"}, {"b.f", "b"}}, 4},
      {"the patch file queued twice", {"Am12pt.F", "Am12pt.F"}, {{"Am12pt.F", "new"}, {"b.f", "b"}}, 5},
      {"a patch file of another name", {"c.f"}, {{"am12pt.f", "one"}, {"AM12PT.F", "two"}, {"b.f", "b"}, {"c.f", "C"}},
       4},
  };
  for (const auto& c : cases) {
    StartCase();
    WriteFile("Am12pt.F", "new");
    WriteFile("c.f", "C");
    const ParsedArchive a = RebuildWith(old, c.queued);
    EXPECT_EQ(a.slots, c.slots) << c.what;
    std::vector<std::pair<std::string, std::string>> entries;
    for (const archive_test::ParsedEntry& e : a.entries) entries.emplace_back(e.name, e.data);
    // Equal names stand in no defined order among themselves.
    std::sort(entries.begin(), entries.end());
    std::vector<std::pair<std::string, std::string>> expected = c.entries;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected) << c.what;
  }
}

TEST_F(Rebuild, TheArchiveItselfAndDirectoriesAreNeverTaken) {
  std::filesystem::create_directory(HostFile("sub.f"));
  WriteFile("c.f", "C");
  // English.qxf is counted but never taken (a spare slot); the directory is
  // neither counted nor taken.
  const ParsedArchive a = RebuildWith({{"a.f", "A", 1}}, {"English.qxf", "sub.f", "c.f"});
  EXPECT_EQ(a.entryCount, 2u);
  EXPECT_EQ(a.slots, 3u);
  EXPECT_EQ(FindEntry(a, "English.qxf"), nullptr);
  EXPECT_EQ(FindEntry(a, "sub.f"), nullptr);
}

TEST_F(Rebuild, WildcardPassesOverTheTemporaryArchive) {
  WriteFile("English.txt", "text");
  const ParsedArchive a = RebuildWith({{"a.f", "A", 1}}, {"English.*"});
  EXPECT_EQ(a.entryCount, 2u);
  EXPECT_EQ(FindEntry(a, "English.txt")->data, "text");
  EXPECT_EQ(FindEntry(a, "English.tmp"), nullptr);
  EXPECT_EQ(Listing(), (std::set<std::string>{"English.qxf", "English.txt"}));
}

TEST_F(Rebuild, EmptyPatchTakesTheOffsetOfWhatIsCopiedNext) {
  WriteFile("z.f", "");
  WriteFile("y.f", "Y");
  ParsedArchive a = RebuildWith({{"a.f", "A", 1}}, {"y.f", "z.f"});  // z.f taken first
  EXPECT_EQ(FindEntry(a, "z.f")->size, 0u);
  EXPECT_EQ(FindEntry(a, "z.f")->dataOffset, FindEntry(a, "y.f")->dataOffset);

  StartCase();
  a = RebuildWith({}, {"z.f", "y.f"});  // z.f copied last
  EXPECT_EQ(FindEntry(a, "z.f")->dataOffset, a.totalSize);
}

TEST_F(Rebuild, OldDataAreFoundByTheirOffsetsWhateverTheirOrder) {
  // The data of a.f lie after those of b.f, and c.f shares b.f's bytes.
  std::string bytes = MakeArchive({{"a.f", "AAAA", 1}, {"b.f", "BB", 2}, {"c.f", "B", 3}});
  const std::uint32_t start = archive_test::Get32(bytes, 16);
  bytes = bytes.substr(0, start) + "BBAAAA";
  Put32(&bytes, 24 + 12, start + 2);
  Put32(&bytes, 24 + 16 + 12, start);
  Put32(&bytes, 24 + 32 + 12, start);
  Put32(&bytes, 8, static_cast<std::uint32_t>(bytes.size()));
  WriteFile("English.qxf", bytes);
  WriteFile("n.f", "N");
  QueuePatchFile("n.f");
  Run();
  const ParsedArchive a = ParseWritten(ReadFile("English.qxf"));
  EXPECT_EQ(FindEntry(a, "a.f")->data, "AAAA");
  EXPECT_EQ(FindEntry(a, "b.f")->data, "BB");
  EXPECT_EQ(FindEntry(a, "c.f")->data, "B");
  EXPECT_EQ(FindEntry(a, "n.f")->data, "N");
}

TEST_F(Rebuild, NewEntriesTakeTimesUpToTheLimitAndOldOnesKeepTheirs) {
  WriteFile("n.f", "N", 2000000000);
  SetNewEntryTimeLimit(1500000000);
  const ParsedArchive a = RebuildWith({{"o.f", "O", 1900000000}}, {"n.f"});
  EXPECT_EQ(FindEntry(a, "n.f")->time, 1500000000u);
  EXPECT_EQ(FindEntry(a, "o.f")->time, 1900000000u);
}

TEST_F(Rebuild, TemporaryNameMovesOnPastExistingNames) {
  char name[kPathSize];
  const std::string target = GameFile("English.qxf");
  ASSERT_TRUE(MakeTemporaryName(target.c_str(), name));
  EXPECT_STREQ(name, "C:\\Game\\English.tmp");
  std::filesystem::create_directory(HostFile("English.tmp"));  // a directory counts
  ASSERT_TRUE(MakeTemporaryName(target.c_str(), name));
  EXPECT_STREQ(name, "C:\\Game\\English.000");
  WriteFile("English.000", "mine");
  ASSERT_TRUE(MakeTemporaryName(target.c_str(), name));
  EXPECT_STREQ(name, "C:\\Game\\English.001");

  WriteFile("a.f", "A");
  const ParsedArchive a = RebuildWith({}, {"a.f"});
  EXPECT_EQ(a.entryCount, 1u);
  EXPECT_EQ(HostCallsNamed("MoveFileExA"),
            std::vector<std::string>{"MoveFileExA C:\\Game\\English.001 C:\\Game\\English.qxf"});
  EXPECT_EQ(ReadFile("English.000"), "mine");
  EXPECT_EQ(Listing(), (std::set<std::string>{"English.qxf", "English.tmp", "English.000", "a.f"}));
  EXPECT_TRUE(TempFileList.finished[0]);
}

TEST_F(Rebuild, NameTakenBetweenTheSearchAndTheCreateIsLeftAloneAndTheNextOneUsed) {
  WriteFile("a.f", "A");
  // fopen 1 opens the old archive, fopen 2 creates the temporary one.
  HostBeforeCall("fopen", 2, [this] { WriteFile("English.tmp", "stranger"); });
  const ParsedArchive a = RebuildWith({{"b.f", "B", 1}}, {"a.f"});
  EXPECT_EQ(a.entryCount, 2u);
  EXPECT_EQ(ReadFile("English.tmp"), "stranger");
  EXPECT_EQ(HostCallsNamed("MoveFileExA"),
            std::vector<std::string>{"MoveFileExA C:\\Game\\English.000 C:\\Game\\English.qxf"});

  // And a fatal exit afterwards does not delete the stranger's file.
  StartCase();
  HostBeforeCall("fopen", 2, [this] { WriteFile("English.tmp", "stranger"); });
  QueuePatchFile("a.f");
  HostFailCall("fwrite", 1);
  const std::string before = ReadFile("English.qxf");
  EXPECT_EQ(ExitCodeOf([] { RunRebuild("English.qxf"); }), 13);
  EXPECT_EQ(BoxText(), "Write Error with C:\\Game\\English.000!\n");
  EXPECT_EQ(ReadFile("English.tmp"), "stranger");
  EXPECT_EQ(ReadFile("English.qxf"), before);
  EXPECT_EQ(Listing(), (std::set<std::string>{"English.qxf", "English.tmp", "a.f"}));
}

TEST_F(Rebuild, SecondRebuildInOneRunKeepsTheFirstOnesTemporaryNameAsFinished) {
  WriteFile("a.f", "A");
  RebuildWith({}, {"a.f"});
  WriteFile("b.f", "B");
  const ParsedArchive a = RebuildWith({{"c.f", "C", 1}}, {"b.f"});  // writes English.qxf anew
  EXPECT_EQ(a.entryCount, 2u);
  EXPECT_EQ(TempFileList.count, 2);
  EXPECT_STREQ(TempFileList.entries[1], "C:\\Game\\English.tmp");
  EXPECT_TRUE(TempFileList.finished[0]);
  EXPECT_TRUE(TempFileList.finished[1]);
}

TEST_F(Rebuild, NothingFoundMeansNothingOpenedOrCreated) {
  WriteFile("English.qxf", "not even an archive");
  Run();  // empty queue
  QueuePatchFile("missing.f");
  Run();
  EXPECT_TRUE(HostCallsNamed("fopen").empty());
  EXPECT_EQ(TempFileList.count, 0);
  ASSERT_NE(FileProcessList, nullptr);  // kept for the next rebuild
  EXPECT_STREQ(FileProcessList->path, "C:\\Game\\missing.f");
  EXPECT_EQ(Listing(), std::set<std::string>{"English.qxf"});
}

TEST_F(Rebuild, OldArchiveThatIsMissingShortOrNotAnArchiveEndsBeforeAnythingIsCreated) {
  WriteFile("a.f", "A");
  QueuePatchFile("a.f");
  EXPECT_EQ(ExitCodeOf([] { RunRebuild("English.qxf"); }), 14);
  EXPECT_EQ(BoxText(), "Can't open C:\\Game\\English.qxf!\n");
  EXPECT_EQ(Listing(), std::set<std::string>{"a.f"});

  const std::string good = MakeArchive({{"x.f", "0123456789", 1}, {"y.f", "abc", 2}});
  std::string badMagic = good, badVersion = good;
  badMagic[0] = 'q';
  Put32(&badVersion, 4, 0x10000);
  const std::pair<std::string, int> cases[] = {{badMagic, 16}, {badVersion, 16}};
  for (const auto& [bytes, code] : cases) {
    StartCase();
    WriteFile("English.qxf", bytes);
    QueuePatchFile("a.f");
    ExpectFatalKeepsOld(code, "C:\\Game\\English.qxf is not a valid QXF file!\n");
    EXPECT_EQ(TempFileList.count, 0);
  }
  // Every length short of the whole file fails to read, whether in the
  // fixed header, the header block or an entry's data.
  for (std::size_t length = 0; length < good.size(); ++length) {
    StartCase();
    WriteFile("English.qxf", good.substr(0, length));
    QueuePatchFile("a.f");
    ExpectFatalKeepsOld(15, "Read Error with C:\\Game\\English.qxf!\n");
  }
}

TEST_F(Rebuild, ReadAndWriteFailuresNameTheFileAndDeleteTheTemporaryArchive) {
  WriteFile("English.qxf", MakeArchive({{"x.f", std::string(20000, 'x'), 1}}));
  WriteFile("a.f", std::string(9000, 'a'));
  struct Case {
    const char* call;
    int occurrence;
    int code;
    const char* text;
  } const cases[] = {
      {"fopen", 3, 15, "Read Error with C:\\Game\\a.f!\n"},  // found but cannot be opened
      {"fread", 3, 15, "Read Error with C:\\Game\\a.f!\n"},  // 2: fixed header, block; 3: a.f
      {"fread", 5, 15, "Read Error with C:\\Game\\English.qxf!\n"},
      {"fwrite", 1, 13, "Write Error with C:\\Game\\English.tmp!\n"},  // the placeholder
      {"fwrite", 2, 13, "Write Error with C:\\Game\\English.tmp!\n"},
      {"fflush", 1, 13, "Write Error with C:\\Game\\English.tmp!\n"},
      {"fsync", 1, 13, "Write Error with C:\\Game\\English.tmp!\n"},
      {"fclose", 2, 13, "Write Error with C:\\Game\\English.tmp!\n"},  // 1: a.f, 2: the temporary
      {"MoveFileExA", 0, 12, "Can't create C:\\Game\\English.qxf!\n"},  // neither replaced nor moved aside
  };
  for (const Case& c : cases) {
    StartCase();
    QueuePatchFile("a.f");
    HostFailCall(c.call, c.occurrence);
    ExpectFatalKeepsOld(c.code, c.text);
  }
}

// The new archive is made durable and closed first, then the old one is
// closed, and only then does the new one take the old one's name.
TEST_F(Rebuild, ClosesTheNewArchiveThenTheOldOneAndThenReplaces) {
  WriteFile("English.qxf", MakeArchive({{"x.f", "x", 1}}));
  WriteFile("a.f", "A");
  QueuePatchFile("a.f");
  Run();
  std::vector<std::string> last;
  for (const std::string& call : HostCalls()) {
    const std::string name = call.substr(0, call.find(' '));
    if (name == "fflush" || name == "fsync" || name == "fclose" || name == "MoveFileExA") last.push_back(call);
  }
  const std::vector<std::string> expected = {
      "fclose C:\\Game\\a.f",
      "fflush C:\\Game\\English.tmp",
      "fsync C:\\Game\\English.tmp",
      "fclose C:\\Game\\English.tmp",
      "fclose C:\\Game\\English.qxf",
      "MoveFileExA C:\\Game\\English.tmp C:\\Game\\English.qxf",
  };
  EXPECT_EQ(last, expected);
}

TEST_F(Rebuild, TemporaryArchiveThatCannotBeCreatedIsNeverDeleted) {
  // Nothing of the rebuild's own bears the name, so the fatal exit leaves
  // whatever may come to bear it alone.
  WriteFile("English.qxf", MakeArchive({}));
  WriteFile("a.f", "A");
  QueuePatchFile("a.f");
  HostFailCall("fopen", 2);
  ExpectFatalKeepsOld(12, "Can't create C:\\Game\\English.tmp!\n");
  EXPECT_EQ(TempFileList.count, 1);
  EXPECT_TRUE(TempFileList.finished[0]);
  EXPECT_TRUE(HostCallsNamed("DeleteFileA").empty());
}

TEST_F(Rebuild, CopyBytesMovesChunksOfAtMost8192Bytes) {
  const std::string data(2 * 8192 + 5, 'q');
  WriteFile("in.f", data);
  const std::pair<std::uint32_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {8192, 1}, {8193, 2}, {2 * 8192 + 5, 3}};
  for (const auto& [count, chunks] : cases) {
    StartCase();
    PlatformFile* in = FileOpen(GameFile("in.f").c_str(), FileMode::Read);
    PlatformFile* out = FileOpen(GameFile("out.f").c_str(), FileMode::Write);
    EXPECT_EQ(CopyBytes(in, out, count), CopyResult::Done);
    FileClose(out);
    EXPECT_EQ(HostCallsNamed("fread").size(), chunks) << count;
    EXPECT_EQ(HostCallsNamed("fwrite").size(), chunks) << count;
    EXPECT_EQ(ReadFile("out.f"), data.substr(0, count));
    FileClose(in);
  }
  PlatformFile* in = FileOpen(GameFile("in.f").c_str(), FileMode::Read);
  PlatformFile* out = FileOpen(GameFile("out.f").c_str(), FileMode::Write);
  EXPECT_EQ(CopyBytes(in, out, static_cast<std::uint32_t>(data.size() + 1)), CopyResult::ReadFailed);
  FileSeek(in, 0);
  HostFailCall("fwrite", 2);
  EXPECT_EQ(CopyBytes(in, out, 3 * 8192), CopyResult::WriteFailed);
  FileClose(out);
  FileClose(in);
}

TEST_F(Rebuild, DirectoryThatChangesBetweenThePassesNeverOverfillsTableOrPool) {
  WriteFile("English.qxf", MakeArchive({{"x.f", "X", 1}}));
  WriteFile("a.f", "A");
  // A file that appears after the counting pass: beyond the counted room.
  QueuePatchFile("*.f");
  HostBeforeCall("fopen", 2, [this] { WriteFile("b.f", "B"); });
  const std::string before = ReadFile("English.qxf");
  EXPECT_EQ(ExitCodeOf([] { RunRebuild("English.qxf"); }), 15);
  EXPECT_EQ(BoxText(), "Read Error with C:\\Game\\b.f!\n");
  EXPECT_EQ(ReadFile("English.qxf"), before);
  EXPECT_EQ(Listing(), (std::set<std::string>{"English.qxf", "a.f", "b.f"}));

  // A name that grows after the counting pass: beyond the pool.
  StartCase();
  std::filesystem::remove(HostFile("b.f"));
  QueuePatchFile("*.f");
  HostBeforeCall("fopen", 2, [this] { std::filesystem::rename(HostFile("a.f"), HostFile("abcdefghij.f")); });
  EXPECT_EQ(ExitCodeOf([] { RunRebuild("English.qxf"); }), 4);
  const std::string text = BoxText();
  EXPECT_EQ(text.substr(0, 35), "No more space in string resource 0x");
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF", 35), 43u);
  EXPECT_EQ(text.substr(43), "! Falied on 'abcdefghij.f'!\n");
  EXPECT_EQ(ReadFile("English.qxf"), before);
  EXPECT_EQ(Listing(), (std::set<std::string>{"English.qxf", "abcdefghij.f"}));
}

TEST_F(Rebuild, PatchFileWhoseLengthDiffersFromTheSearchsEndsTheRebuild) {
  // fopen 3 and fread 3 are a.f's open and its first chunk.
  const auto grow = [this] { std::ofstream(HostFile("a.f"), std::ios::binary | std::ios::app) << "more"; };
  const auto shrink = [this] { std::filesystem::resize_file(HostFile("a.f"), 100); };
  const struct Case {
    const char* what;
    const char* call;
    std::function<void()> change;
  } cases[] = {
      {"grows before its open", "fopen", grow},
      {"shrinks before its open", "fopen", shrink},
      {"grows during the copy", "fread", grow},
      {"shrinks during the copy", "fread", shrink},
  };
  for (const Case& c : cases) {
    StartCase();
    WriteFile("English.qxf", MakeArchive({{"a.f", "old", 1}, {"x.f", "X", 2}}));
    WriteFile("a.f", std::string(9000, 'a'));
    QueuePatchFile("a.f");
    HostBeforeCall(c.call, 3, c.change);
    SCOPED_TRACE(c.what);
    ExpectFatalKeepsOld(15, "Read Error with C:\\Game\\a.f!\n");
  }
}

TEST_F(Rebuild, TemporaryPathOrRegistrationBeyondTheLimitsEndsBeforeAnythingIsCreated) {
  // Targets of 258 characters. The message names the temporary as it would
  // be made: the extension is found by whole characters, so "\x81." is one
  // character of a name without one, never cut in half.
  struct Case {
    const char* target;
    bool doubleByte;
    const char* shown;
  } const cases[] = {
      {"abcdefg.f", false, "abcdefg.tmp"},
      {"abcd\x81.f", true, "abcd\x81.f.tmp"},
  };
  const std::string folder(240, 'd');
  for (const Case& c : cases) {
    StartCase();
    if (c.doubleByte) HostAddLeadBytes(0x81, 0x9F);
    std::filesystem::create_directory(HostFile(folder));
    std::strcpy(GameDirectory, ("C:\\Game\\" + folder + "\\").c_str());
    std::ofstream(HostFile(folder + "/" + c.target)) << MakeArchive({});
    std::ofstream(HostFile(folder + "/p.f")) << "P";
    QueuePatchFile("p.f");
    EXPECT_EQ(ExitCodeOf([&c] { RunRebuild(c.target); }), 12) << c.target;
    EXPECT_EQ(BoxText(), "Can't create C:\\Game\\" + folder + "\\" + c.shown + "!\n");
    EXPECT_EQ(TempFileList.count, 0);
    EXPECT_TRUE(HostCallsNamed("fopen").size() == 1u);  // the old archive only
  }

  StartCase();
  WriteFile("English.qxf", MakeArchive({}));
  WriteFile("a.f", "A");
  QueuePatchFile("a.f");
  for (int i = 0; i < kTempFileCount; ++i) RegisterTempFile("C:\\Game\\earlier.tmp");
  ExpectFatalKeepsOld(12, "Can't create C:\\Game\\English.tmp!\n");
}

TEST_F(Rebuild, NamesThatGamePathRefusesNameNoFile) {
  const std::string folder(240, 'd');
  std::filesystem::create_directory(HostFile(folder));
  std::strcpy(GameDirectory, ("C:\\Game\\" + folder + "\\").c_str());
  const std::string longName = std::string(20, 'n') + ".f";  // 249 + 22 characters
  EXPECT_EQ(QueuePatchFile(longName.c_str()), nullptr);
  EXPECT_EQ(FileProcessList, nullptr);

  std::ofstream(HostFile(folder + "/p.f")) << "P";
  QueuePatchFile("p.f");
  const std::string target = longName + "qxf";
  EXPECT_EQ(ExitCodeOf([&] { RunRebuild(target.c_str()); }), 14);
  EXPECT_EQ(BoxText(), "Can't open " + target + "!\n");
  EXPECT_TRUE(HostCallsNamed("fopen").empty());
}

// Sparse files keep these fast: only the bytes of small entries are copied.
TEST_F(Rebuild, OffsetsBeyond2GiBAreReachedAndOnesBeyond4GiBRefused) {
  constexpr std::uint32_t kFar = 0x9C400000u;  // 2.6 GB
  std::string bytes = MakeArchive({{"far.f", "0123456789abcdef", 7}});
  const std::uint32_t dataOffset = archive_test::Get32(bytes, 24 + 12);
  const std::string data = bytes.substr(dataOffset);
  bytes.resize(dataOffset);
  Put32(&bytes, 24 + 12, kFar);
  WriteFile("English.qxf", bytes);
  const int fd = open(HostFile("English.qxf").c_str(), O_WRONLY);
  ASSERT_EQ(pwrite(fd, data.data(), data.size(), kFar), static_cast<ssize_t>(data.size()));
  close(fd);
  WriteFile("a.f", "A");
  QueuePatchFile("a.f");
  Run();
  const ParsedArchive a = ParseWritten(ReadFile("English.qxf"));
  ASSERT_EQ(a.entryCount, 2u);
  EXPECT_EQ(FindEntry(a, "far.f")->data, data);

  // A patch of more than 4 GiB (its search size is only the low 32 bits).
  StartCase();
  ASSERT_EQ(truncate(HostFile("a.f").c_str(), (std::int64_t{1} << 32) + 1), 0);
  QueuePatchFile("a.f");
  ExpectFatalKeepsOld(13, "Write Error with C:\\Game\\English.tmp!\n");
  EXPECT_TRUE(HostCallsNamed("fread").size() == 2u);  // the old header only: nothing copied

  // An old entry that would end beyond 4 GiB once a patch comes before it.
  StartCase();
  std::string big = MakeArchive({{"big.f", "", 1}});
  Put32(&big, 24 + 4, 0xFFFFFF00u);
  WriteFile("English.qxf", big);
  ASSERT_EQ(truncate(HostFile("English.qxf").c_str(), static_cast<off_t>(big.size()) + 0xFFFFFF00u), 0);
  WriteFile("a.f", std::string(0x100, 'a'));
  QueuePatchFile("a.f");
  ExpectFatalKeepsOld(13, "Write Error with C:\\Game\\English.tmp!\n");
}

}  // namespace
