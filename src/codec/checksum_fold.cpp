#include "codec/checksum_fold.h"

#include <zlib.h>

#include "codec/processor_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

namespace {

#if defined(__i386__) || defined(__x86_64__)

// x^n mod P for the bit-reflected polynomial 0xEDB88320, each shifted for the
// reflected product: the four-lane fold over 64 bytes (k1, k2), one lane over
// 16 (k3, k4), 64 to 32 bits (k5), and the Barrett reduction (P and mu).
alignas(16) const std::uint64_t kFold64[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) const std::uint64_t kFold16[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) const std::uint64_t kFold32[2] = {0x0163cd6124, 0};
alignas(16) const std::uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};

[[gnu::target("sse2")]] inline __m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// `lane` carried over the fold's distance (each half times its constant in
// `k`), plus the next 16 bytes.
[[gnu::target("pclmul,sse2")]] inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// The register form of the CRC (not inverted) after `size` bytes, `size` a
// multiple of 16 and at least 64.
[[gnu::target("pclmul,sse2")]] std::uint32_t FoldBlocks(std::uint32_t crc, const unsigned char* data,
                                                        std::size_t size) {
  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(data + 16);
  __m128i x3 = Load(data + 32);
  __m128i x4 = Load(data + 48);
  data += 64;
  size -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold64));
  for (; size >= 64; data += 64, size -= 64) {
    x1 = Fold(x1, k, Load(data));
    x2 = Fold(x2, k, Load(data + 16));
    x3 = Fold(x3, k, Load(data + 32));
    x4 = Fold(x4, k, Load(data + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold16));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  for (; size >= 16; data += 16, size -= 16) x1 = Fold(x1, k, Load(data));

  // 128 bits to 64, then to 32 by Barrett reduction.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold32));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

// Set once at the program's start, from the processor; nothing changes it.
const bool Folds = ProcessorHas(bit_PCLMUL, bit_SSE2);

#endif

// zlib's CRC-32 of at most 1 GiB.
std::uint32_t TableCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

}  // namespace

#if defined(__i386__) || defined(__x86_64__)

bool CanFoldCrc32() { return Folds; }

std::uint32_t FoldCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  if (size >= 64) {
    const std::size_t blocks = size & ~std::size_t{15};
    crc = ~FoldBlocks(~crc, data, blocks);
    data += blocks;
    size -= blocks;
  }
  return TableCrc32(crc, data, size);
}

#else

bool CanFoldCrc32() { return false; }

// Never called where CanFoldCrc32() is false; the tables' result all the same.
std::uint32_t FoldCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (; size > kPiece; data += kPiece, size -= kPiece) crc = TableCrc32(crc, data, kPiece);
  return TableCrc32(crc, data, size);
}

#endif
