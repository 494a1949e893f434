// The sums that the generated table records for the resources it binds: the
// size and CRC-32 of each stored one's source as read, of each compressed
// one's bytes once they have been decoded back to its source, and none before.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../../../tests/common/qxf_writer.h"
#include "../../../tests/common/scratch_directory.h"
#include "codec/checksum.h"
#include "codec/encoder.h"
#include "generated_sources.h"
#include "payload_check.h"
#include "rebuild_result.h"
#include "update_description.h"

namespace {

class GeneratedSums : public testing::Test {
 protected:
  void SetUp() override {
    Write("game.exe", "MZ the game");
    Write("notes.txt", "notes");
    Write("patch.f", "a patch file");
    Write("update.toml",
          "version = \"1.1.0\"\nfree_space = \"2 MiB\"\n"
          "[[entry]]\naction = \"extract decoded\"\nname = \"Quorvelle.exe\"\nsource = \"game.exe\"\n"
          "[[entry]]\naction = \"extract stored\"\nname = \"Notes.txt\"\nsource = \"notes.txt\"\n"
          "[[entry]]\naction = \"queue patch\"\nname = \"am10pt.f\"\nsource = \"patch.f\"\nnumber = 120\n"
          "[[entry]]\naction = \"rebuild\"\nname = \"Fonts.qxf\"\n"
          "[[entry]]\naction = \"set version\"\n");
    std::string error;
    ASSERT_TRUE(ReadUpdateDescription(root_ + "/update.toml", SourceDirectories{root_ + "/demo", ""}, &description_,
                                      &error))
        << error;
  }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(root_ + "/" + name, std::ios::binary) << content;
  }

  // The lines of the generated ResourceSums, its end included.
  std::string Sums() const { return Lines(TableSource(description_, {}, "update.toml"), "ResourceSums"); }

  // The lines that define `name` in `source`, from its first line up to the
  // end of the last list it names.
  static std::string Lines(const std::string& source, const std::string& name) {
    const std::size_t start = source.find(name + "[] = {\n");
    EXPECT_NE(start, std::string::npos) << name;
    const std::size_t end = source.find("};\n", start);
    return source.substr(source.find('\n', start) + 1, end - source.find('\n', start) - 1);
  }

  ScratchDirectory scratch_;
  const std::string root_ = scratch_.path();
  UpdateDescription description_;
};

TEST_F(GeneratedSums, EachStoredResourceHasTheSizeAndCrcOfItsSource) {
  std::string error;
  ASSERT_TRUE(CheckPayload(&description_, &error)) << error;
  // CRC-32 of "notes" and of "a patch file", as zlib's crc32 gives them.
  EXPECT_EQ(Sums(), "    {103, 5, 0x011BA68C},\n    {120, 12, 0xE916FB8D},\n    {0, 0, 0},\n");
}

TEST_F(GeneratedSums, NoneIsRecordedBeforeThePayloadIsRead) {
  EXPECT_EQ(Sums(), "    {0, 0, 0},\n");
}

TEST_F(GeneratedSums, ACompressedResourceProvedAgainstItsSourceHasTheSizeAndCrcOfItsOwnBytes) {
  const std::string game = "MZ the game";
  std::vector<unsigned char> packed;
  ASSERT_TRUE(EncodePayload(reinterpret_cast<const unsigned char*>(game.data()), game.size(), 9, &packed));
  Write("102.res", std::string(packed.begin(), packed.end()));
  Write("103.res", "notes");
  Write("120.res", "a patch file");
  std::string error;
  ASSERT_TRUE(CheckPayload(&description_, &error, nullptr, &root_)) << error;
  char compressed[64];
  std::snprintf(compressed, sizeof compressed, "    {102, %zu, 0x%08X},\n", packed.size(),
                static_cast<unsigned>(UpdateCrc32(0, packed.data(), packed.size())));
  EXPECT_EQ(Sums(), compressed + std::string("    {103, 5, 0x011BA68C},\n    {120, 12, 0xE916FB8D},\n    {0, 0, 0},\n"));
}

// The installed base that an update made from a base applies to: its
// versions and, for each rebuild with a base, the entries of the base that
// it keeps (each patch file replaces every entry of its name), by the
// rebuild's index in the table. A description without them records none.
TEST_F(GeneratedSums, AnUpdateMadeFromABaseRecordsItsVersionsAndTheEntriesEachRebuildKeeps) {
  std::string error;
  std::vector<RebuildPlan> plans;
  ASSERT_TRUE(PlanRebuilds(description_, &plans, &error)) << error;
  const std::string whole = TableSource(description_, plans, "update.toml");
  EXPECT_NE(whole.find("const char* const BaseVersions[] = {nullptr};\n"), std::string::npos);
  EXPECT_EQ(Lines(whole, "RebuildBases"), "    {0, nullptr},\n");

  Write("base.qxf", qxf_test::MakeArchive({{"am10pt.f", "ten", 1}, {"AM10PT.F", "x", 2}, {"notes", "twelve", 3},
                                           {"other.f", "", 4}}));
  Write("update.toml",
        "version = \"1.2.0\"\nbase_versions = [\"1.1.0\", \"1.1.1\"]\n"
        "[[entry]]\naction = \"queue patch decoded\"\nname = \"am10pt.f\"\nsource = \"patch.f\"\n"
        "[[entry]]\naction = \"rebuild\"\nname = \"Fonts.qxf\"\nbase = \"base.qxf\"\n"
        "[[entry]]\naction = \"queue patch\"\nname = \"q.f\"\nsource = \"patch.f\"\n"
        "[[entry]]\naction = \"rebuild\"\nname = \"Other.qxf\"\narchive_size = 100\n"
        "[[entry]]\naction = \"set version\"\n");
  UpdateDescription based;
  ASSERT_TRUE(ReadUpdateDescription(root_ + "/update.toml", SourceDirectories{root_ + "/demo", ""}, &based, &error))
      << error;
  ASSERT_TRUE(PlanRebuilds(based, &plans, &error)) << error;
  const std::string source = TableSource(based, plans, "update.toml");
  EXPECT_NE(source.find("const char* const BaseVersions[] = {\"1.1.0\", \"1.1.1\", nullptr};\n"), std::string::npos);
  // CRC-32 of "twelve" and of no bytes, as zlib's crc32 gives them.
  EXPECT_EQ(Lines(source, "BaseKept1"), "    {\"notes\", 6, 0x630BAC79},\n    {\"other.f\", 0, 0x00000000},\n"
                                        "    {nullptr, 0, 0},\n");
  EXPECT_EQ(Lines(source, "RebuildBases"), "    {1, BaseKept1},\n    {0, nullptr},\n");
}

}  // namespace
