/*
 * Checks the archive verifier against header blocks built in memory. MakeBlock turns a list of
 * names and sizes into a sound block and the file length it stands for; a test then damages the
 * block or that length and compares what VerifyArchive reports. No data bytes are made, because
 * the checks take a block and a length: the font archive of 333652 bytes needs a block of 100.
 * HeaderBlockHoldsItself runs beside it as the narrower check of table and names. Damage goes to
 * fixed offsets: 24 bytes of header fields, then 16 per slot, with the name offset at 0, size at
 * 4, time at 8 and data offset at 12.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../common/qxf_writer.h"
#include "archive/validate.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the low byte first, so 333651 (0x51753) becomes 53 17 05 00. The index is not checked, so
// at + 4 must not pass the size of the vector.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

struct TestEntry {
  std::string name;
  std::uint32_t size;
};

// A header block as the writer lays it out, each entry written at one time.
Bytes MakeBlock(const std::vector<TestEntry>& entries, std::uint64_t* fileLength,
                std::uint32_t spareSlots = 0, std::uint32_t sparePool = 0) {
  std::vector<qxf_test::SlotEntry> slots;
  for (const TestEntry& e : entries) slots.push_back({e.name, e.size, 1700000000});
  // The length is read from the totalSize field at offset 8 of the finished block, so a test that
  // later changes one of the two makes them disagree.
  const std::string block = qxf_test::MakeHeaderBlock(slots, spareSlots, sparePool);
  *fileLength = qxf_test::Get32(block, 8);
  return Bytes(block.begin(), block.end());
}

// The font archive: names at 72, 81, 90, headerSize 100, data at 100, 96239
// and 229608, totalSize 333652.
Bytes FontBlock(std::uint64_t* fileLength) {
  // The table ends at 24 + 3 * 16 = 72. The names with their NULs take 9, 9 and 10 bytes, which
  // ends the block at 100, and the data follows back to back: 100 + 96139 = 96239, + 133369 =
  // 229608, + 104044 = 333652.
  return MakeBlock({{"am10pt.f", 96139}, {"am12pt.f", 133369}, {"ben12PT.f", 104044}},
                   fileLength);
}

// Reduces each problem to its kind and entry, in the order reported, so the tests compare the
// order too. It also checks what holds for each run: the result is true exactly when no problem
// was added, and each text is non-empty and on one line.
std::vector<std::pair<ArchiveProblemKind, std::uint32_t>> Verify(const Bytes& block,
                                                                  std::uint64_t fileLength) {
  std::vector<ArchiveProblem> problems;
  const bool ok = VerifyArchive(block.data(), block.size(), fileLength, &problems);
  EXPECT_EQ(ok, problems.empty());
  std::vector<std::pair<ArchiveProblemKind, std::uint32_t>> found;
  for (const ArchiveProblem& p : problems) {
    EXPECT_FALSE(p.text.empty());
    EXPECT_EQ(p.text.find('\n'), std::string::npos) << p.text;
    found.emplace_back(p.kind, p.entry);
  }
  return found;
}

TEST(ArchiveValidate, FontLayoutIsSound) {
  std::uint64_t length = 0;
  const Bytes block = FontBlock(&length);
  // The mutations below write literal offsets and lengths taken from this layout, so a change in
  // the writer shows here first.
  ASSERT_EQ(block.size(), 100u);
  ASSERT_EQ(length, 333652u);
  EXPECT_TRUE(Verify(block, length).empty());
  EXPECT_TRUE(HeaderBlockHoldsItself(block.data(), 100, nullptr));
}

TEST(ArchiveValidate, SoundVariantsPass) {
  // With data laid back to back, an entry of size 0 starts where the next one starts, or at the
  // very end of the file. Neither may count as an overlap or as data outside the file.
  struct Case {
    const char* what;
    std::vector<TestEntry> entries;
    std::uint32_t spareSlots;
    std::uint32_t sparePool;
  } const cases[] = {
      {"no entries at all", {}, 0, 0},
      {"spare zero slots and spare pool bytes after the names", {{"a", 3}, {"b", 4}}, 3, 7},
      {"empty data share no byte", {{"X.f", 5}, {"y.F", 0}, {"z.f", 2}}, 0, 0},
      {"an empty entry at the very end of the file", {{"a", 9}, {"z", 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    // The block is made first: it sets the length that Verify reads.
    std::uint64_t length = 0;
    const Bytes block = MakeBlock(c.entries, &length, c.spareSlots, c.sparePool);
    EXPECT_TRUE(Verify(block, length).empty()) << c.what;
  }
  // With no entries the archive is the fixed header alone.
  std::uint64_t length = 0;
  MakeBlock({}, &length);
  EXPECT_EQ(length, 24u);
}

using Mutation = std::function<void(Bytes&, std::uint64_t&)>;

// The mutation gets the block and the file length by reference, so a case can damage the bytes,
// claim another length, or cut both.
struct BrokenCase {
  const char* what;
  Mutation mutate;
  // Compared as a sequence, not a set. Overlaps come in order of data offset: with entry 2 moved
  // to 101 it is met before entry 1 at 96239, so the list is 2, then 1.
  std::vector<std::pair<ArchiveProblemKind, std::uint32_t>> expected;
};

// A header that cannot be relied on ends the check early. A claimed length of 99 also disagrees
// with totalSize, yet HeaderOutsideFile is the one problem expected, while bad magic and bad
// version are reported together.
TEST(ArchiveValidate, ReportsEachProblem) {
  using K = ArchiveProblemKind;
  constexpr std::uint32_t H = kHeaderProblem;
  // Several values catch sums done in 32 bits, which would wrap back into range. A tableOffset of
  // 0xFFFFFFF0 plus 48 bytes of table gives 32; 16 * 0x10000001 gives 16; a data offset of
  // 0xFFFFFFFF plus 133369 gives 133368. Others sit right at a limit: a name offset of 100 is the
  // first one outside the block, and data at 229607 shares one byte with entry 1, which ends at
  // 229608.
  const BrokenCase cases[] = {
      {"short file", [](Bytes& b, std::uint64_t& n) { b.resize(23); n = 23; },
       {{K::FileTooShort, H}}},
      {"magic", [](Bytes& b, std::uint64_t&) { b[3] = 'S'; }, {{K::BadMagic, H}}},
      {"version", [](Bytes& b, std::uint64_t&) { Put32(b, 4, 0x10000); }, {{K::BadVersion, H}}},
      {"magic and version", [](Bytes& b, std::uint64_t&) { b[0] = 'q'; Put32(b, 4, 1); },
       {{K::BadMagic, H}, {K::BadVersion, H}}},
      {"headerSize below 24", [](Bytes& b, std::uint64_t&) { Put32(b, 16, 23); },
       {{K::HeaderTooSmall, H}}},
      {"headerSize beyond the file", [](Bytes&, std::uint64_t& n) { n = 99; },
       {{K::HeaderOutsideFile, H}}},
      {"headerSize beyond the bytes read", [](Bytes& b, std::uint64_t&) { Put32(b, 16, 101); },
       {{K::HeaderOutsideFile, H}}},
      {"table past headerSize", [](Bytes& b, std::uint64_t&) { Put32(b, 12, 5); },
       {{K::TableOutsideBlock, H}}},
      {"tableOffset + table passes 32 bits",
       [](Bytes& b, std::uint64_t&) { Put32(b, 20, 0xFFFFFFF0u); },
       {{K::TableOutsideBlock, H}}},
      {"16 x entryCount passes 32 bits",
       [](Bytes& b, std::uint64_t&) { Put32(b, 12, 0x10000001u); },
       {{K::TableOutsideBlock, H}}},
      {"name at headerSize", [](Bytes& b, std::uint64_t&) { Put32(b, 24 + 16, 100); },
       {{K::NameOutsideBlock, 1}}},
      {"name far outside", [](Bytes& b, std::uint64_t&) { Put32(b, 24, 0xFFFFFFFFu); },
       {{K::NameOutsideBlock, 0}}},
      {"last NUL gone", [](Bytes& b, std::uint64_t&) { b[99] = 'x'; },
       {{K::NameUnterminated, 2}}},
      {"data end past the file",
       [](Bytes& b, std::uint64_t&) { Put32(b, 24 + 16 + 12, 0xFFFFFFFFu); },
       {{K::DataOutsideFile, 1}}},
      {"file one byte short", [](Bytes&, std::uint64_t& n) { n -= 1; },
       {{K::DataOutsideFile, 2}, {K::TotalSizeMismatch, H}}},
      {"totalSize", [](Bytes& b, std::uint64_t&) { Put32(b, 8, 333651); },
       {{K::TotalSizeMismatch, H}}},
      {"names swapped",
       [](Bytes& b, std::uint64_t&) { Put32(b, 24, 81); Put32(b, 24 + 16, 72); },
       {{K::NamesOutOfOrder, 1}}},
      {"data inside the header block", [](Bytes& b, std::uint64_t&) { Put32(b, 24 + 12, 99); },
       {{K::DataOverlapsHeader, 0}}},
      {"data overlap by one byte",
       [](Bytes& b, std::uint64_t&) { Put32(b, 24 + 32 + 12, 229607); },
       {{K::DataOverlap, 2}}},
      {"one entry inside another",
       [](Bytes& b, std::uint64_t&) { Put32(b, 24 + 32 + 12, 101); },
       {{K::DataOverlap, 2}, {K::DataOverlap, 1}}},
  };
  for (const BrokenCase& c : cases) {
    std::uint64_t length = 0;
    // Each case starts from a fresh block, so damage does not carry over.
    Bytes block = FontBlock(&length);
    c.mutate(block, length);
    EXPECT_EQ(Verify(block, length), c.expected) << c.what;
  }
}

TEST(ArchiveValidate, ReportsEveryProblemAtOnce) {
  using K = ArchiveProblemKind;
  std::uint64_t length = 0;
  // The block is 24 + 5 * 16 + 5 * 2 = 114 bytes, with data at 114, 124, 134, 144 and 154. The
  // names "c" and "b" are out of order from the start.
  Bytes block = MakeBlock({{"a", 10}, {"c", 10}, {"b", 10}, {"d", 10}, {"e", 10}}, &length);
  Put32(block, 24 + 0 * 16, static_cast<std::uint32_t>(block.size()));  // name outside
  Put32(block, 24 + 1 * 16 + 12, 0x7FFFFFFF);                          // data outside
  // The data moves from 144 to 140, while entry 2 covers 134 to 144. It now ends at 150, clear of
  // entry 4 at 154.
  Put32(block, 24 + 3 * 16 + 12, block.size() + 26);                   // overlaps entry 2's data
  block.back() = 'x';                                                   // "e" unterminated
  Put32(block, 8, 1);                                                   // totalSize
  // Problems come grouped by check, not by entry: names, data ranges, total size, name order, then
  // overlaps. Entries 0 and 4, whose names cannot be read, add no order problem.
  const std::vector<std::pair<K, std::uint32_t>> expected = {
      {K::NameOutsideBlock, 0}, {K::NameUnterminated, 4}, {K::DataOutsideFile, 1},
      {K::TotalSizeMismatch, kHeaderProblem}, {K::NamesOutOfOrder, 2}, {K::DataOverlap, 3}};
  EXPECT_EQ(Verify(block, length), expected);

  // The structural check sees the same damage but reports just the two name problems; data ranges,
  // totalSize and name order are left to VerifyArchive.
  std::vector<ArchiveProblem> structural;
  EXPECT_FALSE(HeaderBlockHoldsItself(block.data(), static_cast<std::uint32_t>(block.size()),
                                      &structural));
  ASSERT_EQ(structural.size(), 2u);
  EXPECT_EQ(structural[0].kind, K::NameOutsideBlock);
  EXPECT_EQ(structural[1].kind, K::NameUnterminated);
}

// The format allows entries whose names compare equal: the reader's check
// takes them, and the verifier names each one in a note, not a problem,
// after the first entry of its name.
TEST(ArchiveValidate, EntriesOfOneNameAreNotesNotProblems) {
  using K = ArchiveProblemKind;
  // In the second case the first name starts at 24 + 2 * 16 = 56, so writing 56 into slot 1 makes
  // both slots share the bytes of "a.f". In the third, entry 3 is out of order because it follows
  // "b.f", yet its note still names entry 0, which is not its neighbour.
  const struct {
    const char* what;
    std::vector<TestEntry> entries;
    std::function<void(Bytes&)> change;
    std::vector<std::pair<K, std::uint32_t>> problems;
    std::vector<std::string> notes;  // "entry: text"
  } cases[] = {
      {"two names equal as the archive compares them", {{"am12pt.f", 1}, {"AM12PT.F", 2}, {"b.f", 3}}, nullptr, {},
       {"1: name \"AM12PT.F\" is also the name of entry 0"}},
      {"two slots naming one name", {{"a.f", 1}, {"b.f", 2}}, [](Bytes& b) { Put32(b, 24 + 16, 24 + 32); }, {},
       {"1: name \"a.f\" is also the name of entry 0"}},
      {"three of one name, each named after the first, out of order",
       {{"Am12pt.f", 1}, {"am12pt.f", 2}, {"b.f", 3}, {"AM12PT.F", 4}}, nullptr, {{K::NamesOutOfOrder, 3}},
       {"1: name \"am12pt.f\" is also the name of entry 0", "3: name \"AM12PT.F\" is also the name of entry 0"}},
      {"a name that only begins like another", {{"a.f", 1}, {"A.F.old", 2}}, nullptr, {}, {}},
  };
  for (const auto& c : cases) {
    std::uint64_t length = 0;
    Bytes block = MakeBlock(c.entries, &length);
    // A null change leaves an empty std::function, which tests false and must not be called.
    if (c.change) c.change(block);
    std::vector<ArchiveProblem> structural;
    EXPECT_TRUE(HeaderBlockHoldsItself(block.data(), static_cast<std::uint32_t>(block.size()), &structural)) << c.what;
    EXPECT_TRUE(structural.empty()) << c.what;
    std::vector<ArchiveProblem> problems, notes;
    // The result depends on problems alone; notes do not make it false.
    EXPECT_EQ(VerifyArchive(block.data(), block.size(), length, &problems, &notes), c.problems.empty()) << c.what;
    std::vector<std::pair<K, std::uint32_t>> found;
    for (const ArchiveProblem& p : problems) found.emplace_back(p.kind, p.entry);
    EXPECT_EQ(found, c.problems) << c.what;
    std::vector<std::string> noted;
    for (const ArchiveProblem& n : notes) {
      EXPECT_EQ(n.kind, K::DuplicateName) << c.what;
      noted.push_back(std::to_string(n.entry) + ": " + n.text);
    }
    EXPECT_EQ(noted, c.notes) << c.what;
  }
  EXPECT_STREQ(ArchiveProblemName(K::DuplicateName), "DuplicateName");
}

// Notes are only made for a block whose names all lie inside it.
TEST(ArchiveValidate, ABrokenTableGivesNoNotes) {
  std::uint64_t length = 0;
  Bytes block = MakeBlock({{"a.f", 1}, {"A.F", 2}, {"b.f", 3}}, &length);
  // Entries 0 and 1 have equal names and would give a note if this offset were sound.
  Put32(block, 24 + 32, static_cast<std::uint32_t>(block.size()));  // entry 2's name outside
  std::vector<ArchiveProblem> problems, notes;
  EXPECT_FALSE(VerifyArchive(block.data(), block.size(), length, &problems, &notes));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, ArchiveProblemKind::NameOutsideBlock);
  EXPECT_TRUE(notes.empty());
}

TEST(ArchiveValidate, StructuralCheckLeavesMagicToTheCaller) {
  std::uint64_t length = 0;
  Bytes block = FontBlock(&length);
  std::memcpy(block.data(), "ZIP!", 4);
  EXPECT_TRUE(HeaderBlockHoldsItself(block.data(), 100, nullptr));
}

// Every cut of a sound archive is reported, whatever the caller read of it.
TEST(ArchiveValidate, EveryTruncationIsReported) {
  std::uint64_t length = 0;
  const Bytes block = MakeBlock({{"one.txt", 7}, {"three", 0}, {"two.bin", 5}}, &length);
  // The block is 94 bytes and the file 106. Cuts below 94 shorten the block itself; from 94 on the
  // block is whole and just the claimed length is too small.
  for (std::uint64_t cut = 0; cut < length; ++cut) {
    const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(cut, block.size()));
    std::vector<ArchiveProblem> problems;
    EXPECT_FALSE(VerifyArchive(block.data(), held, cut, &problems)) << cut;
    EXPECT_FALSE(problems.empty()) << cut;
  }
  // The uncut archive passes, so the failures above come from the cut. A null list is accepted and
  // the result still tells.
  EXPECT_TRUE(VerifyArchive(block.data(), block.size(), length, nullptr));
}

// Many entries naming one long run of bytes without a NUL: a scan from each
// name to the end of the block would make about 10^11 steps here, so only a
// check that looks at each byte a fixed number of times gets through. Every
// entry is reported.
TEST(ArchiveValidate, UnterminatedNamesCostOnePassOverTheBlock) {
  constexpr std::uint32_t kEntries = 100000;
  constexpr std::uint32_t kRun = 1000000;
  const std::uint32_t pool = 24 + 16 * kEntries;
  const std::uint32_t headerSize = pool + kRun;
  // Filled with 'a' throughout; the header and slots then overwrite the front, which leaves the
  // run after the table without a NUL.
  std::string bytes(headerSize, 'a');
  qxf_test::PutFixedHeader(&bytes, headerSize, kEntries, headerSize, 24);
  // Name i starts one byte after name i - 1, so all of them lie inside the run. Each entry is
  // empty with its data at headerSize, which is also the end of the file, so the data checks have
  // nothing to add.
  for (std::uint32_t i = 0; i < kEntries; ++i) qxf_test::PutSlot(&bytes, i, pool + i, 0, 0, headerSize);
  const Bytes block(bytes.begin(), bytes.end());
  std::vector<ArchiveProblem> problems;
  EXPECT_FALSE(HeaderBlockHoldsItself(block.data(), headerSize, &problems));
  ASSERT_EQ(problems.size(), kEntries);
  // ASSERT stops at the first wrong kind instead of printing up to 100000 failures.
  for (const ArchiveProblem& p : problems) ASSERT_EQ(p.kind, ArchiveProblemKind::NameUnterminated);

  problems.clear();
  // The full check must stay as cheap, and the same count shows that it adds no order or overlap
  // problems for these entries.
  EXPECT_FALSE(VerifyArchive(block.data(), block.size(), headerSize, &problems));
  EXPECT_EQ(problems.size(), kEntries);
}

TEST(ArchiveValidate, KindsHaveStableNames) {
  EXPECT_STREQ(ArchiveProblemName(ArchiveProblemKind::BadMagic), "BadMagic");
  EXPECT_STREQ(ArchiveProblemName(ArchiveProblemKind::NameUnterminated), "NameUnterminated");
  EXPECT_STREQ(ArchiveProblemName(ArchiveProblemKind::DataOverlap), "DataOverlap");
}

}  // namespace
