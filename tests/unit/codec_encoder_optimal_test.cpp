// Level 9 against an exhaustive search: the cheapest stream over every token
// at every offset, each token judged by the bytes that the decoder really
// produces there (its forward copy over the window array, tail included).
// Back-references whose source wraps above their position and whose count
// exceeds their distance read the stale tail; the encoder never emits them,
// so neither does the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "codec_encoder_support.h"

namespace {

std::uint64_t CheapestStreamSize(const Bytes& input) {
  const std::size_t n = input.size();
  std::vector<std::uint64_t> cost(n + 1, std::numeric_limits<std::uint64_t>::max());
  cost[0] = 0;
  const auto relax = [&](std::size_t to, std::uint64_t price) { cost[to] = std::min(cost[to], price); };
  // The decoder's window before the token at offset o; it depends only on the
  // bytes decoded so far, whatever tokens made them.
  std::vector<unsigned char> window(kWindowArraySize, 0);
  unsigned char saved[kMaxBackrefCount];
  for (std::size_t o = 0; o < n; ++o) {
    const std::uint64_t here = cost[o];
    const std::size_t p = o % kWindowSize;
    const std::size_t left = n - o;
    for (std::size_t k = 1; k <= std::min<std::size_t>(kMaxShortCount, left); ++k) relax(o + k, here + 1 + k);
    for (std::size_t k = 1; k <= left && input[o + k - 1] == input[o]; ++k) {
      if (k <= kMaxShortCount) relax(o + k, here + 2);
      if (k <= kMaxLongRunCount && p + k <= kWindowArraySize) relax(o + k, here + 3);
    }
    // A back-reference's first k bytes do not depend on its count, so the
    // longest that any source decodes correctly gives every shorter one too.
    std::memcpy(saved, window.data() + p, kMaxBackrefCount);
    const std::size_t reach = std::min<std::size_t>(kMaxBackrefCount, left);
    std::size_t longest = 0;
    std::size_t source = 0;
    while (source < kWindowSize && longest < reach) {
      // Byte `longest` of a copy reads window[source + longest] as it stands,
      // unless the copy wrote that index itself (sources from p - longest to
      // p): elsewhere a source whose byte there differs cannot do better.
      const unsigned char wanted = input[o + longest];
      const std::size_t own = p >= longest ? p - longest : 0;
      if (source < own || source >= p) {
        const std::size_t end = source < own ? own : kWindowSize;
        const void* const hit = std::memchr(window.data() + source + longest, wanted, end - source);
        if (hit == nullptr) {
          source = end;
          continue;
        }
        source = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - window.data()) - longest;
      }
      const std::size_t distance = source < p ? p - source : p + kWindowSize - source;
      const std::size_t most = source > p ? std::min(reach, distance) : reach;
      std::size_t good = 0;  // bytes decoded as the input has them
      std::size_t written = 0;
      while (good < most) {
        window[p + good] = window[source + good];  // the decoder's forward copy
        written = good + 1;
        if (window[p + good] != input[o + good]) break;
        ++good;
      }
      longest = std::max(longest, good);
      std::memcpy(window.data() + p, saved, written);
      ++source;
    }
    for (std::size_t k = 1; k <= longest; ++k) relax(o + k, here + 3);
    // The byte itself, placed as the decoder places it, tail kept in step.
    window[p] = input[o];
    if (p < kWindowTailSize) window[kWindowSize + p] = input[o];
  }
  return cost[n];
}

std::vector<std::pair<std::string, Bytes>> SmallInputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  const auto text = [](const char* s) { return Bytes(s, s + std::strlen(s)); };
  inputs.emplace_back("repeats and near repeats",
                      text("the cat sat on the mat; the cat sat on a hat; that cat, the mat, the hat. "
                           "abcabcabcabcabcabd xyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxy"));
  {
    Bytes input(700, 0);  // the zero history answers zeros at the start
    Append(&input, NoiseBytes(40, 1));
    Append(&input, Bytes(3, 0));
    Append(&input, NoiseBytes(40, 2));
    inputs.emplace_back("zeros first", input);
  }
  {
    Bytes input;
    for (const std::size_t run : {1u, 2u, 3u, 4u, 62u, 63u, 64u, 65u, 255u, 256u, 300u}) {
      Append(&input, NoiseBytes(5, static_cast<std::uint32_t>(run)));
      Append(&input, Bytes(run, static_cast<unsigned char>(run)));
    }
    inputs.emplace_back("runs of every size class", input);
  }
  {
    Bytes input = NoiseBytes(300, 3);
    for (const std::size_t length : {3u, 4u, 5u, 60u, 255u, 256u, 600u}) {
      Append(&input, Bytes(input.begin() + 10, input.begin() + 10 + static_cast<std::ptrdiff_t>(std::min<std::size_t>(length, 290))));
      Append(&input, NoiseBytes(2, static_cast<std::uint32_t>(length)));
    }
    inputs.emplace_back("copies of every length", input);
  }
  {
    Bytes input = NoiseBytes(200, 4);
    Append(&input, NoiseBytes(2000, 5));  // a literal run longer than 63
    inputs.emplace_back("noise", input);
  }
  const struct {
    const char* name;
    const char* path;
    std::size_t offset;
  } files[] = {
      {"English text", "/usr/share/common-licenses/GPL-3", 1000},
      {"executable", "/usr/lib/i386-linux-gnu/wine/i386-windows/notepad.exe", 0},
      {"bitmap font", "/usr/share/wine/fonts/sserife.fon", 2000},
  };
  for (const auto& file : files) {
    const Bytes whole = ReadMachineFile(file.path);
    if (whole.size() < file.offset + 2500) {
      ADD_FAILURE() << "missing " << file.path << " (scripts/install-deps.sh installs it)";
      continue;
    }
    inputs.emplace_back(file.name, Bytes(whole.begin() + static_cast<std::ptrdiff_t>(file.offset),
                                         whole.begin() + static_cast<std::ptrdiff_t>(file.offset + 2500)));
  }
  return inputs;
}

TEST(PayloadEncoderOptimal, LevelNineMatchesExhaustiveSearchOnSmallInputs) {
  for (const auto& [name, input] : SmallInputs()) {
    SCOPED_TRACE(name);
    const std::size_t size = ExpectRoundTrip(input, 9, kOneStream);
    EXPECT_EQ(size - kPayloadHeaderSize, CheapestStreamSize(input));
  }
}

// At the start of the second lap, sources just above the position wrap to the
// end of the window, and copies from there may run into the tail.
TEST(PayloadEncoderOptimal, LevelNineMatchesExhaustiveSearchAcrossTheLap) {
  const Bytes start = NoiseBytes(16384, 6);
  std::vector<std::pair<std::string, Bytes>> inputs;
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  // Short periods that begin at 16,384 and shortly before it: matches at
  // distances 1 to 254 whose sources wrap.
  const std::pair<std::size_t, std::size_t> periods[] = {{1, 0}, {2, 0}, {3, 1}, {5, 3}, {20, 120}, {2, 250}, {26, 253}};
  for (const auto& [period, before] : periods) {
    Bytes input(start.begin(), start.end() - static_cast<std::ptrdiff_t>(before));
    Append(&input, Periodic(letters.substr(0, period), before + 400));
    inputs.emplace_back("period " + std::to_string(period) + " from " + std::to_string(16384 - before), input);
  }
  {
    // A period of 200 made of noise, from 16,300: distances up to 254 wrap.
    Bytes input(start.begin(), start.end() - 84);
    const Bytes unit = NoiseBytes(200, 15);
    for (int i = 0; i < 3; ++i) Append(&input, unit);
    inputs.emplace_back("noise period 200 from 16300", input);
  }
  {
    // Bytes from the first lap's end and start again right after 16,384:
    // their sources run past 16,383 into the tail.
    Bytes input = start;
    Append(&input, Bytes(start.end() - 100, start.end()));
    Append(&input, Bytes(start.begin(), start.begin() + 200));
    Append(&input, Bytes(input.end() - 250, input.end()));
    inputs.emplace_back("first lap's ends again", input);
  }
  for (const auto& [name, input] : inputs) {
    SCOPED_TRACE(name);
    const std::size_t size = ExpectRoundTrip(input, 9, kOneStream);
    EXPECT_EQ(size - kPayloadHeaderSize, CheapestStreamSize(input));
  }
}

}  // namespace
