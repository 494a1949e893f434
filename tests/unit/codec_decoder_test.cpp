/*
 * Builds token streams by hand or from seeded random numbers, decodes them, and compares the bytes
 * with expected literals or with a plain reference decoder run on the same input. Small encoders
 * produce single tokens, `Join` strings them together, and `Resource` or `TaggedResource` puts the
 * 32-byte header in front. The result then goes through the decode into memory, into a file, or in
 * counted pieces. These paths share the global `Decoder`, whose window, position and pending count
 * outlive a call, so tests inspect it right after decoding and a sequence must begin with a reset.
 * File tests also count and fail `fwrite` calls through the platform fake.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "../common/scratch_directory.h"
#include "codec/decoder.h"
#include "codec/decoder_internal.h"
#include "codec_decoder_reference.h"
#include "platform/files.h"
#include "platform_fake/call_log.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The two top bits of the first byte mark a literal and the low six hold its count, so at most 63
// bytes fit. With 64, the count bit would vanish into the marker and the token would read as an
// empty literal.
Bytes Literal(const Bytes& bytes) {
  Bytes token(1 + bytes.size());
  token[0] = static_cast<unsigned char>(0xC0 | bytes.size());
  std::copy(bytes.begin(), bytes.end(), token.begin() + 1);
  return token;
}
// Six bits of count under the marker 01, so the same limit of 63 applies; a larger count needs
// `LongRun`.
Bytes ShortRun(unsigned count, unsigned char fill) { return {static_cast<unsigned char>(0x40 | count), fill}; }
// The count has 14 bits, high six first, so 16,383 is the largest. A count of 16,380 is 0x3FFC and
// encodes as 0xBF 0xFC before the fill byte.
Bytes LongRun(unsigned count, unsigned char fill) {
  return {static_cast<unsigned char>(0x80 | count >> 8), static_cast<unsigned char>(count & 0xFF), fill};
}
// The source is an absolute window offset, not a distance. It must stay below 16,384 so that the
// two top bits remain 00, which is what marks a back-reference; callers reduce it modulo 16,384.
// Source 16,381 with count 11 gives 0x3F 0xFD 0x0B.
Bytes Backref(unsigned source, unsigned count) {
  return {static_cast<unsigned char>(source >> 8), static_cast<unsigned char>(source & 0xFF),
          static_cast<unsigned char>(count)};
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Shifts put the lowest byte first whatever the byte order of the host.
void PutLittleEndian32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A resource whose first 12 bytes are `lead` (untagged), with the decoded size and the stream.
Bytes Resource(const Bytes& stream, std::uint32_t size, unsigned char lead = 0xFF) {
  // The header takes 32 bytes: 0 to 11 are the lead, 12 to 15 the decoded size, and 16 to 31 stay
  // zero. The stream starts at 32.
  Bytes resource(32 + stream.size(), 0);
  std::fill(resource.begin(), resource.begin() + 12, lead);
  PutLittleEndian32(&resource[12], size);
  std::copy(stream.begin(), stream.end(), resource.begin() + 32);
  return resource;
}

// A resource with the tag and the CRC-32 of `decoded`.
Bytes TaggedResource(const Bytes& stream, const Bytes& decoded) {
  // `Resource` fills bytes 0 to 11 with its lead, so the tag and the checksum have to be written
  // after it. The checksum covers the decoded bytes, not the stream.
  Bytes resource = Resource(stream, static_cast<std::uint32_t>(decoded.size()));
  std::copy(std::begin(kPayloadTag), std::end(kPayloadTag), resource.begin());
  PutLittleEndian32(&resource[8], static_cast<std::uint32_t>(crc32(0L, decoded.data(), static_cast<uInt>(decoded.size()))));
  return resource;
}

// Four tokens, one of each kind: a literal of 3 bytes, a back-reference of 6 from offset 0, a
// short run of 3 and a long run of 5. The back-reference overlaps what it writes, so it repeats
// the three letters twice, and the output is 3 + 6 + 3 + 5 = 17 bytes.
const Bytes kExampleStream = {0xC3, 0x61, 0x62, 0x63, 0x00, 0x00, 0x06, 0x43, 0x21, 0x80, 0x05, 0x2D};
const Bytes kExampleOutput = {0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63,
                              0x21, 0x21, 0x21, 0x2D, 0x2D, 0x2D, 0x2D, 0x2D};

// The window array is longer than the window: the extra bytes at its end mirror its head, so a
// copy that starts near the end can read on without wrapping. The mirror must hold again whenever
// a decode has returned.
bool TailMatchesHead() {
  return std::equal(Decoder.window, Decoder.window + kWindowTailSize, Decoder.window + kWindowSize);
}

// Output files in a directory of their own, read back whole.
class PayloadDecoderFile : public testing::Test {
 protected:
  // Tests open the same path again for each decode and expect to find only the bytes of the latest
  // one.
  PlatformFile* Open() { return FileOpen(path_.c_str(), FileMode::Write); }
  // Reads through a stream of its own, so the `PlatformFile` must be flushed or closed first, or
  // buffered bytes would be absent.
  Bytes Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // Has to be declared before `path_`, which is built from it: members are initialized in
  // declaration order.
  ScratchDirectory scratch_;
  const std::string path_ = scratch_.path() + "/out.bin";
};

// Neither lead is the tag, so no checksum is compared and both resources must decode alike. The
// second decode also shows that nothing of the first one's position or window carries over.
TEST_F(PayloadDecoderFile, WorkedExampleDecodesWhateverTheFirstTwelveBytes) {
  std::mt19937 random(7);
  Bytes randomLead = Resource(kExampleStream, 17);
  for (int i = 0; i < 12; ++i) randomLead[i] = static_cast<unsigned char>(random());
  for (const Bytes& resource : {Resource(kExampleStream, 17, 0xFF), randomLead}) {
    ASSERT_EQ(resource.size(), 44u);
    PlatformFile* file = Open();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(DecodeResource(resource.data(), resource.size(), file), DecodeResult::Ok);
    ASSERT_TRUE(FileClose(file));
    EXPECT_EQ(Contents(), kExampleOutput);
    EXPECT_EQ(Decoder.position, 17u);
    EXPECT_EQ(Decoder.pending, 0u);
  }
}

// Asking for 4 bytes takes the literal of 3 and one byte of the back-reference. Tokens are never
// split while reading, so all 6 bytes enter the window and 4 + 3 = 7 stream bytes are consumed.
// Position advances only over delivered bytes, leaving it at 4 with 5 pending.
TEST_F(PayloadDecoderFile, PartialDecodeLeavesPendingForTheNextCall) {
  PlatformFile* file = Open();
  std::size_t consumed = 99;
  EXPECT_EQ(DecodeToFile(kExampleStream.data(), kExampleStream.size(), file, 4, true, &consumed), DecodeResult::Ok);
  EXPECT_EQ(consumed, 7u);  // the back-reference is decoded whole
  EXPECT_EQ(Decoder.position, 4u);
  EXPECT_EQ(Decoder.pending, 5u);
  // The file stays open for the second call, so the first four bytes must be flushed before they
  // can be read back.
  ASSERT_TRUE(FileFlush(file));
  EXPECT_EQ(Contents(), (Bytes{0x61, 0x62, 0x63, 0x61}));

  // The pending bytes come first and need no stream at all.
  EXPECT_EQ(DecodeToFile(nullptr, 0, file, 5, false, &consumed), DecodeResult::Ok);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(Decoder.position, 9u);
  EXPECT_EQ(Decoder.pending, 0u);
  ASSERT_TRUE(FileClose(file));
  EXPECT_EQ(Contents(), (Bytes{0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63}));
}

// Plants leftovers in the shared state first, so the zeros expected afterwards can only come from
// the reset.
TEST_F(PayloadDecoderFile, CountZeroReadsNothingAndStillResets) {
  Decoder.position = 123;
  Decoder.pending = 4;
  Decoder.window[500] = 9;
  PlatformFile* file = Open();
  std::size_t consumed = 99;
  EXPECT_EQ(DecodeToFile(kExampleStream.data(), kExampleStream.size(), file, 0, true, &consumed), DecodeResult::Ok);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(Decoder.position, 0u);
  EXPECT_EQ(Decoder.pending, 0u);
  EXPECT_EQ(Decoder.window[500], 0);
  ASSERT_TRUE(FileClose(file));
  EXPECT_TRUE(Contents().empty());
}

// Token by token through the window: a token that reaches past the window
// is written in one piece, and what was decoded before it is written before
// its tail bytes land in the head. A whole resource goes out in one piece.
TEST_F(PayloadDecoderFile, TokenAcrossTheWindowEndIsOneWrite) {
  // The run leaves the position at 16,380. The literal then fills offsets 16,380 to 16,383 and
  // runs four bytes beyond, so the position ends at 16,388 - 16,384 = 4.
  const Bytes stream = Join({LongRun(16380, 'x'), Literal({1, 2, 3, 4, 5, 6, 7, 8})});
  for (const bool whole : {false, true}) {
    PlatformFile* file = Open();
    // Forgets the calls of opening the file and of the previous pass, so the count below belongs
    // to this decode alone.
    HostClearCalls();
    const DecodeResult result = whole ? DecodeResource(Resource(stream, 16388).data(), stream.size() + 32, file)
                                      : DecodeToFile(stream.data(), stream.size(), file, 16388, true);
    EXPECT_EQ(result, DecodeResult::Ok);
    EXPECT_EQ(HostCallsNamed("fwrite").size(), whole ? 1u : 2u);
    ASSERT_TRUE(FileClose(file));
    const Bytes out = Contents();
    ASSERT_EQ(out.size(), 16388u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16380), Bytes(16380, 'x'));
    EXPECT_EQ(Bytes(out.end() - 8, out.end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Decoder.position, 4u);
  }
}

TEST_F(PayloadDecoderFile, FailedWriteStopsTheDecode) {
  // Two writes through the window: the run before the wrap, then the literal
  // that crosses it; one for the whole resource.
  const Bytes stream = Join({LongRun(16380, 'x'), Literal({1, 2, 3, 4, 5, 6, 7, 8})});
  const Bytes resource = Resource(stream, 16388);
  // The second argument of `HostFailCall` picks which call fails. Seeing exactly `failing` calls
  // shows that the decoder gives up at the failed write and does not try the next.
  for (int failing : {1, 2}) {
    PlatformFile* file = Open();
    HostClearCalls();
    HostFailCall("fwrite", failing);
    EXPECT_EQ(DecodeToFile(stream.data(), stream.size(), file, 16388, true), DecodeResult::WriteFailed) << failing;
    EXPECT_EQ(HostCallsNamed("fwrite").size(), static_cast<std::size_t>(failing));
    // Faults are cleared before closing, so the injected failure applies only to the decode.
    HostClearFaults();
    FileClose(file);
  }
  PlatformFile* file = Open();
  HostClearCalls();
  HostFailCall("fwrite", 1);
  EXPECT_EQ(DecodeResource(resource.data(), resource.size(), file), DecodeResult::WriteFailed);
  EXPECT_EQ(HostCallsNamed("fwrite").size(), 1u);
  HostClearFaults();
  FileClose(file);
}

TEST_F(PayloadDecoderFile, NothingToWriteIsNoWriteAndNoFailure) {
  // With `fwrite` set to fail, even an empty write would turn the result into `WriteFailed`.
  HostFailCall("fwrite");
  // One token of each kind with count zero. The decoded size is 0 as well, so `Ok` is due whether
  // or not the decoder looks at them.
  const Bytes zeroTokens = Join({Literal({}), ShortRun(0, 1), LongRun(0, 2), Backref(3, 0)});
  for (const Bytes& resource : {Resource({}, 0), Resource(zeroTokens, 0)}) {
    PlatformFile* file = Open();
    EXPECT_EQ(DecodeResource(resource.data(), resource.size(), file), DecodeResult::Ok);
    FileClose(file);
  }
  EXPECT_TRUE(HostCallsNamed("fwrite").empty());
}

// One stream with the decoder state expected after `count` bytes. `position` lies within the
// 16,384-byte window, while the indices in `window` address the whole array, so 16,384 to 16,639
// name the mirrored tail.
struct WindowEdgeCase {
  const char* name;
  Bytes stream;
  std::uint32_t count;
  Bytes lastBytes;             // the end of the output
  std::uint32_t position;
  std::uint32_t pending;
  std::vector<std::pair<std::uint32_t, unsigned char>> window;  // array index, byte
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// dumping the struct.
void PrintTo(const WindowEdgeCase& c, std::ostream* os) { *os << c.name; }

class PayloadDecoderWindowEdge : public testing::TestWithParam<WindowEdgeCase> {};

TEST_P(PayloadDecoderWindowEdge, DecodesAsTheFormatDefines) {
  const WindowEdgeCase& c = GetParam();
  const Bytes resource = Resource(c.stream, c.count);
  Bytes out;
  ASSERT_EQ(DecodePayloadToMemory(resource.data(), resource.size(), &out), DecodeResult::Ok);
  // Must be fatal: the next check steps back from the end of `out` by the length of `lastBytes`,
  // which is valid only if the output has its full size.
  ASSERT_EQ(out.size(), c.count);
  EXPECT_EQ(Bytes(out.end() - c.lastBytes.size(), out.end()), c.lastBytes);
  EXPECT_EQ(Decoder.position, c.position);
  EXPECT_EQ(Decoder.pending, c.pending);
  for (const auto& [index, byte] : c.window) EXPECT_EQ(Decoder.window[index], byte) << "index " << index;
  EXPECT_TRUE(TailMatchesHead());
}

const Bytes kAbc = {'a', 'b', 'c'};

// Indices past 16,383 show how head and tail are kept equal. In the case at 200, the second run
// fills 200 to 16,582: its part below 256 is mirrored to 16,584 to 16,639, and its overflow from
// 16,384 on is copied to 0 to 198. Offset 199 is reached by neither, so it and its mirror 16,583
// still hold 'A'.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadDecoderWindowEdge,
    testing::Values(
        WindowEdgeCase{"EightBytesAt16380", Join({LongRun(16380, 'x'), Literal({1, 2, 3, 4, 5, 6, 7, 8})}),
                       16388, {'x', 1, 2, 3, 4, 5, 6, 7, 8}, 4, 0,
                       {{0, 5}, {3, 8}, {4, 'x'}, {16387, 8}, {16388, 'x'}}},
        WindowEdgeCase{"EndsExactlyAt16384", Join({LongRun(16380, 'x'), Literal({1, 2, 3, 4})}),
                       16384, {'x', 1, 2, 3, 4}, 0, 0, {{0, 'x'}, {3, 'x'}, {16383, 4}}},
        WindowEdgeCase{"LongRunAt200TakesBothTailSteps", Join({LongRun(200, 'A'), LongRun(16383, 'B')}),
                       16583, Join({{'A'}, Bytes(16383, 'B')}), 199, 0,
                       {{0, 'B'}, {198, 'B'}, {199, 'A'}, {200, 'B'}, {16582, 'B'}, {16583, 'A'}, {16639, 'B'}}},
        WindowEdgeCase{"RunEndingAtTheArrayEnd", Join({LongRun(300, 'A'), LongRun(16340, 'B')}),
                       16640, Join({{'A'}, Bytes(16340, 'B')}), 256, 0, {{255, 'B'}, {256, 'A'}, {16639, 'B'}}},
        WindowEdgeCase{"PartialRunEndingAtTheArrayEnd", Join({LongRun(300, 'A'), LongRun(16340, 'B')}),
                       16500, Join({{'A'}, Bytes(16200, 'B')}), 116, 140, {{255, 'B'}, {256, 'A'}}},
        // Source equal to the position: the bytes of 16,384 bytes ago.
        WindowEdgeCase{"BackrefFromItsOwnPosition", Join({Literal(kAbc), LongRun(16381, 'z'), Backref(0, 5)}),
                       16389, {'z', 'a', 'b', 'c', 'z', 'z'}, 5, 0, {}},
        // From 16,383 with 255 bytes: the last window byte, then the tail.
        WindowEdgeCase{"BackrefFrom16383Reads254TailBytes", Join({Literal(kAbc), LongRun(997, 'y'), Backref(16383, 255)}),
                       1255, Join({{'y', 0}, kAbc, Bytes(251, 'y')}), 1255, 0, {{1000, 0}, {1001, 'a'}, {1254, 'y'}}},
        // A back-reference sees what the head below 256 received at once.
        WindowEdgeCase{"BackrefSourceRunsIntoTheTail", Join({Literal(kAbc), Backref(16382, 6)}), 9,
                       {'a', 'b', 'c', 0, 0, 'a', 'b', 'c', 0}, 9, 0, {}},
        WindowEdgeCase{"OverlapSourceBeforeDestinationRepeats", Join({Literal(kAbc), Backref(0, 7)}), 10,
                       {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a'}, 10, 0, {}},
        WindowEdgeCase{"OverlapSourceInsideDestinationReadsFirst",
                       Join({Literal({1, 2, 3, 4, 5, 6, 7, 8}), LongRun(16376, 'z'), Backref(2, 6)}), 16390,
                       {'z', 3, 4, 5, 6, 7, 8}, 6, 0, {{0, 3}, {5, 8}, {6, 7}, {7, 8}, {16384, 3}}},
        // First lap: the tail bytes for positions 2.. are still zero while the token writes them.
        WindowEdgeCase{"StaleTailFirstLap", {0xC2, 0x41, 0x42, 0x3F, 0xFD, 0x0B}, 13,
                       {0x41, 0x42, 0, 0, 0, 0x41, 0x42, 0, 0, 0, 0, 0, 0}, 13, 0, {}},
        // Second lap at position 0: the tail still holds the first lap's bytes.
        WindowEdgeCase{"StaleTailSecondLap",
                       Join({Literal({'P', 'Q', 'R', 'S'}), LongRun(16380, 'x'), Backref(16381, 7)}), 16391,
                       {'x', 'x', 'x', 'x', 'P', 'Q', 'R', 'S'}, 7, 0,
                       {{0, 'x'}, {3, 'P'}, {6, 'S'}, {16387, 'P'}, {16390, 'S'}}},
        WindowEdgeCase{"ZeroCountTokensOfEveryKind",
                       Join({Literal({}), ShortRun(0, 1), LongRun(0, 2), Backref(3, 0), Literal({'Z'})}), 1,
                       {'Z'}, 1, 0, {{1, 0}}},
        WindowEdgeCase{"NeverWrittenPositionsAreZero", Join({Backref(5000, 4), Literal({9})}), 5,
                       {0, 0, 0, 0, 9}, 5, 0, {}}),
    [](const testing::TestParamInfo<WindowEdgeCase>& info) { return std::string(info.param.name); });

// A run is written straight through the array, which ends at 16,640. From position 300 a count of
// 16,340 ends exactly there and one of 16,341 is a byte too many. The first run's 300 bytes are
// still delivered, and window[300] stays zero because the refused run wrote nothing.
TEST(PayloadDecoder, LongRunPastTheArrayIsRefusedBeforeAnythingIsWritten) {
  const Bytes fits = Join({LongRun(300, 'A'), LongRun(16340, 'B')});
  const Bytes tooLong = Join({LongRun(300, 'A'), LongRun(16341, 'B')});
  Bytes out;
  EXPECT_EQ(DecodePayloadToMemory(Resource(fits, 16640).data(), fits.size() + 32, &out), DecodeResult::Ok);
  EXPECT_EQ(DecodePayloadToMemory(Resource(tooLong, 16641).data(), tooLong.size() + 32, &out),
            DecodeResult::RunTooLong);
  EXPECT_EQ(out, Bytes(300, 'A'));
  EXPECT_EQ(Decoder.window[300], 0);

  // Skips the first long run, which is three bytes, and sets the state that run would have left. A
  // refusal must leave both the read offset and the pending count as they were.
  std::size_t offset = 3;
  Decoder.position = 300;
  Decoder.pending = 0;
  EXPECT_EQ(DecodeToken(tooLong.data(), tooLong.size(), &offset), DecodeResult::RunTooLong);
  EXPECT_EQ(offset, 3u);
  EXPECT_EQ(Decoder.pending, 0u);
}

TEST(PayloadDecoder, HeaderShorterThan32BytesIsRefused) {
  const Bytes resource = Resource(kExampleStream, 17);
  // Starts non-empty so that the check below proves a refused header clears the output.
  Bytes out{1};
  for (std::size_t length : {0, 1, 16, 31}) {
    EXPECT_EQ(DecodePayloadToMemory(resource.data(), length, &out), DecodeResult::HeaderTooShort) << length;
    EXPECT_TRUE(out.empty());
  }
}

// Every cut of the worked example's stream: the tokens that are whole are
// decoded, the one cut short writes nothing, even where its first bytes
// would have been enough.
TEST(PayloadDecoder, EveryTruncationDecodesTheWholeTokensBeforeIt) {
  const Bytes resource = Resource(kExampleStream, 17);
  // Running totals per token: the stream offset where it ends, and the output bytes decoded by
  // then. At length 40 there are 8 stream bytes, so the token ending at 7 is whole, the one ending
  // at 9 is not, and 9 bytes are expected.
  const std::size_t tokenEnds[] = {4, 7, 9, 12};
  const std::size_t decodedAt[] = {3, 9, 12, 17};
  for (std::size_t length = 32; length < resource.size(); ++length) {
    std::size_t whole = 0;
    for (int i = 0; i < 4; ++i)
      if (tokenEnds[i] <= length - 32) whole = decodedAt[i];
    Bytes out;
    EXPECT_EQ(DecodePayloadToMemory(resource.data(), length, &out), DecodeResult::Truncated) << length;
    EXPECT_EQ(out, Bytes(kExampleOutput.begin(), kExampleOutput.begin() + whole)) << length;
  }
  // A long run cut after its count byte, where two of its bytes are all that is still needed.
  const Bytes cut = {0xC3, 'a', 'b', 'c', 0x80, 0x05};
  Bytes out;
  EXPECT_EQ(DecodePayloadToMemory(Resource(cut, 5).data(), cut.size() + 32, &out), DecodeResult::Truncated);
  EXPECT_EQ(out, kAbc);
}

TEST(PayloadDecoder, StrayBytesAfterTheLastTokenAreNotRead) {
  Bytes stream = kExampleStream;
  // Read as tokens, 0xFF would announce a literal of 63 bytes and end in `Truncated`. `Ok`
  // therefore means that decoding stops once the 17 bytes are produced.
  stream.insert(stream.end(), {0xFF, 0x80});
  const Bytes resource = TaggedResource(stream, kExampleOutput);
  Bytes out;
  EXPECT_EQ(DecodePayloadToMemory(resource.data(), resource.size(), &out), DecodeResult::Ok);
  EXPECT_EQ(out, kExampleOutput);
}

TEST(PayloadDecoder, ChecksumIsCheckedOnlyWithTheTag) {
  Bytes resource = TaggedResource(kExampleStream, kExampleOutput);
  Bytes out;
  EXPECT_EQ(DecodePayloadToMemory(resource.data(), resource.size(), &out), DecodeResult::Ok);
  // Byte 9 lies in the stored checksum, bytes 8 to 11, so the stream itself still decodes
  // correctly.
  resource[9] ^= 0x10;
  EXPECT_EQ(DecodePayloadToMemory(resource.data(), resource.size(), &out), DecodeResult::ChecksumMismatch);
  EXPECT_EQ(out, kExampleOutput);  // written whole before the check
  // The checksum remains wrong here. `Ok` comes only from byte 7 no longer matching the tag, which
  // turns the comparison off.
  resource[7] ^= 0x01;             // another tag: bytes 0..11 are not looked at
  EXPECT_EQ(DecodePayloadToMemory(resource.data(), resource.size(), &out), DecodeResult::Ok);
}

TEST(PayloadDecoder, ResultNamesAreStable) {
  EXPECT_STREQ(DecodeResultName(DecodeResult::Ok), "Ok");
  EXPECT_STREQ(DecodeResultName(DecodeResult::HeaderTooShort), "HeaderTooShort");
  EXPECT_STREQ(DecodeResultName(DecodeResult::Truncated), "Truncated");
  EXPECT_STREQ(DecodeResultName(DecodeResult::RunTooLong), "RunTooLong");
  EXPECT_STREQ(DecodeResultName(DecodeResult::WriteFailed), "WriteFailed");
  EXPECT_STREQ(DecodeResultName(DecodeResult::ChecksumMismatch), "ChecksumMismatch");
}

// The block copies agree with the byte-at-a-time copy for every overlap.
TEST(PayloadDecoder, CopyForwardEqualsTheByteLoop) {
  // A negative shift puts the source before the destination, where overlap must repeat the bytes
  // just written; a positive one puts it after. The lowest index used is 80 and the highest 150 +
  // 70 + 139 = 359, inside the 400-byte arrays.
  for (int shift = -70; shift <= 70; ++shift) {
    for (std::size_t count = 0; count <= 140; ++count) {
      unsigned char fast[400];
      unsigned char slow[400];
      // Seven is odd, so the values repeat only after 256 elements and a copy from a neighbouring
      // offset shows up.
      for (int i = 0; i < 400; ++i) fast[i] = slow[i] = static_cast<unsigned char>(i * 7 + 1);
      const std::size_t destination = 150;
      const std::size_t source = static_cast<std::size_t>(150 + shift);
      CopyForward(fast + destination, fast + source, count);
      for (std::size_t i = 0; i < count; ++i) slow[destination + i] = slow[source + i];
      // Compares the arrays in full, not just the copied part, so a block copy that writes past
      // `count` or before the destination fails too.
      ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << "shift " << shift << " count " << count;
    }
  }
}

// Literal runs of 63 distinct bytes, `count` of them.
Bytes DistinctLiterals(int count) {
  // Values rise by one from byte to byte, also from one literal to the next, modulo 256. A copy
  // taken from a slightly wrong distance therefore gives different bytes.
  Bytes stream;
  for (int i = 0; i < count; ++i) {
    Bytes bytes(63);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(i * 63 + k);
    stream = Join({stream, Literal(bytes)});
  }
  return stream;
}

// `stream` decodes into memory as the plain loop decodes it.
void ExpectAsThePlainLoop(const Bytes& stream, std::uint32_t size, const std::string& what) {
  // Shared by all calls, so each comparison relies on `DecodeWhole` starting afresh. A failed
  // assertion here leaves only this helper; the calling loop carries on, and `what` tells which
  // combination it was.
  static ReferenceDecoder reference;
  const Bytes resource = Resource(stream, size);
  Bytes expected;
  ASSERT_EQ(reference.DecodeWhole(resource.data(), resource.size(), &expected), DecodeResult::Ok) << what;
  Bytes out;
  ASSERT_EQ(DecodePayloadToMemory(resource.data(), resource.size(), &out), DecodeResult::Ok) << what;
  ASSERT_EQ(out, expected) << what;
}

// Back-references at every distance up to 48, with counts on both sides of
// the distance and of the 16- and 32-byte copy widths, in the middle of a
// stream long enough that the decoder's fast loop takes them, in the first
// 16,384 bytes and after them: as the plain loop decodes.
TEST(PayloadDecoder, OverlapsShorterThanTheCopyWidthRepeatTheirSource) {
  for (const bool firstLap : {true, false}) {
    const Bytes lead = firstLap ? Bytes{} : Join({LongRun(16383, 'q'), LongRun(100, 'r')});
    const Bytes prefix = Join({lead, DistinctLiterals(5)});
    // The prefix is 315 bytes long, after either nothing or 16,383 + 100 = 16,483 bytes. The
    // second case gives 16,798, which is offset 414 in the window.
    const unsigned position = (firstLap ? 0 : 16483) + 5 * 63;
    for (unsigned distance = 1; distance <= 48; ++distance) {
      // For distance 1 the first count is 0, so an empty back-reference is covered as well.
      for (unsigned count : {distance - 1, distance, distance + 1, 15u, 16u, 17u, 31u, 32u, 33u, 64u, 255u}) {
        Bytes stream = Join({prefix, Backref((position - distance) % 16384, count), ShortRun(40, 7)});
        // Filler that keeps the tested token away from the end of the stream. Each pass adds 63 +
        // 200 = 263 output bytes, hence the 8 * 263 in the expected size. Its back-references
        // start at the tested token's destination, so wrong bytes there spread into later output.
        for (int i = 0; i < 8; ++i) stream = Join({stream, Literal(Bytes(63, 9)), Backref(position % 16384, 200)});
        ExpectAsThePlainLoop(stream, position + count + 40 + 8 * 263,
                             "distance " + std::to_string(distance) + " count " + std::to_string(count) +
                                 (firstLap ? " in the first lap" : " after it"));
      }
    }
  }
}

// Back-references that start just below offset 16,384 and end past it: a
// source ahead reads zeros, then the bytes from offset 0; one behind copies
// as usual, across the end of the first lap.
TEST(PayloadDecoder, BackrefsAcrossTheFirstLapEndAsThePlainLoop) {
  for (const unsigned short_of : {1u, 5u, 16u, 31u, 200u}) {
    // With 5 bytes left the token starts at 16,379. A source of start + 3 is 16,382: two offsets
    // not yet written give zeros, and the third byte comes from the tail, which mirrors offset 0.
    const unsigned start = 16384 - short_of;
    const Bytes lead = Join({DistinctLiterals(4), LongRun(start - 4 * 63, 'q')});
    // Sources past the window's end wrap when encoded: with one byte left, start + 1 is 16,384 and
    // becomes offset 0.
    for (const unsigned source : {start + 1, start + 3, 16383u, start - 3, start - 20, start - 40, 100u}) {
      Bytes stream = Join({lead, Backref(source % 16384, 255)});
      for (int i = 0; i < 8; ++i) stream = Join({stream, Literal(Bytes(63, 9)), Backref(start % 16384, 200)});
      ExpectAsThePlainLoop(stream, start + 255 + 8 * 263,
                           "start " + std::to_string(start) + " source " + std::to_string(source));
    }
  }
}

// Random token streams that keep hitting the window's edges.
Bytes RandomStream(std::mt19937& random, std::uint64_t atLeast, std::uint64_t* total) {
  // Tracks the position the decoder will have, because valid counts depend on it. Only long runs
  // need a check against the array: the other kinds add at most 255 bytes, which from 16,383
  // reaches 16,638, below 16,640. The total may exceed `atLeast` by most of one token.
  Bytes stream;
  std::uint32_t position = 0;
  *total = 0;
  while (*total < atLeast) {
    const unsigned pick = random() % 100;
    const unsigned toWindowEnd = 16384 - position;
    unsigned count = 0;
    Bytes token;
    // At position 0 the distance is a full 16,384, one more than a long run can encode, so that
    // draw falls through to a literal.
    if (pick < 5 && toWindowEnd <= kMaxLongRunCount) {
      // A token that ends exactly at the window's end.
      count = toWindowEnd;
      token = count <= kMaxShortCount    ? Literal(Bytes(count, static_cast<unsigned char>(random())))
              : count <= kMaxBackrefCount ? Backref(random() % 16384, count)
                                          : LongRun(count, static_cast<unsigned char>(random()));
    } else if (pick < 30) {
      Bytes bytes(random() % 64);
      // Only four values, so `Literal` carries bytes that repeat often.
      for (auto& b : bytes) b = static_cast<unsigned char>(random() % 4);
      count = static_cast<unsigned>(bytes.size());
      token = Literal(bytes);
    } else if (pick < 40) {
      count = random() % 64;
      token = ShortRun(count, static_cast<unsigned char>(random()));
    } else if (pick < 50) {
      // Caps the run at the end of the array, or the decoder would answer `RunTooLong`. At
      // position 16,383 that leaves 257 bytes; the added 1 makes the cap itself a possible count.
      const unsigned room = static_cast<unsigned>(kWindowArraySize - position);
      count = static_cast<unsigned>(random() % (std::min(room, kMaxLongRunCount) + 1));
      token = LongRun(count, static_cast<unsigned char>(random()));
    } else {
      count = random() % 256;
      // Sources near the destination, near the window's end, and anywhere.
      const unsigned where = random() % 3;
      // The first form lands from 300 before the position to 299 after it; adding 16,384 first
      // keeps the unsigned sum from going below zero. The second picks the last 300 offsets, where
      // a copy is likely to run into the tail.
      const unsigned source = where == 0   ? (position + 16384 - 300 + random() % 600) % 16384
                              : where == 1 ? 16383 - random() % 300
                                           : random() % 16384;
      token = Backref(source, count);
    }
    stream.insert(stream.end(), token.begin(), token.end());
    *total += count;
    position = (position + count) % 16384;
  }
  return stream;
}

// Whole, and in calls of random counts with reset clear going on from the
// reported read position: bytes and state after every call as the plain loop.
TEST_F(PayloadDecoderFile, AgreesWithThePlainLoopOnRandomStreams) {
  std::mt19937 random(12345);
  static ReferenceDecoder reference;
  for (int round = 0; round < 40; ++round) {
    std::uint64_t total = 0;
    const Bytes stream = RandomStream(random, 70000, &total);
    // Asks for up to 299 bytes less than the stream holds, so the last token used can be left
    // partly pending and that count is compared too.
    const std::uint32_t size = static_cast<std::uint32_t>(total - random() % 300);
    const Bytes resource = Resource(stream, size);

    Bytes expected;
    ASSERT_EQ(reference.DecodeWhole(resource.data(), resource.size(), &expected), DecodeResult::Ok);
    Bytes out;
    ASSERT_EQ(DecodePayloadToMemory(resource.data(), resource.size(), &out), DecodeResult::Ok);
    ASSERT_EQ(out, expected) << "round " << round;
    EXPECT_EQ(Decoder.position, reference.position);
    EXPECT_EQ(Decoder.pending, reference.pending);
    EXPECT_TRUE(TailMatchesHead());

    PlatformFile* whole = Open();
    ASSERT_EQ(DecodeResource(resource.data(), resource.size(), whole), DecodeResult::Ok);
    ASSERT_TRUE(FileClose(whole));
    EXPECT_EQ(Contents(), expected) << "round " << round;

    PlatformFile* file = Open();
    ASSERT_NE(file, nullptr);
    Bytes expectedPieces;
    std::size_t offset = 0;
    std::size_t referenceOffset = 0;
    std::uint32_t left = size;
    bool reset = true;
    while (left > 0) {
      // A piece can be 0, which must deliver nothing; if it is the first, it still performs the
      // reset.
      const std::uint32_t piece = std::min<std::uint32_t>(left, random() % 3000);
      std::size_t used = 0;
      // The decoder gets the rest of the stream and reports what it used, while the reference gets
      // the whole stream and advances its own offset. Adding up `used` must give the same place
      // after every piece, including calls served from pending bytes alone.
      ASSERT_EQ(DecodeToFile(stream.data() + offset, stream.size() - offset, file, piece, reset, &used),
                DecodeResult::Ok);
      ASSERT_EQ(reference.Decode(stream.data(), stream.size(), &referenceOffset, piece, reset, &expectedPieces),
                DecodeResult::Ok);
      offset += used;
      ASSERT_EQ(offset, referenceOffset);
      ASSERT_EQ(Decoder.position, reference.position);
      ASSERT_EQ(Decoder.pending, reference.pending);
      // From here on the window history and the pending bytes must survive between calls.
      reset = false;
      left -= piece;
    }
    ASSERT_TRUE(FileClose(file));
    EXPECT_EQ(Contents(), expected) << "round " << round;
  }
}

// The proof before a write keeps nothing and ends exactly as the decode into
// a file would: sound, cut at any of a spread of lengths, a byte changed
// anywhere, a checksum that does not match.
TEST_F(PayloadDecoderFile, TheProofEndsAsTheDecodeIntoAFileDoes) {
  std::mt19937 random(2027);
  static ReferenceDecoder reference;
  for (int round = 0; round < 6; ++round) {
    std::uint64_t total = 0;
    const Bytes stream = RandomStream(random, 40000 + 90000 * round, &total);
    Bytes decoded;
    ASSERT_EQ(reference.DecodeWhole(Resource(stream, static_cast<std::uint32_t>(total)).data(), stream.size() + 32,
                                    &decoded),
              DecodeResult::Ok);
    const Bytes sound = TaggedResource(stream, decoded);
    std::vector<Bytes> variants = {sound};
    // Keeps the header and drops at least one stream byte. `RandomStream` stops as soon as its
    // total is reached, so its last token has a nonzero count and any cut loses bytes that are
    // needed.
    for (int i = 0; i < 12; ++i) variants.push_back(Bytes(sound.begin(), sound.begin() + 32 + random() % stream.size()));
    for (int i = 0; i < 12; ++i) {
      Bytes changed = sound;
      // The mask is 1 to 255, never 0, so the byte really changes. A hit in the tag switches the
      // checksum off and may leave the result `Ok`, which is why only the 12 cuts are counted on
      // below.
      changed[random() % changed.size()] ^= static_cast<unsigned char>(1 + random() % 255);
      variants.push_back(changed);
    }
    std::size_t failures = 0;
    for (const Bytes& resource : variants) {
      PlatformFile* file = Open();
      ASSERT_NE(file, nullptr);
      const DecodeResult written = DecodeResource(resource.data(), resource.size(), file);
      ASSERT_TRUE(FileClose(file));
      EXPECT_EQ(VerifyPayloadResource(resource.data(), resource.size()), written) << "round " << round;
      failures += written != DecodeResult::Ok;
    }
    EXPECT_EQ(VerifyPayloadResource(sound.data(), sound.size()), DecodeResult::Ok);
    EXPECT_GE(failures, 12u) << "round " << round;  // every cut fails, whatever the changed bytes do
  }
}

// Into memory, a size beyond the first allocation (64 MiB) grows the output
// as the bytes come, history and all.
TEST(PayloadDecoder, MemoryOutputGrowsPastItsFirstAllocation) {
  std::mt19937 random(7);
  std::uint64_t total = 0;
  // Asks for 65 MiB, one more than the first allocation holds, so back-references also have to
  // find their sources after the output has moved.
  const Bytes stream = RandomStream(random, (std::uint64_t{64} << 20) + (1u << 20), &total);
  const Bytes resource = Resource(stream, static_cast<std::uint32_t>(total));
  static ReferenceDecoder reference;
  Bytes expected;
  ASSERT_EQ(reference.DecodeWhole(resource.data(), resource.size(), &expected), DecodeResult::Ok);
  Bytes out;
  ASSERT_EQ(DecodePayloadToMemory(resource.data(), resource.size(), &out), DecodeResult::Ok);
  EXPECT_TRUE(out == expected);
  EXPECT_EQ(Decoder.position, reference.position);
}

// `context` is the pointer stored in `DecodeProgress`, and the vector behind it must outlive the
// decode.
void RecordProgress(void* context, std::uint64_t done, std::uint64_t total) {
  auto* reports = static_cast<std::vector<std::pair<std::uint64_t, std::uint64_t>>*>(context);
  reports->emplace_back(done, total);
}

// With progress the decode goes in steps; the file and the checksum are the same.
TEST_F(PayloadDecoderFile, ProgressReportsEveryStepUpToTheTotal) {
  std::mt19937 random(99);
  std::uint64_t total = 0;
  const Bytes stream = RandomStream(random, 3000000, &total);
  static ReferenceDecoder reference;
  Bytes expected;
  const Bytes untagged = Resource(stream, static_cast<std::uint32_t>(total));
  ASSERT_EQ(reference.DecodeWhole(untagged.data(), untagged.size(), &expected), DecodeResult::Ok);
  const Bytes resource = TaggedResource(stream, expected);

  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  const DecodeProgress progress{&RecordProgress, &reports};
  PlatformFile* file = Open();
  EXPECT_EQ(DecodeResource(resource.data(), resource.size(), file, &progress), DecodeResult::Ok);
  ASSERT_TRUE(FileClose(file));
  EXPECT_EQ(Contents(), expected);
  // Fatal, because `reports.back()` below needs at least one entry; three of them show that the
  // decode really went in steps.
  ASSERT_GE(reports.size(), 3u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].second, total);
    if (i > 0) {
      // Strictly greater: a step that reports the same amount twice, such as a repeated final
      // call, would fail.
      EXPECT_GT(reports[i].first, reports[i - 1].first);
    }
  }
  EXPECT_EQ(reports.back().first, total);
}

}  // namespace
