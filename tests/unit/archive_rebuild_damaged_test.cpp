// Rebuilds of damaged archives: whatever the bytes of the old archive, a
// rebuild either writes a sound archive or ends with code 15 or 16 and
// leaves the old file as it was, and it never reads outside what it loaded
// (the sanitizers watch).
#include <random>

#include "archive_rebuild_fixture.h"

namespace {

using archive_test::GameDirectoryTest;
using archive_test::MakeArchive;
using archive_test::ParseWritten;

class DamagedArchive : public GameDirectoryTest {};

TEST_F(DamagedArchive, EitherRebuildsSoundlyOrEndsWithTheOldArchiveWhole) {
  const std::string good = MakeArchive({{"a.f", "0123456789", 1}, {"B.f", "bb", 2}, {"c.f", "", 3}}, 1, 3);
  std::mt19937 random(20261218);
  int rebuilt = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = random() % bytes.size();
      // Small values make offsets and counts that land near the block.
      bytes[at] = static_cast<char>(random() % 3 == 0 ? random() % 0x80 : random());
    }
    StartCase();
    WriteFile("English.qxf", bytes);
    WriteFile("b.f", "patch");
    QueuePatchFile("b.f");
    const int code = FatalCode([] { RunRebuild("English.qxf"); });
    if (code == 0) {
      rebuilt += 1;
      const archive_test::ParsedArchive a = ParseWritten(ReadFile("English.qxf"));
      ASSERT_NE(archive_test::FindEntry(a, "b.f"), nullptr) << "round " << round;
      EXPECT_EQ(archive_test::FindEntry(a, "b.f")->data, "patch");
    } else {
      refused += 1;
      EXPECT_TRUE(code == 15 || code == 16) << "round " << round << ": " << BoxText();
      EXPECT_EQ(ReadFile("English.qxf"), bytes) << "round " << round;
    }
    EXPECT_EQ(Listing(), (std::set<std::string>{"English.qxf", "b.f"})) << "round " << round;
  }
  EXPECT_GT(rebuilt, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
