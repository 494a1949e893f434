// Levels 6 to 9 in blocks: small blocks here, so that a few kilobytes cross
// several boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "codec/encode_threads.h"
#include "codec_encoder_support.h"

namespace {

EncodeOptions Blocks(std::size_t block_size, unsigned threads = 3) { return EncodeOptions{threads, block_size}; }

// Files of the payload's kinds, one after another, cut to `size` bytes.
Bytes CorpusLike(std::size_t size) {
  Bytes out;
  const char* const paths[] = {"/usr/lib/i386-linux-gnu/wine/i386-windows/notepad.exe",
                               "/usr/share/wine/fonts/sserife.fon", "/usr/share/common-licenses/GPL-3",
                               "/usr/lib/i386-linux-gnu/wine/i386-windows/regedit.exe",
                               "/usr/share/wine/fonts/coure.fon", "/usr/share/common-licenses/GPL-2"};
  while (out.size() < size) {
    const std::size_t before = out.size();
    for (const char* path : paths) Append(&out, ReadMachineFile(path));
    if (out.size() == before) {
      ADD_FAILURE() << "missing the machine's files (scripts/install-deps.sh installs them)";
      Append(&out, NoiseBytes(size, 21));
    }
  }
  out.resize(size);
  return out;
}

struct BlockCase {
  std::string name;
  Bytes input;
  std::size_t block_size;
};

std::vector<BlockCase> BoundaryCases() {
  std::vector<BlockCase> cases;
  cases.push_back({"files across boundaries", CorpusLike(150000), 20000});
  {
    // A lap of noise again and again: every block's matches lie in the block before.
    const Bytes lap = NoiseBytes(16384, 22);
    Bytes input;
    for (int i = 0; i < 5; ++i) Append(&input, lap);
    cases.push_back({"laps repeated, boundaries at the window's wrap", input, 16384});
    cases.push_back({"laps repeated, boundaries inside the lap", input, 10000});
  }
  {
    // One byte from 15,000 to 45,000: runs cut at 20,000 and 40,000, and at 16,384 and 32,768.
    Bytes input = NoiseBytes(15000, 23);
    Append(&input, Bytes(30000, 0x55));
    Append(&input, NoiseBytes(3000, 24));
    cases.push_back({"a long run across boundaries", input, 20000});
    cases.push_back({"a long run across the window's wrap", input, 16384});
  }
  {
    // Short periods that start just before a boundary at the wrap: sources
    // of the next block wrap above its window position.
    Bytes input = NoiseBytes(16300, 25);
    Append(&input, Periodic("abc", 400));
    Append(&input, NoiseBytes(16000, 26));
    Append(&input, Periodic("qrstuvwxyz", 2000));
    cases.push_back({"periods over the wrap", input, 16384});
  }
  {
    // Blocks smaller than the window: the first blocks' windows still hold zeros.
    Bytes input(3000, 0);
    Append(&input, NoiseBytes(4000, 27));
    Append(&input, Bytes(2000, 0));
    Append(&input, CorpusLike(20000));
    cases.push_back({"blocks smaller than the window", input, 5000});
  }
  return cases;
}

TEST(PayloadEncoderBlocks, DecodeAcrossBoundariesWithTheSameBytesOnAnyThreads) {
  for (const BlockCase& test : BoundaryCases()) {
    SCOPED_TRACE(test.name);
    const Bytes one_thread = Encode(test.input, 9, Blocks(test.block_size, 1));
    ExpectRoundTripOf(test.input, one_thread, 9);
    for (const unsigned threads : {2u, 7u, 0u}) {
      EXPECT_TRUE(Encode(test.input, 9, Blocks(test.block_size, threads)) == one_thread) << threads << " threads";
    }
    for (int level = 6; level < kMaxEncodeLevel; ++level) ExpectRoundTrip(test.input, level, Blocks(test.block_size));
  }
}

TEST(PayloadEncoderBlocks, InputsOfOneBlockAreOneStream) {
  const std::size_t block = 20000;
  const Bytes corpus = CorpusLike(block + 1);
  for (const std::size_t size : {block - 1, block, block + 1}) {
    const Bytes input(corpus.begin(), corpus.begin() + static_cast<std::ptrdiff_t>(size));
    SCOPED_TRACE(size);
    const Bytes blocks = Encode(input, 9, Blocks(block));
    ExpectRoundTripOf(input, blocks, 9);
    if (size <= block) {
      EXPECT_TRUE(blocks == Encode(input, 9, kOneStream));
    }
  }
  // The default block: every input of the tests above is one stream.
  const Bytes input = CorpusLike(300000);
  EXPECT_TRUE(Encode(input, 9) == Encode(input, 9, kOneStream));
}

// Progress comes from every thread; what it reports still only grows, and ends at the whole once.
struct ProgressRecord {
  std::vector<std::uint64_t> done;
  std::uint64_t total = 0;
  static void Report(void* context, std::uint64_t done, std::uint64_t total) {
    auto* record = static_cast<ProgressRecord*>(context);
    record->done.push_back(done);
    record->total = total;
  }
};

TEST(PayloadEncoderBlocks, LevelNineWithinATenthOfAPercentOfOneStreamWithItsProgress) {
  const Bytes input = CorpusLike(2500000);
  const std::size_t one = ExpectRoundTrip(input, 9, kOneStream);
  ProgressRecord record;
  const EncodeProgress progress{&ProgressRecord::Report, &record};
  Bytes resource;
  ASSERT_TRUE(EncodePayload(input.data(), input.size(), 9, &resource, &progress, Blocks(128 * 1024, 0)));
  const std::size_t blocks = ExpectRoundTripOf(input, resource, 9);
  EXPECT_LE(static_cast<double>(blocks), static_cast<double>(one) * 1.001) << blocks << " against " << one;

  ASSERT_GE(record.done.size(), 2u);
  EXPECT_TRUE(std::is_sorted(record.done.begin(), record.done.end()));
  EXPECT_EQ(record.total, input.size());
  EXPECT_EQ(record.done.back(), input.size());
  EXPECT_LT(record.done[record.done.size() - 2], input.size());
}

// A thread that runs out of memory stops the others, which may be waiting on
// its block, and its exception reaches the caller.
TEST(PayloadEncoderBlocks, AThreadOutOfMemoryStopsTheOthers) {
  struct Work {
    std::atomic<int> started{0};
    std::atomic<bool> failed{false};
    static void Run(void* context) {
      auto* work = static_cast<Work*>(context);
      if (work->started.fetch_add(1) == 0) throw std::bad_alloc();
      while (!work->failed.load()) PauseThread();
    }
  } work;
  EXPECT_THROW(RunOnThreads(4, &Work::Run, &work, &work.failed), std::bad_alloc);
  EXPECT_EQ(work.started.load(), 4);
}

}  // namespace
