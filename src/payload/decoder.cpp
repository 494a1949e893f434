/*
 * Expands a token stream through a circular window and hands the bytes to a file or a vector.
 * ReadToken parses a token without touching the window, PlaceToken writes its bytes there, and
 * DecodeCore passes finished window ranges to a sink. DecodeWholeResource adds the header's size,
 * the checksum and progress steps. The window, position and pending count live in the one global
 * Decoder, so a stream can be continued over several calls, but two decodes must not be
 * interleaved.
 */
#include "payload/decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/files.h"

// Between calls, position is the window index of the next byte to hand out, and pending counts the
// bytes from there on that are placed but not yet taken.
DecoderState Decoder;

namespace {

// The mask works as a modulo because the window size is a power of two: 16,400 becomes 16.
constexpr std::uint32_t kPositionMask = kWindowSize - 1;
// A long run turns 3 stream bytes into at most 16,383 decoded bytes.
constexpr std::uint64_t kMaxExpansion = kMaxLongRunCount / 3 + 1;
// DecodeResource reports progress after every this many decoded bytes.
constexpr std::uint32_t kProgressStep = 1u << 20;

std::uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool IsTagged(const unsigned char* resource) {
  return std::memcmp(resource, kPayloadTag, sizeof kPayloadTag) == 0;
}

// An empty write succeeds without a file call, which DecodeCore needs because its last flush may
// have nothing left. A short write counts as failure.
struct FileSink {
  PlatformFile* file;
  bool Write(const unsigned char* bytes, std::size_t size) {
    return size == 0 || FileWrite(file, bytes, size) == size;
  }
};

struct MemorySink {
  std::vector<unsigned char>* output;
  bool Write(const unsigned char* bytes, std::size_t size) {
    output->insert(output->end(), bytes, bytes + size);
    return true;
  }
};

// Places a token that fits the array at `position`, tail included.
inline void PlaceToken(const PayloadToken& token, std::uint32_t position) {
  assert(position + token.count <= kWindowArraySize);
  unsigned char* const destination = Decoder.window + position;
  switch (token.kind) {
    case TOKEN_LITERAL:
      if (token.count != 0) std::memcpy(destination, token.literal, token.count);
      break;
    case TOKEN_SHORT_RUN:
    case TOKEN_LONG_RUN:
      std::memset(destination, token.fill, token.count);
      break;
    case TOKEN_BACKREF:
      // The highest source, 16,383, with the highest count, 255, ends at index 16,637, still
      // inside the array of 16,640.
      CopyForward(destination, Decoder.window + token.source, token.count);
      break;
  }
  // Needed after every kind of token: later back-references may read either copy of the first 256
  // bytes, so head and tail must agree.
  UpdateWindowTail(position, token.count);
}

// The one decode loop behind every entry point. Batches the writes: the
// unwritten bytes are always the array range [batch, end), written before a
// token that is not placed at `end` or that reaches past the window (its tail
// bytes are copied into the head, where the batch may lie) and before return.
// `crc`, when not null, is updated with every byte written.
template <class Sink>
DecodeResult DecodeCore(const unsigned char* stream, std::size_t length, Sink& sink,
                        std::uint32_t count, bool reset, std::size_t* consumed, uLong* crc) {
  // Zeroing the window also supplies the zero history that back-references ahead of the first
  // output may read.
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
    // The batch is emptied before the write, so after a failure the final flush does not send the
    // same bytes again.
    batch = end;
    if (crc != nullptr && size != 0) *crc = crc32(*crc, bytes, size);
    return sink.Write(bytes, size);
  };

  while (count > 0) {
    // Bytes left over from an earlier call are handed out before another token is read. If that
    // call stopped beyond index 16,384, position has wrapped and the rest comes from the copy in
    // the head.
    if (pending == 0) {
      PayloadToken token;
      result = ReadToken(stream, length, offset, &token);
      if (result != DecodeResult::Ok) break;
      // Position is at most 16,383, so the subtraction cannot wrap. A token may run into the tail
      // but not past it: at position 16,000 the limit is 640 bytes.
      if (token.count > kWindowArraySize - position) {
        result = DecodeResult::RunTooLong;
        break;
      }
      // Such a token uses stream bytes but yields no output, so count stays as it is.
      if (token.count == 0) {
        offset += token.size;
        continue;
      }
      // A token of 20 bytes at 16,380 fills indices up to 16,399 and copies 16 of them to the
      // head, over bytes the batch may still hold. Afterwards position is 16 but end is 16,400, so
      // the next token starts a new batch.
      if (position != end || position + token.count > kWindowSize) {
        if (!flush()) {
          result = DecodeResult::WriteFailed;
          break;
        }
        batch = end = position;
      }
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

  // Bytes decoded before a stream error are still written, and that error is kept even if this
  // write fails as well.
  if (!flush() && result == DecodeResult::Ok) result = DecodeResult::WriteFailed;
  Decoder.position = position;
  Decoder.pending = pending;
  // Counts whole tokens: one that count cuts short is included, with its remaining bytes in
  // Decoder.pending.
  if (consumed != nullptr) *consumed = offset;
  return result;
}

// Without progress the payload is decoded in one step. With it, 2,621,440 bytes take two steps of
// 1,048,576 and one of 524,288, and only the first resets the decoder.
template <class Sink>
DecodeResult DecodeWholeResource(const unsigned char* resource, std::size_t length, Sink& sink,
                                 const DecodeProgress* progress) {
  std::uint32_t total = 0;
  if (!ReadDecodedSize(resource, length, &total)) return DecodeResult::HeaderTooShort;
  const unsigned char* const stream = resource + kPayloadHeaderSize;
  const std::size_t streamLength = length - kPayloadHeaderSize;
  const bool tagged = IsTagged(resource);
  uLong crc = crc32(0L, Z_NULL, 0);

  std::uint32_t done = 0;
  std::size_t offset = 0;
  bool reset = true;
  // The body runs once even for a decoded size of 0, so the decoder is reset and progress reported
  // then too.
  do {
    const std::uint32_t step = progress != nullptr ? std::min(total - done, kProgressStep) : total - done;
    std::size_t used = 0;
    const DecodeResult result = DecodeCore(stream + offset, streamLength - offset, sink, step, reset,
                                           &used, tagged ? &crc : nullptr);
    if (result != DecodeResult::Ok) return result;
    offset += used;
    done += step;
    reset = false;
    if (progress != nullptr) progress->report(progress->context, done, total);
  } while (done < total);

  // By now all the bytes have gone to the sink, so a caller must discard its output on a mismatch.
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

// Checks that the whole token lies in the stream before reading past its first byte. A literal is
// not copied: token->literal points into the stream, which must outlive the token.
DecodeResult ReadToken(const unsigned char* stream, std::size_t length, std::size_t offset,
                       PayloadToken* token) {
  if (offset >= length) return DecodeResult::Truncated;
  const std::size_t left = length - offset;
  const unsigned char* const bytes = stream + offset;
  // The top two bits give the kind and the low six a count or the high part of a 14-bit value.
  // Bytes 0x85 0x10 0x20 are a long run of 5 * 256 + 16 = 1,296 bytes of 0x20.
  const unsigned low = bytes[0] & 0x3Fu;
  token->kind = static_cast<TokenKind>(bytes[0] >> 6);
  token->source = 0;
  token->fill = 0;
  token->literal = nullptr;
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

// Places one token but leaves Decoder.position at its first byte, with pending set to its count.
// On failure the window and *offset are unchanged.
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

void UpdateWindowTail(std::uint32_t start, std::uint32_t count) {
  assert(start + count <= kWindowArraySize);
  if (count == 0) return;
  if (start < kWindowTailSize) {
    // A token of 10 bytes at 250 has only 6 inside the mirrored range, and these go to
    // 16,634..16,639.
    const std::uint32_t copied = start + count < kWindowTailSize ? count : kWindowTailSize - start;
    std::memcpy(Decoder.window + kWindowSize + start, Decoder.window + start, copied);
  }
  if (start + count >= kWindowSize) {
    const std::uint32_t wrapped = start + count - kWindowSize;
    std::memcpy(Decoder.window, Decoder.window + kWindowSize, wrapped);
  }
}

// Equal to the byte-at-a-time forward copy. A source at or after the
// destination is read before the copy reaches it, which is what memmove does.
// A source d bytes before the destination repeats its first d bytes; once
// copied, the source range is periodic and can be copied as a longer block.
void CopyForward(unsigned char* destination, const unsigned char* source, std::size_t count) {
  if (count == 0 || destination == source) return;
  if (source > destination) {
    std::memmove(destination, source, count);
    return;
  }
  const std::size_t distance = static_cast<std::size_t>(destination - source);
  if (distance >= count) {
    std::memcpy(destination, source, count);
    return;
  }
  if (distance == 1) {
    std::memset(destination, *source, count);
    return;
  }
  std::size_t copied = 0;
  while (copied < count) {
    // Each block ends where the filled range ends, so source and target never overlap and the
    // block grows. Distance 3 and count 20 copy 3, 6 and 11 bytes.
    const std::size_t block = std::min(distance + copied, count - copied);
    std::memcpy(destination + copied, source, block);
    copied += block;
  }
}

// The caller chooses the count and gets no checksum test. To continue a stream, it passes reset as
// false and advances by *consumed.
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
  // Old contents are dropped first. After a failure the vector keeps the bytes decoded up to that
  // point.
  output->clear();
  std::uint32_t total = 0;
  // The reservation is capped by what the input could expand to: a 100-byte resource reserves at
  // most 546,200 bytes, whatever size its header claims.
  if (ReadDecodedSize(resource, length, &total))
    output->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, length * kMaxExpansion)));
  MemorySink sink{output};
  return DecodeWholeResource(resource, length, sink, nullptr);
}

bool ReadDecodedSize(const unsigned char* resource, std::size_t length, std::uint32_t* size) {
  if (length < kPayloadHeaderSize) return false;
  *size = ReadLittleEndian32(resource + kDecodedSizeOffset);
  return true;
}
