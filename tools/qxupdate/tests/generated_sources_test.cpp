// The sums that the generated table records for the stored resources it
// binds: the size and CRC-32 of each source as read, none for a compressed
// resource (it carries its own) and none before the payload has been read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../../../tests/common/scratch_directory.h"
#include "generated_sources.h"
#include "payload_check.h"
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

  // The lines of the generated StoredResourceSums, its end included.
  std::string Sums() const {
    const std::string source = TableSource(description_, "update.toml");
    const std::size_t start = source.find("const StoredResourceSum StoredResourceSums[] = {\n");
    EXPECT_NE(start, std::string::npos);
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

}  // namespace
