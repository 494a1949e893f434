#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "codec/checksum.h"
#include "codec/checksum_fold.h"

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

// The carry-less fold that the installer's CRC-32 takes where the processor
// has it: zlib's result from every start value, at every length up to past
// four 64-byte steps and at every alignment, and over megabytes in pieces.
TEST(Checksum, FoldEqualsZlib) {
  if (!CanFoldCrc32()) GTEST_SKIP() << "no PCLMULQDQ on this processor";
  std::mt19937 random(25);
  std::vector<unsigned char> bytes((2 << 20) + 64);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
  for (const std::uint32_t start : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
    for (std::size_t size = 0; size <= 300; ++size) {
      for (std::size_t align = 0; align < 16; ++align) {
        const unsigned char* data = bytes.data() + align;
        ASSERT_EQ(FoldCrc32(start, data, size), crc32(start, data, static_cast<uInt>(size)))
            << "start " << start << " size " << size << " align " << align;
      }
    }
  }
  const uLong whole = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
  EXPECT_EQ(FoldCrc32(0, bytes.data(), bytes.size()), whole);
  std::uint32_t pieces = 0;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t size = std::min<std::size_t>(bytes.size() - done, random() % 100000);
    pieces = FoldCrc32(pieces, bytes.data() + done, size);
    done += size;
  }
  EXPECT_EQ(pieces, whole);
}

}  // namespace
