#include "codec/decoder.h"
#include "codec/decoder_internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/little_endian.h"
#include "codec/checksum.h"
#include "codec/processor_features.h"
#include "codec/token_statistics.h"
#include "platform/files.h"

DecoderState Decoder;

namespace {

constexpr std::uint32_t kPositionMask = kWindowSize - 1;
// A long run turns 3 stream bytes into at most 16,383 decoded bytes.
constexpr std::uint64_t kMaxExpansion = kMaxLongRunCount / 3 + 1;
// DecodeResource reports progress after every this many decoded bytes.
constexpr std::uint32_t kProgressStep = 1u << 20;
// Bytes past a token that block placement may write (and puts back).
constexpr std::uint32_t kBlockSpill = 16;
// Stream bytes that hold any token whole, plus the 16-byte blocks of the
// longest literal run: 1 + 63 rounded up to 64 + 1.
constexpr std::size_t kFastStreamRoom = 1 + 64;

bool IsTagged(const unsigned char* resource) {
  return std::memcmp(resource, kPayloadTag, sizeof kPayloadTag) == 0;
}

// A sink takes the decoded bytes, and sees each token as it is placed.
struct FileSink {
  PlatformFile* file;
  bool Write(const unsigned char* bytes, std::size_t size) {
    return size == 0 || FileWrite(file, bytes, size) == size;
  }
  void Token(const PayloadToken&, std::uint32_t) {}
};

// Takes the bytes and keeps none: the proof of a resource before it is written.
struct DiscardSink {
  bool Write(const unsigned char*, std::size_t) { return true; }
  void Token(const PayloadToken&, std::uint32_t) {}
};

// Compares the bytes with what they should be and keeps none; the decode
// goes on past a difference, to its own result.
struct CompareSink {
  const unsigned char* expected;
  std::size_t length;
  std::size_t* at;  // bytes compared equal so far
  bool* differs;
  bool Write(const unsigned char* bytes, std::size_t size) {
    if (*differs || size == 0) return true;
    if (size > length - *at || std::memcmp(bytes, expected + *at, size) != 0)
      *differs = true;
    else
      *at += size;
    return true;
  }
  void Token(const PayloadToken&, std::uint32_t) {}
};

struct MemorySink {
  std::vector<unsigned char>* output;
  bool Write(const unsigned char* bytes, std::size_t size) {
    output->insert(output->end(), bytes, bytes + size);
    return true;
  }
  void Token(const PayloadToken&, std::uint32_t) {}
};

struct CountingSink : MemorySink {
  TokenStatistics* statistics;
  void Token(const PayloadToken& token, std::uint32_t position) { RecordToken(token, position, statistics); }
};

// Copies `count` bytes, `piece` <= `count` <= 2 * `piece`, as two pieces
// read before either is written.
template <std::size_t piece>
[[gnu::always_inline]] inline void CopyPieces(unsigned char* destination, const unsigned char* source,
                                              std::size_t count) {
  unsigned char first[piece];
  unsigned char last[piece];
  std::memcpy(first, source, piece);
  std::memcpy(last, source + count - piece, piece);
  std::memcpy(destination, first, piece);
  std::memcpy(destination + count - piece, last, piece);
}

// Copies `count` bytes in blocks. Equal to the forward byte copy when the
// ranges do not overlap, and when the source starts 16 bytes or more before
// the destination: every block then reads only bytes that are already final.
[[gnu::always_inline]] inline void CopyBlocks(unsigned char* destination, const unsigned char* source,
                                              std::size_t count) {
  unsigned char block[16];
  if (count >= 16) {
    std::size_t done = 0;
    for (; done + 16 <= count; done += 16) {
      std::memcpy(block, source + done, 16);
      std::memcpy(destination + done, block, 16);
    }
    if (done < count) {
      std::memcpy(block, source + count - 16, 16);
      std::memcpy(destination + count - 16, block, 16);
    }
    return;
  }
  // Two pieces that may overlap each other cover 2 to 15 bytes.
  if (count >= 8) {
    CopyPieces<8>(destination, source, count);
  } else if (count >= 4) {
    CopyPieces<4>(destination, source, count);
  } else if (count >= 2) {
    CopyPieces<2>(destination, source, count);
  } else if (count == 1) {
    destination[0] = source[0];
  }
}

[[gnu::always_inline]] inline void CopyForwardInline(unsigned char* destination, const unsigned char* source,
                                                     std::size_t count) {
  if (source > destination) {
    // Each source byte is read before the copy reaches it: what memmove does.
    if (source - destination >= static_cast<std::ptrdiff_t>(count))
      CopyBlocks(destination, source, count);
    else
      std::memmove(destination, source, count);
    return;
  }
  const std::size_t distance = static_cast<std::size_t>(destination - source);
  if (distance >= 16 || distance >= count) {
    CopyBlocks(destination, source, count);
    return;
  }
  if (distance == 0) return;
  // The first bytes one by one; after them the output repeats with a period
  // that is a multiple of `distance` and at least 16, so blocks will do.
  const std::size_t head = count < 16 ? count : 16;
  for (std::size_t i = 0; i < head; ++i) destination[i] = source[i];
  if (count > 16) {
    const std::size_t period = distance * ((16 + distance - 1) / distance);
    CopyBlocks(destination + 16, destination + 16 - period, count - 16);
  }
}

// Reads the token at `offset` where `left` = length - offset bytes remain.
[[gnu::always_inline]] inline DecodeResult ParseToken(const unsigned char* bytes, std::size_t left,
                                                      PayloadToken* token) {
  if (left == 0) return DecodeResult::Truncated;
  const unsigned low = bytes[0] & 0x3Fu;
  token->kind = static_cast<TokenKind>(bytes[0] >> 6);
  token->source = 0;
  token->fill = 0;
  token->literal = bytes + 1;
  switch (token->kind) {
    case TOKEN_LITERAL:
      if (low > left - 1) return DecodeResult::Truncated;
      token->count = low;
      token->literal = bytes + 1;
      token->size = 1 + low;
      break;
    case TOKEN_SHORT_RUN:
      if (left < 2) return DecodeResult::Truncated;
      token->count = low;
      token->fill = bytes[1];
      token->size = 2;
      break;
    case TOKEN_LONG_RUN:
      if (left < 3) return DecodeResult::Truncated;
      token->count = low << 8 | bytes[1];
      token->fill = bytes[2];
      token->size = 3;
      break;
    case TOKEN_BACKREF:
      if (left < 3) return DecodeResult::Truncated;
      token->source = low << 8 | bytes[1];
      token->count = bytes[2];
      token->size = 3;
      break;
  }
  return DecodeResult::Ok;
}

[[gnu::always_inline]] inline void UpdateWindowTailInline(std::uint32_t start, std::uint32_t count) {
  assert(start + count <= kWindowArraySize);
  if (start < kWindowTailSize && count != 0) {
    const std::uint32_t copied = start + count < kWindowTailSize ? count : kWindowTailSize - start;
    std::memcpy(Decoder.window + kWindowSize + start, Decoder.window + start, copied);
  }
  if (start + count > kWindowSize) std::memcpy(Decoder.window, Decoder.window + kWindowSize, start + count - kWindowSize);
}

// Places a token that fits the array at `position`, tail included.
[[gnu::always_inline]] inline void PlaceToken(const PayloadToken& token, std::uint32_t position) {
  assert(position + token.count <= kWindowArraySize);
  unsigned char* const destination = Decoder.window + position;
  switch (token.kind) {
    case TOKEN_LITERAL:
      CopyBlocks(destination, token.literal, token.count);
      break;
    case TOKEN_SHORT_RUN:
    case TOKEN_LONG_RUN:
      std::memset(destination, token.fill, token.count);
      break;
    case TOKEN_BACKREF:
      CopyForwardInline(destination, Decoder.window + token.source, token.count);
      break;
  }
  UpdateWindowTailInline(position, token.count);
}

// Placement in whole 16-byte blocks, at least one, which may write up to 15
// bytes past the token: those are saved before and put back after, so the
// window ends as the exact placement leaves it. Needs position + count + 16
// <= 16,640, a token that is not a long run and, for a literal run, 64
// readable bytes after its first byte. Literal runs, short runs and
// back-references share one copy loop (a short run copies from a buffer of
// its fill byte), so the token's kind costs no branch that must be guessed.
// One block of spill, not more: putting it back costs more per token than
// the loop's branch saves.
[[gnu::always_inline]] inline void PlaceTokenInBlocks(const PayloadToken& token, std::uint32_t position) {
  assert(position + token.count + kBlockSpill <= kWindowArraySize);
  assert(token.kind != TOKEN_LONG_RUN);
  unsigned char* const destination = Decoder.window + position;
  const std::uint32_t distance = position - token.source;  // wraps when the source is ahead
  // A source less than 16 bytes behind that the copy catches up with. One
  // rare branch: the kind is tested without one of its own (`&`, not `&&`).
  const bool close = (token.kind == TOKEN_BACKREF) & (distance - 1 < 15) & (distance < token.count);
  if (close) {
    CopyForwardInline(destination, Decoder.window + token.source, token.count);
    UpdateWindowTailInline(position, token.count);
    return;
  }
  unsigned char fill[kMaxShortCount + 1];
  if (token.kind == TOKEN_SHORT_RUN) std::memset(fill, token.fill, sizeof fill);
  const unsigned char* const source = token.kind == TOKEN_LITERAL   ? token.literal
                                      : token.kind == TOKEN_BACKREF ? Decoder.window + token.source
                                                                    : fill;
  unsigned char* const spill = destination + token.count;
  unsigned char saved[kBlockSpill];
  std::memcpy(saved, spill, kBlockSpill);
  // Each block reads bytes that are final already: a source ahead is read
  // before the copy reaches it, and one behind is at least 16 bytes behind.
  // The first block unconditionally: no branch to guess for counts up to 16.
  unsigned char block[16];
  std::memcpy(block, source, 16);
  std::memcpy(destination, block, 16);
  for (std::uint32_t i = 16; i < token.count; i += 16) {
    std::memcpy(block, source + i, 16);
    std::memcpy(destination + i, block, 16);
  }
  std::memcpy(spill, saved, kBlockSpill);
  UpdateWindowTailInline(position, token.count);
}

// Reads a token without checking each byte: needs kFastStreamRoom bytes left.
[[gnu::always_inline]] inline void ParseTokenWithRoom(const unsigned char* bytes, PayloadToken* token) {
  // By kind: back-reference, short run, long run, literal run.
  static constexpr std::uint32_t kLowCount[4] = {0, 0x3F, 0, 0x3F};
  static constexpr std::uint32_t kThirdCount[4] = {0xFF, 0, 0, 0};
  static constexpr std::uint32_t kWideCount[4] = {0, 0, 0x3FFF, 0};
  const unsigned kind = bytes[0] >> 6;
  const unsigned low = bytes[0] & 0x3Fu;
  const unsigned second = bytes[1];
  const unsigned third = bytes[2];
  token->kind = static_cast<TokenKind>(kind);
  token->count = (low & kLowCount[kind]) | (third & kThirdCount[kind]) | ((low << 8 | second) & kWideCount[kind]);
  // The next token's offset waits for this: kept off table loads, and in
  // arithmetic rather than a branch on the kind, which no predictor guesses.
  // 3 for back-references and long runs, 2 for short runs, 1 + low for
  // literal runs (the wrap of low - 2 below 0 cancels in the sum).
  const std::size_t literal = kind == TOKEN_LITERAL;
  token->size = 3 - static_cast<std::size_t>(kind == TOKEN_SHORT_RUN) + literal * (low - std::size_t{2});
  token->source = low << 8 | second;
  token->fill = static_cast<unsigned char>(kind == TOKEN_LONG_RUN ? third : second);
  token->literal = bytes + 1;
}

// The token at `offset`: read without checking each byte where the stream
// holds kFastStreamRoom bytes more (`*room`), else byte by byte.
[[gnu::always_inline]] inline DecodeResult ReadNextToken(const unsigned char* stream, std::size_t length,
                                                         std::size_t offset, PayloadToken* token, bool* room) {
  *room = length - offset >= kFastStreamRoom;
  if (!*room) return ParseToken(stream + offset, length - offset, token);
  ParseTokenWithRoom(stream + offset, token);
  return DecodeResult::Ok;
}

// The window loop, behind DecodeToFile and DecodePayloadWithStatistics; whole resources take DecodeLinear below.
// Two loops, because DecodeToFile goes on from any window, position and pending and stops at any count, so it
// works in the window itself; DecodeLinear, from the reset state into one array, is 1.6 to 4 times as fast.
// Batches the writes: the unwritten bytes are always the array range [batch, end), written before a token that
// is not placed at `end` or that reaches past the window (its tail bytes are copied into the head, where the
// batch may lie) and before return. `crc`, when not null, is updated with every byte written.
template <class Sink>
DecodeResult DecodeCore(const unsigned char* stream, std::size_t length, Sink& sink,
                        std::uint32_t count, bool reset, std::size_t* consumed, std::uint32_t* crc) {
  if (reset) {
    std::memset(Decoder.window, 0, sizeof Decoder.window);
    Decoder.position = 0;
    Decoder.pending = 0;
  }
  std::uint32_t position = Decoder.position;
  std::uint32_t pending = Decoder.pending;
  std::uint32_t batch = position;
  std::uint32_t end = position;
  std::size_t offset = 0;
  DecodeResult result = DecodeResult::Ok;

  const auto flush = [&]() {
    const std::uint32_t size = end - batch;
    const unsigned char* const bytes = Decoder.window + batch;
    batch = end;
    if (crc != nullptr && size != 0) *crc = UpdateCrc32(*crc, bytes, size);
    return sink.Write(bytes, size);
  };

  while (count > 0) {
    // Whole tokens away from every edge: the stream holds kFastStreamRoom
    // more bytes, `count` takes any token but a long run whole, and the
    // token stays below the window's end, so the batch grows by whole tokens.
    if (pending == 0 && position == end) {
      while (length - offset >= kFastStreamRoom && count >= kMaxBackrefCount) {
        PayloadToken token;
        ParseTokenWithRoom(stream + offset, &token);
        if (token.kind == TOKEN_LONG_RUN || position + token.count >= kWindowSize) break;
        sink.Token(token, position);
        PlaceTokenInBlocks(token, position);
        offset += token.size;
        position += token.count;
        count -= token.count;
      }
      end = position;
    }
    if (count == 0) break;

    // Any other token, and the bytes of the last one that a call takes.
    if (pending == 0) {
      PayloadToken token;
      bool room;
      result = ReadNextToken(stream, length, offset, &token, &room);
      if (result != DecodeResult::Ok) break;
      if (token.count > kWindowArraySize - position) {
        result = DecodeResult::RunTooLong;
        break;
      }
      sink.Token(token, position);
      if (token.count == 0) {
        offset += token.size;
        continue;
      }
      if (position != end || position + token.count > kWindowSize) {
        if (!flush()) {
          result = DecodeResult::WriteFailed;
          break;
        }
        batch = end = position;
      }
      if (room && token.kind != TOKEN_LONG_RUN && position + token.count + kBlockSpill <= kWindowArraySize)
        PlaceTokenInBlocks(token, position);
      else
        PlaceToken(token, position);
      offset += token.size;
      pending = token.count;
    }
    const std::uint32_t take = std::min(count, pending);
    end += take;
    position = (position + take) & kPositionMask;
    pending -= take;
    count -= take;
  }

  if (!flush() && result == DecodeResult::Ok) result = DecodeResult::WriteFailed;
  Decoder.position = position;
  Decoder.pending = pending;
  if (consumed != nullptr) *consumed = offset;
  return result;
}

// ---------------------------------------------------------------------------
// Whole resources decode straight into a linear output: the decoded bytes
// lie in one array in their order, so that each token is one copy and the
// output is written and checksummed in long pieces. Window position p of the
// window decoder, after o bytes, holds the last byte decoded at an offset
// congruent to p (zero where none is), and a back-reference reads exactly
// what the window would: from `distance` bytes behind, where distance is
// (position - source) mod 16,384 (16,384 for 0), except that a source at or
// above the position whose count exceeds the distance reads, from byte
// `distance` of the copy on, the tail as it stood: 16,384 bytes further back.

// The fast loop hands its bytes on after about this many.
constexpr std::size_t kBatch = 64 * 1024;
// Output room that any token takes with its block spill.
constexpr std::size_t kTokenRoom = kMaxLongRunCount + 64;
// Decoded bytes that a back-reference can reach behind the next offset.
constexpr std::size_t kHistory = 2 * kWindowSize;

// The decoded bytes as one array: `data`[0] is decoded offset `first`, the
// next token goes at `data` + `size`, and `capacity` - `size` >= kTokenRoom
// before every token (Reserve). At least kHistory bytes, or all since offset
// 0, lie before the next offset.
struct LinearOutput {
  unsigned char* data;
  std::size_t size;
  std::size_t capacity;
  std::uint64_t first;
};

// Into the caller's vector, whole: no history is ever dropped.
constexpr std::size_t kFirstVectorSize = std::size_t{1} << 26;
struct VectorOutput {
  std::vector<unsigned char>* vector;
  std::uint32_t* crc;        // when not null, updated with the bytes while they are fresh in the cache
  std::size_t checked = 0;   // bytes of the vector in `crc`
  LinearOutput out;
  VectorOutput(std::vector<unsigned char>* v, std::uint32_t* checksum, std::size_t expected) : vector(v), crc(checksum) {
    // Large claims grow as the bytes come; a call with the same size fills nothing.
    vector->resize(std::min<std::size_t>(expected, kFirstVectorSize) + kTokenRoom);
    out = LinearOutput{vector->data(), 0, vector->size(), 0};
  }
  void Check(std::size_t end) {
    if (crc != nullptr) *crc = UpdateCrc32(*crc, out.data + checked, end - checked);
    checked = end;
  }
  bool Reserve() {
    if (out.size - checked >= kBatch) Check(out.size);
    if (out.capacity - out.size >= kTokenRoom) return true;
    vector->resize(out.size + out.size / 2 + kTokenRoom);
    out.data = vector->data();
    out.capacity = vector->size();
    return true;
  }
  // The first `end` bytes are the result; those decoded past it are pending.
  bool Finish(std::size_t end) {
    Check(end);
    vector->resize(end);
    return true;
  }
};

// Through a fixed buffer into a sink (a file), in pieces of about kFilePiece
// bytes, the last kHistory bytes kept in front for the next piece.
constexpr std::size_t kFilePiece = 256 * 1024;
unsigned char FileBuffer[kHistory + kFilePiece + kTokenRoom];

template <class Sink>
struct PieceOutput {
  Sink sink;
  std::uint32_t* crc;                // when not null, updated with every byte written
  const DecodeProgress* progress;
  std::uint32_t total;
  std::uint64_t next_report = kProgressStep;
  std::size_t written = 0;           // bytes of `out.data` already in the file
  LinearOutput out{FileBuffer, 0, sizeof FileBuffer, 0};

  bool Write(std::size_t end) {
    const unsigned char* const bytes = out.data + written;
    const std::size_t size = end - written;
    if (crc != nullptr && size != 0) *crc = UpdateCrc32(*crc, bytes, size);
    written = end;
    if (!sink.Write(bytes, size)) return false;
    if (progress != nullptr) {
      for (; next_report < total && next_report <= out.first + written; next_report += kProgressStep)
        progress->report(progress->context, next_report, total);
    }
    return true;
  }
  bool Reserve() {
    if (out.capacity - out.size >= kTokenRoom) return true;
    if (!Write(out.size)) return false;
    std::memmove(out.data, out.data + out.size - kHistory, kHistory);
    out.first += out.size - kHistory;
    out.size = written = kHistory;
    return true;
  }
  bool Finish(std::size_t end) {
    if (!Write(end)) return false;
    if (progress != nullptr) progress->report(progress->context, total, total);
    return true;
  }
};

// Back-references of the rare kinds, a byte at a time: a source that reaches
// before offset 0 (zeros) or into the stale tail.
void CopyWindowBytes(unsigned char* destination, std::uint64_t offset, std::uint32_t distance, bool wrapped,
                     std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint64_t back = distance + (wrapped && k >= distance ? kWindowSize : 0);
    destination[k] = offset + k >= back ? destination[static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(back)] : 0;
  }
}

// A back-reference that the block copy cannot take: a source that reaches
// before offset 0, into the stale tail, or less than 32 bytes behind with
// a count past it. Out of line: rare, and its byte loops would crowd the
// fast loop.
[[gnu::noinline]] void CopyRareBackref(unsigned char* destination, std::uint64_t offset, std::uint32_t distance,
                                       bool wrapped, std::uint32_t count) {
  if (wrapped && (count > distance || offset < distance))
    CopyWindowBytes(destination, offset, distance, wrapped, count);
  else
    CopyForwardInline(destination, destination - distance, count);
}

// Copies `count` bytes in 16-byte blocks, at least two, so up to 32 bytes
// take no branch. The first two are both read before either is written, so
// that neither read waits on a write: exact where the source ends before
// the destination or lies 32 or more bytes behind it; past 32 bytes, block
// by block.
[[gnu::always_inline]] inline void CopyTokenBlocks(unsigned char* destination, const unsigned char* source,
                                                   std::uint32_t count) {
#if defined(__SSE2__)
  // In registers by name: through two byte arrays clang spills the second.
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 16), second);
#else
  unsigned char first[16];
  unsigned char second[16];
  std::memcpy(first, source, 16);
  std::memcpy(second, source + 16, 16);
  std::memcpy(destination, first, 16);
  std::memcpy(destination + 16, second, 16);
#endif
  unsigned char block[16];
  for (std::uint32_t i = 32; i < count; i += 16) {
    std::memcpy(block, source + i, 16);
    std::memcpy(destination + i, block, 16);
  }
}

// Where the fast loop stands: the next stream byte and the next output byte,
// whose decoded offset is `offset`.
struct FastCursor {
  const unsigned char* in;
  unsigned char* destination;
  std::uint64_t offset;
};

// Decodes whole tokens while `in` < `inLimit` and `destination` < `end`,
// stopping before a long run; the caller keeps room past each token for its
// stream bytes (kFastStreamRoom) and its block spill. A branch on the kind
// rather than a choice by arithmetic (measured faster): guessed right, a
// back-reference or a short run moves `in` by a constant, so the next
// token's read waits for nothing. Only in the first lap (`kFirstLap`: every
// token starts below offset 16,384) can a source reach before offset 0.
template <bool kFirstLap>
[[gnu::always_inline]] inline void DecodeFastTokens(FastCursor& cursor, const unsigned char* inLimit,
                                                    const unsigned char* end) {
  const unsigned char* in = cursor.in;
  unsigned char* destination = cursor.destination;
  unsigned char* const start = destination;
  // The window position of `destination`, from its distance to `start`.
  const std::uint32_t startPosition = static_cast<std::uint32_t>(cursor.offset);
  while (in < inLimit && destination < end) {
    const unsigned head = in[0];
    const std::uint32_t low = head & 0x3Fu;
    if (head < 0x40) {
      const std::uint32_t count = in[2];
      const std::uint32_t position = (startPosition + static_cast<std::uint32_t>(destination - start)) & kPositionMask;
      const std::uint32_t source = low << 8 | in[1];
      // 16,384 for a source equal to the position; a wrapped source (at or
      // above the position) is exactly one whose distance exceeds it.
      const std::uint32_t distance = ((position - source - 1) & kPositionMask) + 1;
      const bool beforeStart = kFirstLap && cursor.offset + static_cast<std::uint64_t>(destination - start) < distance;
      if (count > distance || beforeStart) {
        const bool wrapped = distance > position;
        if (wrapped || distance < 32 || beforeStart) {
          CopyRareBackref(destination, cursor.offset + static_cast<std::uint64_t>(destination - start), distance,
                          wrapped, count);
          in += 3;
          destination += count;
          continue;
        }
      }
      CopyTokenBlocks(destination, destination - distance, count);
      in += 3;
      destination += count;
    } else if (head >= 0xC0) {
      CopyTokenBlocks(destination, in + 1, low);
      in += 1 + low;
      destination += low;
    } else if (head < 0x80) {
      std::memset(destination, in[1], kMaxShortCount + 1);
      in += 2;
      destination += low;
    } else {
      break;  // a long run: the careful path checks its count against the array
    }
  }
  cursor.offset += static_cast<std::uint64_t>(destination - start);
  cursor.in = in;
  cursor.destination = destination;
}

#if defined(__i386__) && !defined(__SSE2__)
// The 32-bit build runs on processors without SSE2 too, so its fast loop
// comes twice: as built, and compiled for SSE2 (16-byte moves for the block
// copies and runs, about 1.4 times as fast), which runs wherever the
// processor has it. The same steps, so the same bytes.
[[gnu::noinline, gnu::target("sse2")]] void DecodeFastTokensSse2(FastCursor& cursor, const unsigned char* inLimit,
                                                                 const unsigned char* end, bool firstLap) {
  if (firstLap)
    DecodeFastTokens<true>(cursor, inLimit, end);
  else
    DecodeFastTokens<false>(cursor, inLimit, end);
}

// Set once at the program's start, from the processor; nothing changes it.
const bool HasSse2 = ProcessorHas(0, bit_SSE2);
#endif

template <bool kFirstLap>
[[gnu::always_inline]] inline void RunFastTokens(FastCursor& cursor, const unsigned char* inLimit,
                                                 const unsigned char* end) {
#if defined(__i386__) && !defined(__SSE2__)
  if (HasSse2) {
    DecodeFastTokensSse2(cursor, inLimit, end, kFirstLap);
    return;
  }
#endif
  DecodeFastTokens<kFirstLap>(cursor, inLimit, end);
}

// Puts the window decoder's state after `end` decoded bytes of `out`, of which
// `written` were written, into Decoder.
void SetDecoderState(const LinearOutput& out, std::uint64_t end, std::uint64_t written) {
  std::memset(Decoder.window, 0, sizeof Decoder.window);
  const std::uint64_t kept = std::min<std::uint64_t>(end, kWindowSize);
  const unsigned char* const last = out.data + (end - out.first - kept);
  const std::uint32_t start = static_cast<std::uint32_t>((end - kept) & kPositionMask);
  const std::uint32_t before_wrap = std::min<std::uint32_t>(static_cast<std::uint32_t>(kept), kWindowSize - start);
  std::memcpy(Decoder.window + start, last, before_wrap);
  std::memcpy(Decoder.window, last + before_wrap, static_cast<std::size_t>(kept - before_wrap));
  std::memcpy(Decoder.window + kWindowSize, Decoder.window, kWindowTailSize);
  Decoder.position = static_cast<std::uint32_t>(written & kPositionMask);
  Decoder.pending = static_cast<std::uint32_t>(end - written);
}

// Decodes `total` bytes of a stream from the reset state into `output`; the
// same result and bytes as DecodeCore with reset set and `count` = `total`.
template <class Output>
DecodeResult DecodeLinear(const unsigned char* stream, std::size_t length, Output& output, std::uint32_t total) {
  LinearOutput& out = output.out;
  std::uint64_t offset = 0;  // decoded bytes before the next token
  std::size_t read = 0;
  DecodeResult result = DecodeResult::Ok;
  while (offset < total) {
    if (!output.Reserve()) return DecodeResult::WriteFailed;
    // Tokens with room on both sides: kFastStreamRoom stream bytes and
    // kTokenRoom output bytes, checked once per token against limits set
    // here; the limit on `offset` keeps every token short of `total`, so the
    // loop needs no test of its own for the end.
    unsigned char* const destination = out.data + out.size;
    unsigned char* const limit = out.data + std::min(out.capacity - kTokenRoom, out.size + kBatch);
    // Short of `total` by a back-reference's longest count.
    const std::uint64_t last = total > kMaxBackrefCount ? total - kMaxBackrefCount : 0;
    unsigned char* const end = offset < last ? std::min(limit, destination + (last - offset)) : destination;
    const unsigned char* const inLimit = length >= kFastStreamRoom ? stream + (length - kFastStreamRoom) : stream;
    FastCursor cursor{stream + read, destination, offset};
    if (offset < kWindowSize) {
      // Up to the token that crosses offset 16,384.
      const unsigned char* const lapEnd = destination + std::min<std::uint64_t>(end - destination, kWindowSize - offset);
      RunFastTokens<true>(cursor, inLimit, lapEnd);
    }
    if (cursor.offset >= kWindowSize) RunFastTokens<false>(cursor, inLimit, end);
    const unsigned char* const in = cursor.in;
    offset = cursor.offset;
    read = static_cast<std::size_t>(in - stream);
    out.size = static_cast<std::size_t>(cursor.destination - out.data);
    if (offset >= total) break;
    if (!output.Reserve()) return DecodeResult::WriteFailed;
    unsigned char* const next = out.data + out.size;

    // Any token, each byte of the stream checked.
    PayloadToken token;
    bool room;
    result = ReadNextToken(stream, length, read, &token, &room);
    if (result != DecodeResult::Ok) break;
    const std::uint32_t position = static_cast<std::uint32_t>(offset & kPositionMask);
    if (token.count > kWindowArraySize - position) {
      result = DecodeResult::RunTooLong;
      break;
    }
    const std::uint32_t count = token.count;
    if (token.kind == TOKEN_LITERAL) {
      std::memcpy(next, token.literal, count);
    } else if (token.kind != TOKEN_BACKREF) {
      std::memset(next, token.fill, count);
    } else {
      const bool wrapped = token.source >= position;
      const std::uint32_t distance = ((position - token.source - 1) & kPositionMask) + 1;
      if (wrapped && (count > distance || offset < distance))
        CopyWindowBytes(next, offset, distance, wrapped, count);
      else
        CopyForwardInline(next, next - distance, count);
    }
    read += token.size;
    out.size += count;
    offset += count;
  }
  SetDecoderState(out, offset, std::min<std::uint64_t>(offset, total));
  if (result != DecodeResult::Ok) {
    output.Finish(out.size);  // the tokens before the failing one; its kind stands
    return result;
  }
  return output.Finish(out.size - static_cast<std::size_t>(offset - total)) ? DecodeResult::Ok
                                                                            : DecodeResult::WriteFailed;
}

// The checksum of a tagged resource whose `total` bytes are decoded.
DecodeResult CheckDecoded(const unsigned char* resource, std::uint32_t crc) {
  return crc == ReadLittleEndian32(resource + kChecksumOffset) ? DecodeResult::Ok : DecodeResult::ChecksumMismatch;
}

// A whole resource through the piece buffer into `sink`, its CRC-32 checked
// when it is tagged.
template <class Sink>
DecodeResult DecodeInPieces(const unsigned char* resource, std::size_t length, Sink sink,
                            const DecodeProgress* progress) {
  std::uint32_t total = 0;
  if (!ReadDecodedSize(resource, length, &total)) return DecodeResult::HeaderTooShort;
  const bool tagged = IsTagged(resource);
  std::uint32_t crc = 0;
  PieceOutput<Sink> output{sink, tagged ? &crc : nullptr, progress, total};
  const DecodeResult result = DecodeLinear(resource + kPayloadHeaderSize, length - kPayloadHeaderSize, output, total);
  if (result != DecodeResult::Ok || !tagged) return result;
  return CheckDecoded(resource, crc);
}

// Token by token through the window, for a sink that sees each token;
// `statistics` receives where the token stream ended.
template <class Sink>
DecodeResult DecodeWholeResource(const unsigned char* resource, std::size_t length, Sink& sink,
                                 TokenStatistics* statistics) {
  std::uint32_t total = 0;
  if (!ReadDecodedSize(resource, length, &total)) return DecodeResult::HeaderTooShort;
  const unsigned char* const stream = resource + kPayloadHeaderSize;
  const std::size_t streamLength = length - kPayloadHeaderSize;
  const bool tagged = IsTagged(resource);
  std::uint32_t crc = 0;
  std::size_t consumed = 0;
  const DecodeResult result = DecodeCore(stream, streamLength, sink, total, true, &consumed, tagged ? &crc : nullptr);
  statistics->stream = result;
  statistics->consumed = consumed;
  statistics->pending = Decoder.pending;
  if (result != DecodeResult::Ok) return result;
  if (tagged && crc != ReadLittleEndian32(resource + kChecksumOffset)) return DecodeResult::ChecksumMismatch;
  return DecodeResult::Ok;
}

}  // namespace

const char* DecodeResultName(DecodeResult result) {
  switch (result) {
    case DecodeResult::Ok: return "Ok";
    case DecodeResult::HeaderTooShort: return "HeaderTooShort";
    case DecodeResult::Truncated: return "Truncated";
    case DecodeResult::RunTooLong: return "RunTooLong";
    case DecodeResult::WriteFailed: return "WriteFailed";
    case DecodeResult::ChecksumMismatch: return "ChecksumMismatch";
  }
  return "Unknown";
}

DecodeResult ReadToken(const unsigned char* stream, std::size_t length, std::size_t offset,
                       PayloadToken* token) {
  *token = PayloadToken{};
  if (offset >= length) return DecodeResult::Truncated;
  return ParseToken(stream + offset, length - offset, token);
}

DecodeResult DecodeToken(const unsigned char* stream, std::size_t length, std::size_t* offset) {
  PayloadToken token;
  const DecodeResult result = ReadToken(stream, length, *offset, &token);
  if (result != DecodeResult::Ok) return result;
  if (token.count > kWindowArraySize - Decoder.position) return DecodeResult::RunTooLong;
  PlaceToken(token, Decoder.position);
  Decoder.pending = token.count;
  *offset += token.size;
  return DecodeResult::Ok;
}

void UpdateWindowTail(std::uint32_t start, std::uint32_t count) { UpdateWindowTailInline(start, count); }

void CopyForward(unsigned char* destination, const unsigned char* source, std::size_t count) {
  CopyForwardInline(destination, source, count);
}

DecodeResult DecodeToFile(const unsigned char* stream, std::size_t length, PlatformFile* file,
                          std::uint32_t count, bool reset, std::size_t* consumed) {
  FileSink sink{file};
  return DecodeCore(stream, length, sink, count, reset, consumed, nullptr);
}

DecodeResult DecodeResource(const unsigned char* resource, std::size_t length, PlatformFile* file,
                            const DecodeProgress* progress) {
  return DecodeInPieces(resource, length, FileSink{file}, progress);
}

DecodeResult VerifyPayloadResource(const unsigned char* resource, std::size_t length) {
  return DecodeInPieces(resource, length, DiscardSink{}, nullptr);
}

DecodeResult ComparePayloadResource(const unsigned char* resource, std::size_t length,
                                    const unsigned char* expected, std::size_t expectedLength, bool* same) {
  std::size_t at = 0;
  bool differs = false;
  const DecodeResult result = DecodeInPieces(resource, length, CompareSink{expected, expectedLength, &at, &differs},
                                             nullptr);
  *same = !differs && at == expectedLength;
  return result;
}

DecodeResult DecodePayloadToMemory(const unsigned char* resource, std::size_t length,
                                   std::vector<unsigned char>* output) {
  std::uint32_t total = 0;
  if (!ReadDecodedSize(resource, length, &total)) {
    output->clear();
    return DecodeResult::HeaderTooShort;
  }
  const std::uint64_t expected = std::min<std::uint64_t>(total, std::uint64_t{length} * kMaxExpansion);
  const bool tagged = IsTagged(resource);
  std::uint32_t crc = 0;
  VectorOutput vector(output, tagged ? &crc : nullptr, static_cast<std::size_t>(expected));
  const DecodeResult result = DecodeLinear(resource + kPayloadHeaderSize, length - kPayloadHeaderSize, vector, total);
  if (result != DecodeResult::Ok || !tagged) return result;
  return CheckDecoded(resource, crc);
}

DecodeResult DecodePayloadWithStatistics(const unsigned char* resource, std::size_t length,
                                         std::vector<unsigned char>* output, TokenStatistics* statistics) {
  output->clear();
  CountingSink sink{{output}, statistics};
  return DecodeWholeResource(resource, length, sink, statistics);
}

bool HasPayloadTag(const unsigned char* resource, std::size_t length) {
  return length >= kPayloadHeaderSize && IsTagged(resource);
}

bool ReadDecodedSize(const unsigned char* resource, std::size_t length, std::uint32_t* size) {
  if (length < kPayloadHeaderSize) return false;
  *size = ReadLittleEndian32(resource + kDecodedSizeOffset);
  return true;
}
