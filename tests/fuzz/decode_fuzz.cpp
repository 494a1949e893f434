// The decoder on arbitrary bytes: no read or write out of bounds, and the
// same result, bytes and state as the plain one-token-at-a-time loop.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../unit/codec_decoder_reference.h"
#include "codec/decoder.h"
#include "codec/decoder_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that any read past it is caught.
  std::vector<unsigned char> resource(data, data + size);
  // Decoded sizes above 1 MiB only make the runs slower.
  if (resource.size() >= kPayloadHeaderSize && resource[kDecodedSizeOffset + 2] > 0x10) {
    resource[kDecodedSizeOffset + 2] &= 0x0F;
    resource[kDecodedSizeOffset + 3] = 0;
  }
  std::vector<unsigned char> out;
  const DecodeResult result = DecodePayloadToMemory(resource.data(), resource.size(), &out);

  static ReferenceDecoder reference;
  std::vector<unsigned char> expected;
  const DecodeResult expectedResult = reference.DecodeWhole(resource.data(), resource.size(), &expected);
  if (result != expectedResult || out != expected) std::abort();
  if (result == DecodeResult::Ok || result == DecodeResult::ChecksumMismatch) {
    if (Decoder.position != reference.position || Decoder.pending != reference.pending) std::abort();
    if (std::memcmp(Decoder.window, reference.window, kWindowArraySize) != 0) std::abort();
  }
  return 0;
}
