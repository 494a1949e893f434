// The payload's CRC-32 by carry-less multiplication (PCLMULQDQ), folding 64
// bytes a step: for the builds whose CRC library has no such loop of its own
// (zlib's tables, in the installer), where the processor has the instruction.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the processor runs FoldCrc32 (PCLMULQDQ and SSE2).
bool CanFoldCrc32();

// UpdateCrc32(crc, data, size), computed by folding; only where CanFoldCrc32().
std::uint32_t FoldCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size);
