// `qxpack info`: a payload's header and what its token stream does to the
// window, walked as the decoder walks it, then decoded for the verdict.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/decoder.h"
#include "base/little_endian.h"
#include "qxpack_input.h"
#include "qxpack_io.h"

namespace {

struct CountRange {
  unsigned long tokens = 0;
  unsigned long lowest = 0;
  unsigned long highest = 0;

  void Add(unsigned long value) {
    if (tokens == 0 || value < lowest) lowest = value;
    if (tokens == 0 || value > highest) highest = value;
    ++tokens;
  }
};

struct StreamStatistics {
  CountRange kinds[4];   // by TokenKind
  CountRange distances;  // back-references: (position - source) mod 16,384, 0 read as 16,384
  unsigned long zeroCount = 0;
  unsigned long highestIndex = 0;
  bool anyBytes = false;
  unsigned long intoTail = 0;     // tokens whose bytes reach index 16,384 or beyond
  unsigned long tailReads = 0;    // back-references whose source reaches the tail
  unsigned long staleReads = 0;   // ... that read tail bytes the token itself rewrites in the head
  std::size_t consumed = 0;       // stream bytes of the tokens read
  std::uint32_t pending = 0;
  DecodeResult walk = DecodeResult::Ok;
};

void RecordToken(const PayloadToken& token, std::uint32_t position, StreamStatistics* statistics) {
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
  const std::uint32_t distance = position == token.source ? kWindowSize : (position - token.source) & (kWindowSize - 1);
  statistics->distances.Add(distance);
  if (token.source + token.count - 1 >= kWindowSize) ++statistics->tailReads;
  if (token.source > position && token.count > distance) ++statistics->staleReads;
}

// The token loop of the decoder, counting instead of placing bytes.
StreamStatistics WalkStream(const unsigned char* stream, std::size_t length, std::uint32_t count) {
  StreamStatistics statistics;
  std::uint32_t position = 0;
  std::uint32_t pending = 0;
  std::size_t offset = 0;
  while (count > 0) {
    if (pending == 0) {
      PayloadToken token;
      statistics.walk = ReadToken(stream, length, offset, &token);
      if (statistics.walk != DecodeResult::Ok) break;
      if (token.count > kWindowArraySize - position) {
        statistics.walk = DecodeResult::RunTooLong;
        break;
      }
      RecordToken(token, position, &statistics);
      offset += token.size;
      pending = token.count;
      if (pending == 0) continue;
    }
    const std::uint32_t take = count < pending ? count : pending;
    position = (position + take) & (kWindowSize - 1);
    pending -= take;
    count -= take;
  }
  statistics.consumed = offset;
  statistics.pending = pending;
  return statistics;
}

void PrintHex(std::FILE* out, const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) std::fprintf(out, "%s%02x", i == 0 ? "" : " ", bytes[i]);
}

void PrintRange(std::FILE* out, const char* label, const CountRange& range, const char* what) {
  std::fprintf(out, "  %-18s%lu", label, range.tokens);
  if (range.tokens != 0) std::fprintf(out, "  %s %lu..%lu", what, range.lowest, range.highest);
  std::fprintf(out, "\n");
}

void PrintHeader(std::FILE* out, const std::vector<unsigned char>& resource, bool tagged) {
  const unsigned char* const header = resource.data();
  std::fprintf(out, "tag:                ");
  PrintHex(out, header, sizeof kPayloadTag);
  std::fprintf(out, tagged ? "  (QXPKCRC1: checksum checked)\n" : "  (not QXPKCRC1: checksum not checked)\n");
  std::fprintf(out, "checksum:           0x%08lx\n",
               static_cast<unsigned long>(ReadLittleEndian32(header + kChecksumOffset)));
  std::fprintf(out, "decoded size:       %lu\n",
               static_cast<unsigned long>(ReadLittleEndian32(header + kDecodedSizeOffset)));
  std::fprintf(out, "bytes 16..31:       ");
  PrintHex(out, header + 16, 16);
  std::fprintf(out, "\n");
}

void PrintStatistics(std::FILE* out, const StreamStatistics& s, std::size_t streamLength) {
  unsigned long tokens = 0;
  for (const CountRange& kind : s.kinds) tokens += kind.tokens;
  std::fprintf(out, "stream:             %lu bytes from offset 32\n", static_cast<unsigned long>(streamLength));
  std::fprintf(out, "tokens:             %lu (count 0: %lu)\n", tokens, s.zeroCount);
  PrintRange(out, "literal runs:", s.kinds[TOKEN_LITERAL], "counts");
  PrintRange(out, "short runs:", s.kinds[TOKEN_SHORT_RUN], "counts");
  PrintRange(out, "long runs:", s.kinds[TOKEN_LONG_RUN], "counts");
  PrintRange(out, "back-references:", s.kinds[TOKEN_BACKREF], "counts");
  if (s.anyBytes)
    std::fprintf(out, "highest index:      %lu\n", s.highestIndex);
  else
    std::fprintf(out, "highest index:      none\n");
  std::fprintf(out, "tokens into tail:   %lu\n", s.intoTail);
  std::fprintf(out, "backrefs from tail: %lu (stale tail: %lu)\n", s.tailReads, s.staleReads);
  if (s.distances.tokens != 0)
    std::fprintf(out, "distances:          %lu..%lu\n", s.distances.lowest, s.distances.highest);
  else
    std::fprintf(out, "distances:          none\n");
  if (s.walk != DecodeResult::Ok)
    std::fprintf(out, "stream end:         stops at stream byte %lu (%s)\n", static_cast<unsigned long>(s.consumed),
                 DecodeResultName(s.walk));
  else if (s.consumed == streamLength)
    std::fprintf(out, "stream end:         consumed exactly\n");
  else
    std::fprintf(out, "stream end:         %lu bytes after the last token\n",
                 static_cast<unsigned long>(streamLength - s.consumed));
  std::fprintf(out, "pending at end:     %lu\n", static_cast<unsigned long>(s.pending));
}

}  // namespace

int ShowPayloadInfo(const char* input, std::FILE* out) {
  std::vector<unsigned char> resource;
  if (!ReadInput(input, &resource)) return kExitFailure;
  std::fprintf(out, "resource:           %lu bytes\n", static_cast<unsigned long>(resource.size()));
  std::uint32_t size = 0;
  if (!ReadDecodedSize(resource.data(), resource.size(), &size)) {
    ReportError("%s: corrupt payload: %s (%s)", input, DescribeDecodeFailure(DecodeResult::HeaderTooShort),
                DecodeResultName(DecodeResult::HeaderTooShort));
    return kExitFailure;
  }
  const bool tagged = std::memcmp(resource.data(), kPayloadTag, sizeof kPayloadTag) == 0;
  PrintHeader(out, resource, tagged);
  const std::size_t streamLength = resource.size() - kPayloadHeaderSize;
  PrintStatistics(out, WalkStream(resource.data() + kPayloadHeaderSize, streamLength, size), streamLength);

  std::vector<unsigned char> decoded;
  DecodeResult result;
  if (!DecodeInMemory(input, resource, &decoded, &result)) return kExitFailure;
  std::fprintf(out, "decode:             %s\n", DecodeResultName(result));
  std::fflush(out);
  if (result == DecodeResult::Ok) return kExitOk;
  ReportError("%s: corrupt payload: %s (%s)", input, DescribeDecodeFailure(result), DecodeResultName(result));
  return kExitFailure;
}
