// The payload encoder that qxpack uses: a whole input into a payload resource.
//
// Level 9 (the default) gives the smallest token stream among those whose
// every token decodes as a plain copy from the output history, the history
// starting as 16,384 zero bytes: no encoder emits a back-reference whose
// source wraps above its position with a count beyond its distance, which
// would read the stale tail. (Where equally cheap paths stay apart for more
// than 262,144 bytes, as in long stretches of one byte, the parse is cut to
// bound its memory and may give a few bytes more.) Levels 1 to 8 trade size
// for speed. Levels 6 to 9 parse an input of more than one block in blocks,
// on several threads, for a few bytes a block more (EncodeOptions). The output
// depends only on the input, the level and the block size, never on the
// number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kMinEncodeLevel = 1;
constexpr int kMaxEncodeLevel = 9;
constexpr int kDefaultEncodeLevel = 9;

// Reports how far an encode has got; called now and then, not per byte.
struct EncodeProgress {
  void (*report)(void* context, std::uint64_t done, std::uint64_t total);
  void* context;
};

// Levels 6 to 9 parse an input larger than a block in blocks of this many
// bytes, each on its own, with the 16,384 bytes before it as its window, and
// their tokens follow one another in one stream. What the blocks lose against
// one stream (no token crosses a block's end) is a few bytes a block.
constexpr std::size_t kEncodeBlockSize = std::size_t{4} << 20;

struct EncodeOptions {
  unsigned threads = 0;                       // blocks parsed at once, at most; 0: one per core
  std::size_t block_size = kEncodeBlockSize;  // 0: the whole input in one block, on one thread
};

// Compresses `size` bytes into a whole payload resource: the 32-byte header
// with kPayloadTag at 0..7, the CRC-32 (zlib crc32) of the input at 8..11, the
// decoded size at 12..15, zeros at 16..31, then the token stream. False for
// sizes of 4 GiB or more or a level outside 1..9.
bool EncodePayload(const unsigned char* data, std::size_t size, int level,
                   std::vector<unsigned char>* resource, const EncodeProgress* progress = nullptr,
                   const EncodeOptions& options = EncodeOptions{});
