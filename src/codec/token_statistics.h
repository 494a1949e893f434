// What the tokens of a payload do to the window, counted token by token as
// the decoder places them (qxpack info prints it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/decoder.h"

struct TokenCountRange {
  unsigned long tokens = 0;
  unsigned long lowest = 0;
  unsigned long highest = 0;

  void Add(unsigned long value) {
    if (tokens == 0 || value < lowest) lowest = value;
    if (tokens == 0 || value > highest) highest = value;
    ++tokens;
  }
};

struct TokenStatistics {
  TokenCountRange kinds[4];   // by TokenKind
  TokenCountRange distances;  // back-references: (position - source) mod 16,384, 0 read as 16,384
  unsigned long zeroCount = 0;
  unsigned long highestIndex = 0;
  bool anyBytes = false;
  unsigned long intoTail = 0;    // tokens whose bytes reach index 16,384 or beyond
  unsigned long tailReads = 0;   // back-references whose source reaches the tail
  unsigned long staleReads = 0;  // ... that read tail bytes the token itself rewrites in the head
  std::size_t consumed = 0;      // stream bytes of the tokens read
  std::uint32_t pending = 0;     // bytes of the last token not taken
  DecodeResult stream = DecodeResult::Ok;  // how the token stream ended, the checksum aside
};

// DecodePayloadToMemory, counting every token it places into `statistics`.
DecodeResult DecodePayloadWithStatistics(const unsigned char* resource, std::size_t length,
                                         std::vector<unsigned char>* output, TokenStatistics* statistics);
