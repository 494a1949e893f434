#include <zlib.h>

#include <algorithm>

#include "codec/checksum.h"
#include "codec/checksum_fold.h"

// zlib's tables take about a third of a decode's time; the fold, where the
// processor has it, a sixth of that.
std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  if (CanFoldCrc32()) return FoldCrc32(crc, data, size);
  uLong value = crc;
  while (size != 0) {
    const uInt take = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    value = crc32(value, data, take);
    data += take;
    size -= take;
  }
  return static_cast<std::uint32_t>(value);
}
