// `qxpack info`: a payload's header, what its token stream does to the
// window as the decoder places it, and the decode's verdict.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/little_endian.h"
#include "codec/decoder.h"
#include "codec/token_statistics.h"
#include "qxpack_input.h"
#include "qxpack_io.h"

namespace {

// Prints what a payload's header says, how its token stream runs and whether it decodes.
// ShowPayloadInfo reads the input whole and lets PrintHeader at the fixed offsets only after
// ReadDecodedSize has accepted the header. One call to DecodePayloadWithStatistics then yields
// both the statistics and the verdict, so the statistics are printed for a payload that fails to
// decode as well. The report goes to `out`, while failures also get a line through ReportError.
void PrintHex(std::FILE* out, const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) std::fprintf(out, "%s%02x", i == 0 ? "" : " ", bytes[i]);
}

void PrintRange(std::FILE* out, const char* label, const TokenCountRange& range, const char* what) {
  std::fprintf(out, "  %-18s%lu", label, range.tokens);
  // With no tokens there is no lowest or highest count to show, so the range is left out.
  if (range.tokens != 0) std::fprintf(out, "  %s %lu..%lu", what, range.lowest, range.highest);
  std::fprintf(out, "\n");
}

void PrintHeader(std::FILE* out, const InputBytes& resource, bool tagged) {
  // Bytes up to offset 31 are read below with no length test, so the caller must have checked the
  // header's size.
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

void PrintStatistics(std::FILE* out, const TokenStatistics& s, std::size_t streamLength) {
  unsigned long tokens = 0;
  for (const TokenCountRange& kind : s.kinds) tokens += kind.tokens;
  std::fprintf(out, "stream:             %lu bytes from offset 32\n", static_cast<unsigned long>(streamLength));
  std::fprintf(out, "tokens:             %lu (count 0: %lu)\n", tokens, s.zeroCount);
  PrintRange(out, "literal runs:", s.kinds[TOKEN_LITERAL], "counts");
  PrintRange(out, "short runs:", s.kinds[TOKEN_SHORT_RUN], "counts");
  PrintRange(out, "long runs:", s.kinds[TOKEN_LONG_RUN], "counts");
  PrintRange(out, "back-references:", s.kinds[TOKEN_BACKREF], "counts");
  // Index 0 is a position like any other, so a separate flag, not a zero, says that there is no
  // highest index.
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
  // An early stop is reported before any leftover is considered. Otherwise a stream of 100 bytes
  // with 97 consumed prints 3 bytes after the last token.
  if (s.stream != DecodeResult::Ok)
    std::fprintf(out, "stream end:         stops at stream byte %lu (%s)\n", static_cast<unsigned long>(s.consumed),
                 DecodeResultName(s.stream));
  else if (s.consumed == streamLength)
    std::fprintf(out, "stream end:         consumed exactly\n");
  else
    std::fprintf(out, "stream end:         %lu bytes after the last token\n",
                 static_cast<unsigned long>(streamLength - s.consumed));
  std::fprintf(out, "pending at end:     %lu\n", static_cast<unsigned long>(s.pending));
}

}  // namespace

int ShowPayloadInfo(const char* input, std::FILE* out) {
  InputBytes resource;
  if (!ReadInput(input, &resource, true)) return kExitFailure;
  std::fprintf(out, "resource:           %lu bytes\n", static_cast<unsigned long>(resource.size()));
  std::uint32_t size = 0;
  if (!ReadDecodedSize(resource.data(), resource.size(), &size)) {
    ReportError("%s: corrupt payload: %s (%s)", input, DescribeDecodeFailure(DecodeResult::HeaderTooShort),
                DecodeResultName(DecodeResult::HeaderTooShort));
    return kExitFailure;
  }
  // A different tag does not end the report; it changes only the note printed beside the tag.
  const bool tagged = std::memcmp(resource.data(), kPayloadTag, sizeof kPayloadTag) == 0;
  PrintHeader(out, resource, tagged);
  // Cannot wrap below zero, because an input too short for the header has already returned.
  const std::size_t streamLength = resource.size() - kPayloadHeaderSize;
  std::vector<unsigned char> decoded;
  TokenStatistics statistics;
  DecodeResult result;
  // Running out of memory becomes an ordinary failure with its own line; the size and header lines
  // are already printed by then.
  try {
    result = DecodePayloadWithStatistics(resource.data(), resource.size(), &decoded, &statistics);
  } catch (const std::bad_alloc&) {
    ReportError("%s: out of memory", input);
    return kExitFailure;
  }
  PrintStatistics(out, statistics, streamLength);
  // This verdict on the whole payload sets the exit code; the "stream end" line above tells only
  // how the tokens ended.
  std::fprintf(out, "decode:             %s\n", DecodeResultName(result));
  if (result == DecodeResult::Ok) return kExitOk;
  ReportError("%s: corrupt payload: %s (%s)", input, DescribeDecodeFailure(result), DecodeResultName(result));
  return kExitFailure;
}
