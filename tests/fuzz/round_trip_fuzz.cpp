// Arbitrary bytes through the encoder and back: the first byte picks the
// level and the block size (the default or one of a few small ones, parsed
// on two threads), the rest is the input. The decoded bytes must equal the
// input, and level 9, the smallest stream of its kind, can be no larger than
// the level's (in small blocks, than that of levels 6 to 8 in the same blocks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int level = kMinEncodeLevel + data[0] % (kMaxEncodeLevel - kMinEncodeLevel + 1);
  const std::size_t kBlockSizes[] = {kEncodeBlockSize, 700, 5000, 16384};
  EncodeOptions options{2, kBlockSizes[data[0] / (kMaxEncodeLevel - kMinEncodeLevel + 1) % 4]};
  const unsigned char* const input = data + 1;
  const std::size_t length = size - 1;

  std::vector<unsigned char> resource;
  if (!EncodePayload(input, length, level, &resource, nullptr, options)) std::abort();
  std::vector<unsigned char> decoded;
  if (DecodePayloadToMemory(resource.data(), resource.size(), &decoded) != DecodeResult::Ok) std::abort();
  if (decoded.size() != length || !std::equal(decoded.begin(), decoded.end(), input)) std::abort();

  const bool comparable = options.block_size == kEncodeBlockSize || level >= 6;
  if (level != kMaxEncodeLevel && comparable) {
    std::vector<unsigned char> best;
    if (!EncodePayload(input, length, kMaxEncodeLevel, &best, nullptr, options)) std::abort();
    if (best.size() > resource.size()) std::abort();
  }
  return 0;
}
