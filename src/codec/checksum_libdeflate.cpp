#include <libdeflate.h>

#include "codec/checksum.h"

// libdeflate chooses a carry-less multiply where the processor has one.
std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}
