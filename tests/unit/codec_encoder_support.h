// Inputs and stream checks shared by the encoder tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/decoder_internal.h"
#include "codec/encoder.h"

using Bytes = std::vector<unsigned char>;

// A file that a Debian package puts on the machine; empty when it is absent.
inline Bytes ReadMachineFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deterministic bytes that no match or run shortens (xorshift).
inline Bytes NoiseBytes(std::size_t size, std::uint32_t seed) {
  Bytes out(size);
  std::uint32_t x = seed | 1;
  for (auto& byte : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<unsigned char>(x >> 24);
  }
  return out;
}

inline void Append(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }

// Repeats `pattern` until `size` bytes.
inline Bytes Periodic(const std::string& pattern, std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(pattern[i % pattern.size()]);
  return out;
}

// Levels 6 to 9 parse the whole input as one block, on one thread.
constexpr EncodeOptions kOneStream{1, 0};

inline Bytes Encode(const Bytes& input, int level, const EncodeOptions& options = EncodeOptions{}) {
  Bytes resource;
  EXPECT_TRUE(EncodePayload(input.data(), input.size(), level, &resource, nullptr, options)) << "level " << level;
  return resource;
}

// What the stream of a resource is made of, read token by token.
struct StreamShape {
  bool consumed_exactly = false;  // the last token ends at the decoded size and on the last byte
  std::size_t zero_counts = 0;
  std::size_t stale_tail_reads = 0;  // back-references whose source wraps and outruns its distance
  std::size_t long_runs_past_array = 0;
};

inline StreamShape ReadStreamShape(const Bytes& resource) {
  StreamShape shape;
  std::uint32_t size = 0;
  if (!ReadDecodedSize(resource.data(), resource.size(), &size)) return shape;
  const unsigned char* const stream = resource.data() + kPayloadHeaderSize;
  const std::size_t length = resource.size() - kPayloadHeaderSize;
  std::size_t offset = 0;
  std::uint64_t decoded = 0;
  while (decoded < size) {
    PayloadToken token;
    if (ReadToken(stream, length, offset, &token) != DecodeResult::Ok) return shape;
    const std::uint32_t position = static_cast<std::uint32_t>(decoded % kWindowSize);
    if (token.count == 0) ++shape.zero_counts;
    if (token.kind == TOKEN_LONG_RUN && position + token.count > kWindowArraySize) ++shape.long_runs_past_array;
    if (token.kind == TOKEN_BACKREF && token.source > position &&
        token.count > position + kWindowSize - token.source) {
      ++shape.stale_tail_reads;
    }
    decoded += token.count;
    offset += token.size;
  }
  shape.consumed_exactly = decoded == size && offset == length;
  return shape;
}

// Checks the header, the stream's shape and the decoded bytes of `resource`
// (made at `level`) and returns its size.
inline std::size_t ExpectRoundTripOf(const Bytes& input, const Bytes& resource, int level) {
  EXPECT_GE(resource.size(), kPayloadHeaderSize);
  if (resource.size() < kPayloadHeaderSize) return 0;
  const StreamShape shape = ReadStreamShape(resource);
  EXPECT_TRUE(shape.consumed_exactly) << "level " << level;
  EXPECT_EQ(shape.zero_counts, 0u) << "level " << level;
  EXPECT_EQ(shape.stale_tail_reads, 0u) << "level " << level;
  EXPECT_EQ(shape.long_runs_past_array, 0u) << "level " << level;
  Bytes decoded;
  EXPECT_EQ(DecodePayloadToMemory(resource.data(), resource.size(), &decoded), DecodeResult::Ok) << "level " << level;
  EXPECT_TRUE(decoded == input) << "level " << level << ": decoded " << decoded.size() << " of " << input.size()
                                << " bytes, or different bytes";
  return resource.size();
}

// Encodes at `level`, checks the header, the stream's shape and the decoded
// bytes, and returns the resource's size.
inline std::size_t ExpectRoundTrip(const Bytes& input, int level, const EncodeOptions& options = EncodeOptions{}) {
  return ExpectRoundTripOf(input, Encode(input, level, options), level);
}
