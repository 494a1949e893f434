// Round trips through the encoder and the decoder at every level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <zlib.h>

#include "codec_encoder_support.h"

namespace {

struct MachineFile {
  const char* kind;
  const char* path;
};

// Files of the kinds that the payload carries, as Debian packages install them.
const MachineFile kMachineFiles[] = {
    {"a 32-bit Windows executable", "/usr/lib/i386-linux-gnu/wine/i386-windows/notepad.exe"},
    {"a bitmap font", "/usr/share/wine/fonts/sserife.fon"},
    {"a bitmap font", "/usr/share/wine/fonts/coure.fon"},
    {"English text", "/usr/share/common-licenses/GPL-3"},
};

TEST(PayloadEncoderRoundTrip, MachineFilesAtEveryLevelAndLevelNineSmallest) {
  for (const MachineFile& file : kMachineFiles) {
    const Bytes input = ReadMachineFile(file.path);
    if (input.empty()) {
      ADD_FAILURE() << "missing " << file.kind << " " << file.path << " (scripts/install-deps.sh installs it)";
      continue;
    }
    SCOPED_TRACE(file.path);
    std::size_t sizes[kMaxEncodeLevel + 1] = {};
    for (int level = kMinEncodeLevel; level <= kMaxEncodeLevel; ++level) sizes[level] = ExpectRoundTrip(input, level);
    // Every level's stream is one of those that level 9 chooses the smallest of.
    for (int level = kMinEncodeLevel; level < kMaxEncodeLevel; ++level) EXPECT_LE(sizes[9], sizes[level]) << level;
    EXPECT_LT(sizes[9], input.size());
  }
}

// Back-references after literals that could have taken the literal before
// them: its byte is the one at the reference's distance, the count is below
// 255 and the longer copy reads no stale tail.
std::size_t BackReferencesShortOfTheirLiterals(const Bytes& input, const Bytes& resource) {
  const unsigned char* const stream = resource.data() + kPayloadHeaderSize;
  const std::size_t length = resource.size() - kPayloadHeaderSize;
  std::size_t offset = 0;
  std::size_t decoded = 0;
  bool after_literals = false;
  std::size_t short_of_them = 0;
  while (decoded < input.size()) {
    PayloadToken token;
    if (ReadToken(stream, length, offset, &token) != DecodeResult::Ok) break;
    if (token.kind == TOKEN_BACKREF && after_literals && token.count < kMaxBackrefCount) {
      const std::size_t before = decoded - 1;
      const std::size_t position = before % kWindowSize;
      const std::size_t distance = (decoded % kWindowSize + kWindowSize - token.source - 1) % kWindowSize + 1;
      const unsigned char source = before >= distance ? input[before - distance] : 0;  // the zero history
      const bool reads_stale_tail = distance > position && distance < kWindowSize && token.count + 1 > distance;
      if (source == input[before] && !reads_stale_tail) ++short_of_them;
    }
    after_literals = token.kind == TOKEN_LITERAL;
    decoded += token.count;
    offset += token.size;
  }
  return short_of_them;
}

TEST(PayloadEncoderRoundTrip, FastLevelsExtendBackReferencesOverTheLiteralsTheyRepeat) {
  for (const MachineFile& file : kMachineFiles) {
    const Bytes input = ReadMachineFile(file.path);
    if (input.empty()) continue;  // reported by the test above
    SCOPED_TRACE(file.path);
    for (int level = kMinEncodeLevel; level <= 5; ++level) {
      EXPECT_EQ(BackReferencesShortOfTheirLiterals(input, Encode(input, level)), 0u) << "level " << level;
    }
  }
}

// Inputs that put tokens on the window's edges: the first lap over the zero
// history, the 16,384 boundary where sources wrap, and the tail.
std::vector<std::pair<std::string, Bytes>> EdgeInputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  inputs.emplace_back("empty", Bytes{});
  inputs.emplace_back("one byte", Bytes{0x41});
  inputs.emplace_back("one zero", Bytes{0});
  inputs.emplace_back("zeros, 40000", Bytes(40000, 0));
  inputs.emplace_back("0xFF, 40000", Bytes(40000, 0xFF));
  inputs.emplace_back("noise of 200000: a stream longer than the writer's buffer", NoiseBytes(200000, 17));
  for (const std::size_t size : {16383u, 16384u, 16385u, 32767u, 32768u, 32769u, 16384u + 255u, 16384u + 257u}) {
    inputs.emplace_back("noise of " + std::to_string(size), NoiseBytes(size, static_cast<std::uint32_t>(size)));
    inputs.emplace_back("period 3 of " + std::to_string(size), Periodic("abc", size));
  }
  for (const std::string& pattern : {std::string("x"), std::string("xy"), std::string("abcdefg"),
                                     std::string(200, 'q') + "r", std::string("0123456789abcdef")}) {
    Bytes input = NoiseBytes(16384, 7);
    Append(&input, Periodic(pattern, 1000));
    Append(&input, NoiseBytes(16384 - 1000, 8));
    Append(&input, Periodic(pattern, 600));
    inputs.emplace_back("noise lap then period " + std::to_string(pattern.size()), input);
  }
  {
    Bytes input(300, 0);  // zeros at the start match the zero history
    Append(&input, NoiseBytes(500, 9));
    Append(&input, Bytes(5000, 0));
    inputs.emplace_back("zeros first", input);
  }
  {
    // A lap of noise, then the same lap again: every source lies a whole lap back.
    Bytes input = NoiseBytes(16384, 10);
    Append(&input, Bytes(input));
    Append(&input, NoiseBytes(100, 11));
    inputs.emplace_back("a lap repeated", input);
  }
  {
    // Runs that end near the array's end, and one longer than any long run.
    Bytes input = NoiseBytes(16000, 12);
    Append(&input, Bytes(20000, 0x55));
    Append(&input, NoiseBytes(10, 13));
    Append(&input, Bytes(16640, 0xAA));
    inputs.emplace_back("long runs over the boundary", input);
  }
  return inputs;
}

TEST(PayloadEncoderRoundTrip, WindowEdgesAtEveryLevel) {
  for (const auto& [name, input] : EdgeInputs()) {
    SCOPED_TRACE(name);
    for (int level = kMinEncodeLevel; level <= kMaxEncodeLevel; ++level) ExpectRoundTrip(input, level);
  }
}

// Long stretches of a short period and of one byte: paths of equal price
// that never meet, which the optimal parse cuts to bound its memory.
TEST(PayloadEncoderRoundTrip, LongPeriodicStretchesAtLevelNine) {
  Bytes input = Periodic("abcdefghij", 100000);
  Append(&input, Bytes(700000, 0));
  Append(&input, NoiseBytes(1000, 16));
  ExpectRoundTrip(input, 9);
}

TEST(PayloadEncoderRoundTrip, HeaderCarriesTagChecksumAndSize) {
  const Bytes input = Periodic("header check ", 1000);
  const Bytes resource = Encode(input, kDefaultEncodeLevel);
  ASSERT_GE(resource.size(), kPayloadHeaderSize);
  EXPECT_EQ(std::memcmp(resource.data(), kPayloadTag, sizeof kPayloadTag), 0);
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), input.data(), input.size()));
  const unsigned char expected_crc[4] = {static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
                                         static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
  EXPECT_EQ(std::memcmp(resource.data() + kChecksumOffset, expected_crc, 4), 0);
  const unsigned char expected_size[4] = {0xE8, 0x03, 0, 0};
  EXPECT_EQ(std::memcmp(resource.data() + kDecodedSizeOffset, expected_size, 4), 0);
  EXPECT_EQ(Bytes(resource.begin() + 16, resource.begin() + 32), Bytes(16, 0));

  EXPECT_EQ(Encode(Bytes{}, 1).size(), kPayloadHeaderSize);  // an empty input has no tokens
}

TEST(PayloadEncoderRoundTrip, SameBytesOnEveryRun) {
  Bytes input = ReadMachineFile("/usr/lib/i386-linux-gnu/wine/i386-windows/notepad.exe");
  if (input.empty()) input = NoiseBytes(50000, 14);
  input.resize(std::min<std::size_t>(input.size(), 120000));
  for (int level = kMinEncodeLevel; level <= kMaxEncodeLevel; ++level) {
    const Bytes first = Encode(input, level);
    std::vector<Bytes> clutter(50, Bytes(4096, static_cast<unsigned char>(level)));  // a different heap
    const Bytes second = Encode(input, level);
    EXPECT_TRUE(first == second) << "level " << level;
  }
}

TEST(PayloadEncoderRoundTrip, RefusesBadLevelsAndSizes) {
  const Bytes input(100, 1);
  for (const int level : {-1, 0, 10, 100}) {
    Bytes resource{1, 2, 3};
    EXPECT_FALSE(EncodePayload(input.data(), input.size(), level, &resource)) << level;
  }
  if (sizeof(std::size_t) > 4) {
    // Refused from the size alone, before any byte is read.
    Bytes resource;
    const std::uint64_t four_gib = std::uint64_t{1} << 32;
    EXPECT_FALSE(EncodePayload(input.data(), static_cast<std::size_t>(four_gib), 9, &resource));
    EXPECT_FALSE(EncodePayload(input.data(), static_cast<std::size_t>(four_gib + 1), 1, &resource));
  }
}

}  // namespace
