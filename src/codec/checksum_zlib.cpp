/*
 * Chains zlib's crc32 over pieces of at most 1 GiB.
 */
#include <zlib.h>

#include <algorithm>

#include "codec/checksum.h"

std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  uLong value = crc;
  while (size != 0) {
    // uInt can be narrower than size_t; casting a larger size would lose its high bits.
    const uInt take = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    value = crc32(value, data, take);
    data += take;
    size -= take;
  }
  return static_cast<std::uint32_t>(value);
}
