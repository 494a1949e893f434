// The payload's CRC-32: zlib's crc32 (reflected polynomial 0xEDB88320), from
// the fastest maintained library that the build has.
#pragma once

#include <cstddef>
#include <cstdint>

// `crc` after the bytes before `data` (0 before the first); returns it after them.
std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size);
