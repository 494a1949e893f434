// A stream read whole (an archive from a pipe or standard input): every byte
// within the limit, one that can seek, and one byte beyond the limit refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/files.h"

namespace {

struct Case {
  std::size_t size;
  std::uint64_t limit;
  bool tooLarge;
};

TEST(WholeStream, HoldsEveryByteWithinTheLimitAndRefusesOneMore) {
  // Limits are met exactly and exceeded by one byte, with 0 among them; the last case stays far
  // below its limit.
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {100, 100, false}, {101, 100, true},
                        {200000, 200000, false}, {200001, 200000, true}, {200000, 1u << 30, false}};
  for (const Case& c : cases) {
    char pattern[] = "/tmp/qxf-whole-XXXXXX";
    const int descriptor = mkstemp(pattern);
    ASSERT_GE(descriptor, 0);
    // mkstemp serves to reserve a unique name; the stream below fills the file.
    close(descriptor);
    std::string bytes(c.size, '\0');
    // The pattern repeats every 251 bytes, which does not line up with power-of-two blocks, so a
    // lost or repeated block would show in the comparison.
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    std::ofstream(pattern, std::ios::binary) << bytes;

    // Starts as the opposite of the expected value, so the check passes only if the call sets it.
    bool tooLarge = !c.tooLarge;
    PlatformFile* file = FileOpenWhole(pattern, c.limit, &tooLarge);
    // The name is gone before the reads, which must work without it.
    unlink(pattern);
    EXPECT_EQ(tooLarge, c.tooLarge) << c.size << " of " << c.limit;
    if (c.tooLarge) {
      EXPECT_EQ(file, nullptr);
      continue;
    }
    ASSERT_NE(file, nullptr) << c.size;
    // Starts at 1 so that the empty case proves that 0 was stored.
    std::uint64_t length = 1;
    ASSERT_TRUE(FileLength(file, &length));
    EXPECT_EQ(length, c.size);
    std::string back(c.size, '\0');
    // Asks for one byte too many, so the read has to stop at the end by itself.
    EXPECT_EQ(FileRead(file, &back[0], c.size + 1), c.size);
    EXPECT_EQ(back, bytes);
    if (c.size > 50) {
      // Goes back from the end to the middle; byte 50 holds 350 % 251, which is 99.
      ASSERT_TRUE(FileSeek(file, 50));
      char byte = 0;
      ASSERT_EQ(FileRead(file, &byte, 1), 1u);
      EXPECT_EQ(byte, bytes[50]);
    }
    EXPECT_TRUE(FileClose(file));
  }
}

}  // namespace
