/*
 * Adds one placed token to the running statistics. A token of zero count enters only its kind's
 * range and zeroCount, because it touches no window index.
 */
#include "codec/token_statistics.h"

#include "codec/decoder_internal.h"

void RecordToken(const PayloadToken& token, std::uint32_t position, TokenStatistics* statistics) {
  statistics->kinds[token.kind].Add(token.count);
  if (token.count == 0) {
    ++statistics->zeroCount;
    return;
  }
  const unsigned long last = position + token.count - 1;
  if (!statistics->anyBytes || last > statistics->highestIndex) statistics->highestIndex = last;
  statistics->anyBytes = true;
  if (last >= kWindowSize) ++statistics->intoTail;
  if (token.kind != TOKEN_BACKREF) return;
  // The mask takes the difference modulo 16,384: position 5 and source 16,380 give distance 9.
  // Equal values would give 0 and stand for a whole window.
  const std::uint32_t distance = position == token.source ? kWindowSize : (position - token.source) & (kWindowSize - 1);
  statistics->distances.Add(distance);
  if (token.source + token.count - 1 >= kWindowSize) ++statistics->tailReads;
  if (token.source > position && token.count > distance) ++statistics->staleReads;
}
