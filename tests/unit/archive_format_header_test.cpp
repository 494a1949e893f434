// Header blocks: name order, loading and refusing archives, new blocks and
// their name pool, the conversions of offsets and the table sort.
#include "archive_rebuild_fixture.h"

namespace {

using archive_test::GameDirectoryTest;
using archive_test::Get32;
using archive_test::MakeArchive;
using archive_test::Put32;
using archive_test::TestEntry;

// Folding goes to lower case, which decides where "_" (0x5F) sorts: in "a_b" against "aAb" the A
// counts as 0x61 and comes later, while folding to upper case (0x41) would reverse the result.
TEST(CompareEntryNames, FoldsOnlyAToZAndComparesUnsignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } const cases[] = {
      {"ben12PT.f", "BEN12pt.F", 0},   // case of A..Z only
      {"abc", "abc", 0},
      {"", "", 0},
      {"a", "B", -1},                  // lower-case letter before the next upper-case one
      {"B", "a", 1},
      {"font", "font.f", -1},          // a prefix sorts first
      {"font.f", "FONT", 1},
      {"a_b", "aab", -1},              // "_" (0x5F) before every folded letter
      {"a_b", "aAb", -1},
      {"[", "a", -1},
      {"z", "\x80", -1},               // bytes from 0x80 sort after every letter
      {"\xC4", "\xE4", -1},            // no folding beyond A..Z, whatever the code page
      {"\xFF", "\x7F", 1},             // unsigned
      {"a", "", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareEntryNames(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must negate the result exactly, since a sort relies on both
    // directions agreeing.
    EXPECT_EQ(CompareEntryNames(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

class ArchiveFormat : public GameDirectoryTest {
 protected:
  OpenedArchive Open(const std::string& name) { return OpenArchive(GameFile(name).c_str()); }
};

// Two entries plus two spare slots make a table of 4 * 16 bytes; the names take 4 bytes each with
// their NUL and the pool has 5 bytes to spare, so headerSize is 101. CountNameBytes gives 8: it
// leaves the spare pool bytes out.
TEST_F(ArchiveFormat, LoadsABlockWithSpareSlotsSparePoolAndAWrongTotalSize) {
  std::string bytes = MakeArchive({{"a.f", "xyz", 7}, {"B.f", "", 8}}, 2, 5);
  Put32(&bytes, 8, 12345);  // totalSize is not compared with the length
  WriteFile("t.qxf", bytes);
  const OpenedArchive opened = Open("t.qxf");
  const QxfHeader header = GetHeader(opened.block);
  EXPECT_EQ(header.entryCount, 2u);
  EXPECT_EQ(header.headerSize, 24u + 4 * 16 + 4 + 4 + 5);
  EXPECT_STREQ(opened.block->names[0], "a.f");
  EXPECT_STREQ(opened.block->names[1], "B.f");
  EXPECT_EQ(GetEntry(opened.block, 0).size, 3u);
  EXPECT_EQ(GetEntry(opened.block, 1).time, 8u);
  EXPECT_EQ(CountNameBytes(opened.block), 8u);
  char next[3] = {};
  EXPECT_EQ(FileRead(opened.file, next, 3), 3u);  // positioned at headerSize
  EXPECT_EQ(std::string(next, 3), "xyz");
  FileClose(opened.file);
  FreeArchiveHeader(opened.block);
}

TEST_F(ArchiveFormat, ReadsATableAtAnUnalignedOffset) {
  // One pad byte before the table: every field is read byte by byte.
  std::string bytes = MakeArchive({{"one", "1", 0x01020304}});
  // The extra byte moves the table, the names and the data up by one, so headerSize, the table
  // offset and the entry's two offsets are each raised to match. totalSize keeps its old value,
  // which loading accepts.
  bytes.insert(24, 1, '\x55');
  Put32(&bytes, 16, Get32(bytes, 16) + 1);
  Put32(&bytes, 20, 25);
  Put32(&bytes, 25, Get32(bytes, 25) + 1);       // nameOffset
  Put32(&bytes, 25 + 12, Get32(bytes, 37) + 1);  // dataOffset
  WriteFile("u.qxf", bytes);
  const OpenedArchive opened = Open("u.qxf");
  EXPECT_EQ(opened.block->table, opened.block->bytes + 25);
  EXPECT_STREQ(opened.block->names[0], "one");
  EXPECT_EQ(GetEntry(opened.block, 0).time, 0x01020304u);
  FlattenOffsets(opened.block);
  // Flattening a freshly loaded block must give back the file's own header bytes, the pad byte
  // included.
  EXPECT_EQ(std::memcmp(opened.block->bytes, bytes.data(), Get32(bytes, 16)), 0);
  FreeArchiveHeader(opened.block);
}

TEST_F(ArchiveFormat, EmptyArchiveLoads) {
  WriteFile("e.qxf", MakeArchive({}));
  const OpenedArchive opened = Open("e.qxf");
  EXPECT_EQ(GetHeader(opened.block).entryCount, 0u);
  EXPECT_EQ(CountNameBytes(opened.block), 0u);
  FreeArchiveHeader(opened.block);
}

// Code 15 means the file ends before the bytes its header promises, code 16 that the bytes present
// contradict each other. The good header is 24 + 2 * 16 + 8 = 64 bytes, so four entries (88 bytes)
// overrun it. A table offset of 0xFFFFFFF8 plus 32 wraps to 24 in 32-bit arithmetic, and would
// pass a bounds check made that way.
TEST_F(ArchiveFormat, RefusesWhatIsNotAWholeHeaderBlock) {
  const std::string good = MakeArchive({{"a.f", "xyz", 7}, {"b.f", "pq", 8}});
  struct Case {
    const char* what;
    std::function<void(std::string*)> spoil;
    int code;
  } const cases[] = {
      {"23 bytes", [](std::string* b) { b->resize(23); }, 15},
      {"magic", [](std::string* b) { (*b)[3] = 'S'; }, 16},
      {"version", [](std::string* b) { Put32(b, 4, 0x10002); }, 16},
      {"headerSize below 24", [](std::string* b) { Put32(b, 16, 23); }, 16},
      {"headerSize beyond the file", [](std::string* b) { Put32(b, 16, static_cast<std::uint32_t>(b->size() + 1)); }, 15},
      {"headerSize of 4 GiB", [](std::string* b) { Put32(b, 16, 0xFFFFFFF0u); }, 15},
      {"table beyond the block", [](std::string* b) { Put32(b, 12, 4); }, 16},
      {"table offset beyond the block", [](std::string* b) { Put32(b, 20, 0xFFFFFFF8u); }, 16},
      {"name outside", [](std::string* b) { Put32(b, 24 + 16, Get32(*b, 16)); }, 16},
      {"name without NUL", [](std::string* b) { (*b)[Get32(*b, 16) - 1] = 'x'; }, 16},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh copy, so one defect can't mask the next.
    std::string bytes = good;
    c.spoil(&bytes);
    WriteFile("bad.qxf", bytes);
    StartCase();
    EXPECT_EQ(ExitCodeOf([&] { Open("bad.qxf"); }), c.code) << c.what;
    const char* format = c.code == 15 ? "Read Error with %s!\n" : "%s is not a valid QXF file!\n";
    char expected[400];
    std::snprintf(expected, sizeof expected, format, GameFile("bad.qxf").c_str());
    EXPECT_EQ(BoxText(), expected) << c.what;
  }
  EXPECT_EQ(ExitCodeOf([&] { Open("missing.qxf"); }), 14);
  EXPECT_EQ(BoxText(), "Can't open C:\\Game\\missing.qxf!\n");
}

// With two slots and a 6-byte pool the header is 62 bytes: the fixed part ends at 24, the table at
// 56, and the pool fills the rest.
TEST_F(ArchiveFormat, NewBlockHasEverySlotCountedAndZeroAndItsPoolAtTheTail) {
  StringResource* pool = nullptr;
  QxfHeaderBlock* empty = NewArchiveHeader(0, 0, &pool);
  EXPECT_EQ(GetHeader(empty).headerSize, 24u);
  EXPECT_EQ(GetHeader(empty).totalSize, 24u);
  EXPECT_EQ(pool->capacity, 0);
  FreeArchiveHeader(empty);

  QxfHeaderBlock* block = NewArchiveHeader(2, 6, &pool);
  const QxfHeader header = GetHeader(block);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block->bytes), 4), "QXFs");
  EXPECT_EQ(header.version, 0x10001u);
  EXPECT_EQ(header.entryCount, 2u);
  EXPECT_EQ(header.headerSize, 24u + 32 + 6);
  EXPECT_EQ(header.totalSize, header.headerSize);
  EXPECT_EQ(pool->start, reinterpret_cast<char*>(block->bytes) + 56);
  EXPECT_EQ(pool->end, pool->start + 6);
  for (std::uint32_t i = 0; i < 56 - 24; ++i) EXPECT_EQ(block->bytes[24 + i], 0);

  // A name whose NUL lands on the pool's last byte fits; one byte more ends
  // with code 4 naming the pool's record.
  EXPECT_EQ(AddString(pool, "ab"), pool->start);
  EXPECT_EQ(pool->used, 3);
  AddString(pool, "cd");
  EXPECT_EQ(pool->next, pool->end);
  // The pool is full after two strings of 3 bytes each, and even an empty string needs a byte for
  // its NUL.
  EXPECT_EQ(ExitCodeOf([&] { AddString(pool, ""); }), 4);
  char expected[kFatalMessageSize];
  // The message holds the pool record's address cut to 32 bits, so the expected text has to be
  // built at run time.
  FormatFatalMessage(expected, "No more space in string resource 0x%08X! Falied on '%s'!\n",
                     static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pool)), "");
  EXPECT_EQ(BoxText(), expected);
  FreeArchiveHeader(block);
}

// Both sizes wrap to a small number in 32 bits: 0x10000000 slots of 16 bytes come to exactly 4
// GiB, which wraps to 0, and 0xFFFFFFF0 + 24 wraps to 8. The sum must be checked in a wider type,
// or a tiny block would be allocated for a huge table.
TEST_F(ArchiveFormat, BlockLongerThan32BitsEndsWithCode10BeforeAllocating) {
  EXPECT_EQ(ExitCodeOf([] { NewArchiveHeader(0x10000000u, 0, nullptr); }), 10);
  EXPECT_EQ(ExitCodeOf([] { NewArchiveHeader(0, 0xFFFFFFF0u, nullptr); }), 10);
  EXPECT_EQ(BoxText(), "Can't malloc file header!\n");
}

TEST_F(ArchiveFormat, SortMovesEachSlotWithItsNameAndFlattenGivesTheFileBytes) {
  StringResource* pool = nullptr;
  const char* names[] = {"zeta", "Beta", "alpha", "b_x", "\xE9t\xE9", "beta"};
  const std::uint32_t count = 6;
  QxfHeaderBlock* block = NewArchiveHeader(count + 1, 64, &pool);
  for (std::uint32_t i = 0; i < count; ++i) {
    block->names[i] = AddString(pool, names[i]);
    // The size field carries the entry's original index, and time and dataOffset are derived from
    // it, so a slot can be traced after sorting. "alpha" goes in at index 2 and must come out
    // first with size 2, time 102 and dataOffset 1002.
    PutEntry(block, i, QxfEntry{0, i, 100 + i, 1000 + i});
  }
  QxfHeader header = GetHeader(block);
  // The block was made with seven slots, all counted. Lowering the count to six leaves the last
  // one spare, while headerSize still covers it.
  header.entryCount = count;
  PutHeader(block, header);
  SortEntryTable(block);
  FlattenOffsets(block);

  const std::string bytes(reinterpret_cast<char*>(block->bytes), header.headerSize);
  // "b_x" precedes "Beta" because "_" sorts before the folded "e", and the name starting with 0xE9
  // comes last because bytes compare unsigned.
  const std::vector<std::string> order = {"alpha", "b_x", "Beta", "beta", "zeta", "\xE9t\xE9"};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t nameOffset = Get32(bytes, 24 + 16 * i);
    const std::string name = bytes.c_str() + nameOffset;
    if (i == 2 || i == 3) {
      EXPECT_EQ(CompareEntryNames(name.c_str(), "beta"), 0);  // equal names: either order
    } else {
      EXPECT_EQ(name, order[i]);
    }
    const std::uint32_t original = Get32(bytes, 24 + 16 * i + 4);  // size held the old index
    // names was filled before the sort and is indexed by the old position, so this catches a table
    // sorted apart from its names.
    EXPECT_EQ(std::string(names[original]), name) << "slot moved without its name";
    EXPECT_EQ(Get32(bytes, 24 + 16 * i + 8), 100 + original);
    EXPECT_EQ(Get32(bytes, 24 + 16 * i + 12), 1000 + original);
  }
  // The spare slot must stay behind the used ones and still be zero.
  for (std::uint32_t at = 24 + 16 * count; at < 24 + 16 * (count + 1); ++at) EXPECT_EQ(bytes[at], '\0');
  EXPECT_EQ(Get32(bytes, 20), 24u);
  FreeArchiveHeader(block);
}

TEST_F(ArchiveFormat, CountNameBytesSkipsAbsentEntries) {
  WriteFile("c.qxf", MakeArchive({{"abc", "", 0}, {"de", "", 0}, {"f", "", 0}}));
  const OpenedArchive opened = Open("c.qxf");
  EXPECT_EQ(CountNameBytes(opened.block), 4u + 3 + 2);
  // A null name marks an entry as absent. Without "de" and its NUL the count falls from 9 to 6,
  // though entryCount is unchanged.
  opened.block->names[1] = nullptr;
  EXPECT_EQ(CountNameBytes(opened.block), 4u + 2);
  FreeArchiveHeader(opened.block);
}

}  // namespace
