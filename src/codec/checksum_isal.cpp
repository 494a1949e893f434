#include <isa-l/crc.h>

#include "codec/checksum.h"

// ISA-L picks its widest carry-less multiply (up to AVX-512) at run time.
std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  return crc32_gzip_refl(crc, data, size);
}
