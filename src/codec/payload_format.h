// The payload format: a 32-byte header, then a token stream.
#pragma once
#include <cstddef>
#include <cstdint>
constexpr std::size_t kPayloadHeaderSize = 32;
constexpr std::size_t kDecodedSizeOffset = 12;          // unsigned 32-bit little-endian
constexpr std::size_t kChecksumOffset = 8;              // CRC-32 of the decoded bytes, when tagged
constexpr std::size_t kWindowSize = 16384;              // the circular window
constexpr std::size_t kWindowTailSize = 256;            // copy of positions 0..255
constexpr std::size_t kWindowArraySize = kWindowSize + kWindowTailSize;  // 16,640
// The tag that qxpack writes at bytes 0..7; only with it is the checksum checked.
constexpr unsigned char kPayloadTag[8] = {'Q', 'X', 'P', 'K', 'C', 'R', 'C', '1'};
enum TokenKind : unsigned { TOKEN_BACKREF = 0, TOKEN_SHORT_RUN = 1, TOKEN_LONG_RUN = 2, TOKEN_LITERAL = 3 };
constexpr unsigned kMaxShortCount = 63;     // literal runs and short runs
constexpr unsigned kMaxLongRunCount = 16383;
constexpr unsigned kMaxBackrefCount = 255;
