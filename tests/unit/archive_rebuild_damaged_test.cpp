// Rebuilds of damaged archives: whatever the bytes of the old archive, a
// rebuild either writes a sound archive or ends with code 15 or 16 and
// leaves the old file as it was, and it never reads outside what it loaded
// (the sanitizers watch).
#include <cctype>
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
    const int code = ExitCodeOf([] { RunRebuild("English.qxf"); });
    if (code == kNoExit) {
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

// Named damage, each with the code the rebuild ends with; every case keeps
// the old archive byte for byte and leaves no temporary file.
struct Damage {
  const char* what;
  std::size_t at;       // where a 32-bit field is overwritten; npos: none
  std::uint32_t value;
  std::size_t keep;     // bytes kept of the archive; npos: all
  int code;
};

class NamedDamage : public GameDirectoryTest, public testing::WithParamInterface<Damage> {};

constexpr std::size_t kWhole = std::string::npos;

TEST_P(NamedDamage, EndsWithItsCodeAndKeepsTheOldArchive) {
  const Damage& damage = GetParam();
  // Two entries: the header block is 24 + 32 + 8 bytes, the data 12 more.
  std::string bytes = MakeArchive({{"a.f", "0123456789", 1}, {"B.f", "bb", 2}});
  if (damage.at != kWhole) archive_test::Put32(&bytes, damage.at, damage.value);
  if (damage.keep != kWhole) bytes.resize(damage.keep);
  StartCase();
  WriteFile("English.qxf", bytes);
  WriteFile("b.f", "patch");
  QueuePatchFile("b.f");
  EXPECT_EQ(ExitCodeOf([] { RunRebuild("English.qxf"); }), damage.code) << BoxText();
  EXPECT_EQ(ReadFile("English.qxf"), bytes);
  EXPECT_EQ(Listing(), (std::set<std::string>{"English.qxf", "b.f"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedDamage,
    testing::Values(Damage{"no bytes", kWhole, 0, 0, 15},
                    Damage{"cut inside the fixed header", kWhole, 0, 23, 15},
                    Damage{"cut inside the table", kWhole, 0, 40, 15},
                    Damage{"cut inside the data", kWhole, 0, 70, 15},
                    Damage{"bad magic", 0, 0x73465852, kWhole, 16},
                    Damage{"bad version", 4, 0x10002, kWhole, 16},
                    Damage{"headerSize below the fixed header", 16, 20, kWhole, 16},
                    Damage{"headerSize beyond the file", 16, 1000, kWhole, 15},
                    Damage{"table beyond the header block", 20, 60, kWhole, 16},
                    Damage{"entryCount beyond the header block", 12, 3, kWhole, 16},
                    Damage{"a name offset outside the block", 24, 64, kWhole, 16},
                    Damage{"a name without its terminator in the block", 60, 0x41414141, kWhole, 16},
                    Damage{"data offset outside the file", 36, 1000, kWhole, 15},
                    Damage{"data size outside the file", 28, 1000, kWhole, 15}),
    [](const testing::TestParamInfo<Damage>& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c)
        name += (std::isalnum(static_cast<unsigned char>(*c)) != 0) ? *c : '_';
      return name;
    });

// An archive of no entries is sound: the patch file becomes its one entry.
TEST_F(DamagedArchive, AnArchiveOfNoEntriesTakesThePatchFile) {
  StartCase();
  WriteFile("English.qxf", MakeArchive({}));
  WriteFile("b.f", "patch");
  QueuePatchFile("b.f");
  EXPECT_EQ(ExitCodeOf([] { RunRebuild("English.qxf"); }), kNoExit) << BoxText();
  const archive_test::ParsedArchive a = ParseWritten(ReadFile("English.qxf"));
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_EQ(a.entries[0].name, "b.f");
  EXPECT_EQ(a.entries[0].data, "patch");
  EXPECT_EQ(Listing(), (std::set<std::string>{"English.qxf", "b.f"}));
}

}  // namespace
