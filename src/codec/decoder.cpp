#include "codec/decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/little_endian.h"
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

// The one decode loop behind every entry point. Batches the writes: the
// unwritten bytes are always the array range [batch, end), written before a
// token that is not placed at `end` or that reaches past the window (its tail
// bytes are copied into the head, where the batch may lie) and before return.
// `crc`, when not null, is updated with every byte written.
template <class Sink>
DecodeResult DecodeCore(const unsigned char* stream, std::size_t length, Sink& sink,
                        std::uint32_t count, bool reset, std::size_t* consumed, uLong* crc) {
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
    if (crc != nullptr && size != 0) *crc = crc32(*crc, bytes, size);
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
      const bool room = length - offset >= kFastStreamRoom;
      if (room) {
        ParseTokenWithRoom(stream + offset, &token);
      } else {
        result = ParseToken(stream + offset, length - offset, &token);
        if (result != DecodeResult::Ok) break;
      }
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

// `statistics`, when given, receives where the token stream ended.
template <class Sink>
DecodeResult DecodeWholeResource(const unsigned char* resource, std::size_t length, Sink& sink,
                                 const DecodeProgress* progress, TokenStatistics* statistics = nullptr) {
  std::uint32_t total = 0;
  if (!ReadDecodedSize(resource, length, &total)) return DecodeResult::HeaderTooShort;
  const unsigned char* const stream = resource + kPayloadHeaderSize;
  const std::size_t streamLength = length - kPayloadHeaderSize;
  const bool tagged = IsTagged(resource);
  uLong crc = crc32(0L, Z_NULL, 0);

  std::uint32_t done = 0;
  std::size_t offset = 0;
  bool reset = true;
  do {
    const std::uint32_t step = progress != nullptr ? std::min(total - done, kProgressStep) : total - done;
    std::size_t used = 0;
    const DecodeResult result = DecodeCore(stream + offset, streamLength - offset, sink, step, reset,
                                           &used, tagged ? &crc : nullptr);
    offset += used;
    if (statistics != nullptr) {
      statistics->stream = result;
      statistics->consumed = offset;
      statistics->pending = Decoder.pending;
    }
    if (result != DecodeResult::Ok) return result;
    done += step;
    reset = false;
    if (progress != nullptr) progress->report(progress->context, done, total);
  } while (done < total);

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
  FileSink sink{file};
  return DecodeWholeResource(resource, length, sink, progress);
}

DecodeResult DecodePayloadToMemory(const unsigned char* resource, std::size_t length,
                                   std::vector<unsigned char>* output) {
  output->clear();
  std::uint32_t total = 0;
  if (ReadDecodedSize(resource, length, &total))
    output->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, length * kMaxExpansion)));
  MemorySink sink{output};
  return DecodeWholeResource(resource, length, sink, nullptr);
}

DecodeResult DecodePayloadWithStatistics(const unsigned char* resource, std::size_t length,
                                         std::vector<unsigned char>* output, TokenStatistics* statistics) {
  output->clear();
  CountingSink sink{{output}, statistics};
  return DecodeWholeResource(resource, length, sink, nullptr, statistics);
}

bool HasPayloadTag(const unsigned char* resource, std::size_t length) {
  return length >= kPayloadHeaderSize && IsTagged(resource);
}

bool ReadDecodedSize(const unsigned char* resource, std::size_t length, std::uint32_t* size) {
  if (length < kPayloadHeaderSize) return false;
  *size = ReadLittleEndian32(resource + kDecodedSizeOffset);
  return true;
}
