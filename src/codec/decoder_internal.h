// The decoder's state and its steps, for the codec's own files and its tests;
// callers use codec/decoder.h. The promises of decoder.h hold for every
// function here: no read outside the given bytes, no write outside the
// window array. After a failed decode the state holds the window after the
// tokens before the failing one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/decoder.h"
#include "codec/payload_format.h"

struct TokenStatistics;

struct DecoderState {
  // Positions 0..16,383 are the circular window; 16,384..16,639, the tail,
  // hold a copy of positions 0..255. The tail lets every token, every
  // back-reference source and every write be one contiguous range.
  unsigned char window[kWindowArraySize];
  std::uint32_t position;  // where the next token goes and the next write starts
  std::uint32_t pending;   // bytes of the last token not yet written
};

// The one decoder of the process; all zero at start, reset for every resource.
extern DecoderState Decoder;

// One token as it stands in the stream, before it is placed.
struct PayloadToken {
  TokenKind kind;
  std::uint32_t count;
  std::uint32_t source;                // back-references: an array index, 0..16,383
  unsigned char fill;                  // runs
  const unsigned char* literal;        // literal runs: `count` bytes in the stream
  std::size_t size;                    // bytes the token takes in the stream
};

// Reads the token at `offset` of the `length` stream bytes without placing it.
// Truncated when the token does not fit in what is left.
DecodeResult ReadToken(const unsigned char* stream, std::size_t length, std::size_t offset,
                       PayloadToken* token);

// Decodes the token at `*offset` into the window at `position`, brings the
// tail up to date, sets `pending` to its count and advances `*offset` past it;
// `position` is not changed. Truncated or RunTooLong leave the window, the
// state and `*offset` untouched.
DecodeResult DecodeToken(const unsigned char* stream, std::size_t length, std::size_t* offset);

// Restores the tail invariant after `count` bytes were placed at array
// indices `start`..`start` + `count` - 1 (`start` + `count` <= 16,640).
void UpdateWindowTail(std::uint32_t start, std::uint32_t count);

// The result of copying `count` bytes one at a time in increasing order, byte
// i read only after bytes 0..i-1 are written; both ranges inside one array.
void CopyForward(unsigned char* destination, const unsigned char* source, std::size_t count);

// Counts `token`, placed at window index `position`.
void RecordToken(const PayloadToken& token, std::uint32_t position, TokenStatistics* statistics);
