// What the processor offers beyond what the build may assume: the codec's
// faster loops run where it has what they were compiled for.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>

// True when CPUID leaf 1 sets every bit of `ecxBits` in ECX and of
// `edxBits` in EDX (bit_SSE2, bit_PCLMUL, ... from <cpuid.h>).
inline bool ProcessorHas(unsigned ecxBits, unsigned edxBits) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & ecxBits) == ecxBits && (edx & edxBits) == edxBits;
}
#endif
