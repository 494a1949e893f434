#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "codec/checksum.h"

namespace {

// Whichever library the build takes the CRC-32 from, it is zlib's: whole, and
// chained over pieces of every size from empty to longer than the widest
// vector loop, at every alignment.
TEST(Checksum, EqualsZlibWholeAndOverPieces) {
  std::mt19937 random(2027);
  std::vector<unsigned char> bytes(3 << 20);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
  const uLong whole = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
  EXPECT_EQ(UpdateCrc32(0, bytes.data(), bytes.size()), whole);
  EXPECT_EQ(UpdateCrc32(0, bytes.data(), 0), 0u);

  for (int round = 0; round < 4; ++round) {
    std::uint32_t ours = 0;
    uLong theirs = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const std::size_t limit = round == 0 ? 300 : round == 1 ? 5000 : round == 2 ? 70000 : 1 << 20;
      const std::size_t size = std::min(bytes.size() - done, random() % limit);
      ours = UpdateCrc32(ours, bytes.data() + done, size);
      theirs = crc32(theirs, bytes.data() + done, static_cast<uInt>(size));
      ASSERT_EQ(ours, theirs) << "round " << round << " at " << done << " size " << size;
      done += size;
    }
    EXPECT_EQ(ours, whole);
  }
}

}  // namespace
