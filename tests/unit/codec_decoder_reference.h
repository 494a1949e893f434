// The decoder written as plainly as the format reads: one token at a time,
// back-references byte by byte, one write per token, no batching. Tests and
// the decode fuzzer hold the real decoder to it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/decoder.h"

// The window is 16384 bytes followed by a tail that repeats its first 256, so a token or a
// back-reference may run past the end without wrapping. State carries over between Decode calls
// unless `reset` is set.
struct ReferenceDecoder {
  unsigned char window[kWindowArraySize] = {};
  std::uint32_t position = 0;
  std::uint32_t pending = 0;

  // Keeps head and tail equal after a write of `count` bytes at `start`. Bytes below 256 go up to
  // the tail, and bytes from 16384 on go down to the head. A long run can need both: 16383 bytes
  // at 200 copy 56 up and 199 down.
  void UpdateTail(std::uint32_t start, std::uint32_t count) {
    if (count == 0) return;
    if (start < 256) {
      const std::uint32_t m = start + count < 256 ? count : 256 - start;
      for (std::uint32_t i = 0; i < m; ++i) window[16384 + start + i] = window[start + i];
    }
    if (start + count >= 16384) {
      const std::uint32_t k = start + count - 16384;
      for (std::uint32_t i = 0; i < k; ++i) window[i] = window[16384 + i];
    }
  }

  // Appends each token's written bytes to `out`; `*offset` ends after the last token read.
  DecodeResult Decode(const unsigned char* stream, std::size_t length, std::size_t* offset,
                      std::uint32_t count, bool reset, std::vector<unsigned char>* out) {
    if (reset) {
      std::memset(window, 0, sizeof window);
      position = 0;
      pending = 0;
    }
    while (count > 0) {
      if (pending == 0) {
        // Read through a copy, so a truncated or refused token leaves *offset at its first byte.
        std::size_t at = *offset;
        if (at >= length) return DecodeResult::Truncated;
        const unsigned b0 = stream[at++];
        const unsigned kind = b0 >> 6;
        const unsigned c6 = b0 & 0x3F;
        std::uint32_t n = 0;
        if (kind == TOKEN_LITERAL) {
          n = c6;
          if (length - at < n) return DecodeResult::Truncated;
          for (std::uint32_t i = 0; i < n; ++i) window[position + i] = stream[at + i];
          at += n;
        } else if (kind == TOKEN_SHORT_RUN) {
          if (length - at < 1) return DecodeResult::Truncated;
          n = c6;
          const unsigned char f = stream[at++];
          for (std::uint32_t i = 0; i < n; ++i) window[position + i] = f;
        } else {
          if (length - at < 2) return DecodeResult::Truncated;
          const unsigned b1 = stream[at++];
          const unsigned b2 = stream[at++];
          n = kind == TOKEN_LONG_RUN ? c6 * 256 + b1 : b2;
          // Just a long run can fail this: position is at most 16383, so a back-reference of 255
          // bytes ends by 16638.
          if (position + n > kWindowArraySize) return DecodeResult::RunTooLong;
          if (kind == TOKEN_LONG_RUN) {
            for (std::uint32_t i = 0; i < n; ++i) window[position + i] = static_cast<unsigned char>(b2);
          } else {
            const std::uint32_t source = c6 * 256 + b1;
            // Going upwards byte by byte is what makes an overlapping source repeat: "abc" at 0
            // copied for 6 bytes to 3 gives "abcabc".
            for (std::uint32_t i = 0; i < n; ++i) window[position + i] = window[source + i];
          }
        }
        UpdateTail(position, n);
        pending = n;
        *offset = at;
      }
      const std::uint32_t take = count < pending ? count : pending;
      out->insert(out->end(), window + position, window + position + take);
      // With 8 bytes pending at 16380, taking 5 leads to position 1; the other 3 are then read
      // from the head, where UpdateTail has put them.
      position = (position + take) & 0x3FFF;
      pending -= take;
      count -= take;
    }
    return DecodeResult::Ok;
  }

  DecodeResult DecodeWhole(const unsigned char* resource, std::size_t length, std::vector<unsigned char>* out) {
    out->clear();
    if (length < 32) return DecodeResult::HeaderTooShort;
    const std::uint32_t size = resource[12] | resource[13] << 8 | resource[14] << 16 |
                               static_cast<std::uint32_t>(resource[15]) << 24;
    std::size_t offset = 0;
    const DecodeResult result = Decode(resource + 32, length - 32, &offset, size, true, out);
    if (result != DecodeResult::Ok) return result;
    // Without the tag, bytes 8 to 11 are not taken as a checksum.
    if (std::memcmp(resource, kPayloadTag, 8) != 0) return DecodeResult::Ok;
    const std::uint32_t stored = resource[8] | resource[9] << 8 | resource[10] << 16 |
                                 static_cast<std::uint32_t>(resource[11]) << 24;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out->data(), static_cast<uInt>(out->size()));
    return crc == stored ? DecodeResult::Ok : DecodeResult::ChecksumMismatch;
  }
};
