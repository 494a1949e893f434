// In-process figures for each file given: the payload encoder at every level
// beside LZ4 (fast and HC at its best level) and zlib at level 9, and the
// payload decoder into memory beside LZ4_decompress_safe on the same input,
// then the two decode loops side by side into /dev/null: the whole-resource
// loop (DecodeResource) and the window loop (DecodeToFile).
// Usage: bench_decode [--levels] FILE...   (--levels: time levels 1..9 too)
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/payload_format.h"
#include "platform/files.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// The iterator pair copies the stream from start to end, and binary mode keeps each byte as it is.
// A path that cannot be opened gives an empty vector rather than an error.
Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The seconds one call of `work` takes, in the fastest of five batches (the
// least disturbed by other work on the machine); each batch repeats it for
// at least 0.2 s, or runs it once for work that is slow on its own.
template <class Work>
double SecondsPerCall(Work work) {
  std::vector<double> batches;
  for (int batch = 0; batch < 5; ++batch) {
    int calls = 0;
    const Clock::time_point start = Clock::now();
    // The clock is read after each call, so a batch has at least one call and the division below
    // never meets zero. Work of 30 ms gives seven calls (0.21 s), and the batch counts as 0.21 /
    // 7.
    double elapsed = 0;
    do {
      work();
      ++calls;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.2);
    batches.push_back(elapsed / calls);
    // Tested after the push, so there is always a batch to take the minimum of. Work of 3 s runs
    // once and returns 3.0, instead of being repeated five times.
    if (elapsed > 2.0) break;
  }
  return *std::min_element(batches.begin(), batches.end());
}

// Megabytes of 10^6 bytes, not MiB: 5,000,000 bytes in 0.01 s is 500.
double MegabytesPerSecond(std::size_t bytes, double seconds) { return bytes / seconds / 1e6; }

// Cuts after the last slash, so "a/b.txt" prints as "b.txt"; a path without a slash is returned
// whole.
std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  bool levels = false;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--levels") == 0)
      levels = true;
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_decode [--levels] FILE...\n");
    return 2;
  }

  if (levels) {
    std::printf("In-process compression: output bytes and MB/s of input\n");
    std::printf("%-10s %10s", "file", "input");
    // Each heading is 17 characters wide with a one-digit level, the same as the " %9zu %6.1f"
    // cell printed under it; change both together.
    for (int level = kMinEncodeLevel; level <= kMaxEncodeLevel; ++level) std::printf("   qxpack-%d      ", level);
    std::printf("   lz4 -1          lz4 -12         zlib -9\n");
    for (const char* path : files) {
      const Bytes input = ReadFile(path);
      std::printf("%-10s %10zu", BaseName(path).c_str(), input.size());
      for (int level = kMinEncodeLevel; level <= kMaxEncodeLevel; ++level) {
        Bytes resource;
        const double seconds = SecondsPerCall([&] { EncodePayload(input.data(), input.size(), level, &resource); });
        std::printf(" %9zu %6.1f", resource.size(), MegabytesPerSecond(input.size(), seconds));
      }
      std::vector<char> lz4(LZ4_compressBound(static_cast<int>(input.size())));
      const char* source = reinterpret_cast<const char*>(input.data());
      int size = 0;
      double seconds = SecondsPerCall([&] {
        size = LZ4_compress_default(source, lz4.data(), static_cast<int>(input.size()), static_cast<int>(lz4.size()));
      });
      std::printf(" %9d %6.1f", size, MegabytesPerSecond(input.size(), seconds));
      seconds = SecondsPerCall([&] {
        size = LZ4_compress_HC(source, lz4.data(), static_cast<int>(input.size()), static_cast<int>(lz4.size()),
                               LZ4HC_CLEVEL_MAX);
      });
      std::printf(" %9d %6.1f", size, MegabytesPerSecond(input.size(), seconds));
      Bytes deflated(compressBound(static_cast<uLong>(input.size())));
      uLongf deflatedSize = 0;
      seconds = SecondsPerCall([&] {
        // compress2 takes the buffer's capacity in this variable and leaves the compressed length
        // there. Without the reset, the second timed call would get the first one's length as its
        // capacity.
        deflatedSize = static_cast<uLongf>(deflated.size());
        compress2(deflated.data(), &deflatedSize, input.data(), static_cast<uLong>(input.size()), 9);
      });
      std::printf(" %9lu %6.1f\n", static_cast<unsigned long>(deflatedSize), MegabytesPerSecond(input.size(), seconds));
      std::fflush(stdout);
    }
    std::printf("\n");
  }

  std::printf("In-process decoding into memory, MB/s of output (qxpack level 9, lz4 HC level %d)\n",
              LZ4HC_CLEVEL_MAX);
  std::printf("%-10s %10s %10s %10s %12s %12s %8s %12s %8s  %s\n", "file", "input", "qxpack-9", "lz4hc-12",
              "qxpack MB/s", "lz4 MB/s", "qx/lz4", "no-CRC MB/s", "qx/lz4", "target: qx/lz4 >= 0.50");
  for (const char* path : files) {
    const Bytes input = ReadFile(path);
    Bytes resource;
    if (!EncodePayload(input.data(), input.size(), kMaxEncodeLevel, &resource)) {
      std::fprintf(stderr, "bench_decode: %s: cannot encode\n", path);
      return 1;
    }
    Bytes output;
    // The round trip is proved once, outside the timing, so the timed calls below need not compare
    // their output.
    if (DecodePayloadToMemory(resource.data(), resource.size(), &output) != DecodeResult::Ok || output != input) {
      std::fprintf(stderr, "bench_decode: %s: does not round-trip\n", path);
      return 1;
    }
    const double ours = SecondsPerCall([&] {
      DecodePayloadToMemory(resource.data(), resource.size(), &output);
      benchmark::DoNotOptimize(output.data());
    });
    // The same stream without the tag: no CRC-32 over the output.
    Bytes untagged = resource;
    // XOR with 0xFF flips every bit, so the first byte changes whatever it was. The flip is made
    // on a copy, and resource stays as it was checked.
    untagged[0] ^= 0xFF;
    const double unchecked = SecondsPerCall([&] {
      DecodePayloadToMemory(untagged.data(), untagged.size(), &output);
      benchmark::DoNotOptimize(output.data());
    });

    const char* source = reinterpret_cast<const char*>(input.data());
    const int inputSize = static_cast<int>(input.size());
    std::vector<char> lz4(LZ4_compressBound(inputSize));
    const int lz4Size = LZ4_compress_HC(source, lz4.data(), inputSize, static_cast<int>(lz4.size()), LZ4HC_CLEVEL_MAX);
    std::vector<char> lz4Output(input.size());
    // LZ4_decompress_safe returns the number of bytes written, or a negative value for malformed
    // input, so the length is tested before the bytes are compared.
    if (LZ4_decompress_safe(lz4.data(), lz4Output.data(), lz4Size, inputSize) != inputSize ||
        std::memcmp(lz4Output.data(), input.data(), input.size()) != 0) {
      std::fprintf(stderr, "bench_decode: %s: lz4 does not round-trip\n", path);
      return 1;
    }
    const double theirs = SecondsPerCall([&] {
      LZ4_decompress_safe(lz4.data(), lz4Output.data(), lz4Size, inputSize);
      benchmark::DoNotOptimize(lz4Output.data());
    });
    // Both times are for the same output, so theirs / ours is this decoder's speed as a fraction
    // of LZ4's. With 5 ms ours, 3 ms unchecked and 2 ms theirs, the ratios are 0.40 and 0.67 and
    // the row says "met without the CRC".
    std::printf("%-10s %10zu %10zu %10d %12.0f %12.0f %8.2f %12.0f %8.2f  %s\n", BaseName(path).c_str(),
                input.size(), resource.size(), lz4Size, MegabytesPerSecond(input.size(), ours),
                MegabytesPerSecond(input.size(), theirs), theirs / ours, MegabytesPerSecond(input.size(), unchecked),
                theirs / unchecked, theirs / ours >= 0.5 ? "met" : theirs / unchecked >= 0.5 ? "met without the CRC" : "not met");
    std::fflush(stdout);
  }

  std::printf("\nIn-process decoding into /dev/null, MB/s of output (qxpack level 9): the whole-resource loop and"
              " the window loop, in one call and in pieces\n");
  std::printf("%-10s %10s %14s %14s %8s %14s %8s\n", "file", "input", "resource MB/s", "window MB/s", "win/res",
              "64 KiB MB/s", "win/res");
  for (const char* path : files) {
    const Bytes input = ReadFile(path);
    Bytes resource;
    if (!EncodePayload(input.data(), input.size(), kMaxEncodeLevel, &resource)) return 1;
    resource[0] ^= 0xFF;  // untagged: the window loop keeps no CRC-32, so neither does the other
    // The null device discards what it is given, so the loops are compared without the cost of a
    // disk.
    PlatformFile* sink = FileOpen("/dev/null", FileMode::Write);
    if (sink == nullptr) {
      std::fprintf(stderr, "bench_decode: cannot open /dev/null\n");
      return 1;
    }
    // DecodeResource gets the whole resource, but DecodeToFile starts past the header, so the
    // output size has to be passed to it as total.
    const unsigned char* const stream = resource.data() + kPayloadHeaderSize;
    const std::size_t length = resource.size() - kPayloadHeaderSize;
    const std::uint32_t total = static_cast<std::uint32_t>(input.size());
    // Cleared by a failing call in any batch and never set again, so one test after the timing
    // covers all three measurements.
    bool ok = true;
    const double whole = SecondsPerCall([&] { ok &= DecodeResource(resource.data(), resource.size(), sink) == DecodeResult::Ok; });
    const double window = SecondsPerCall([&] { ok &= DecodeToFile(stream, length, sink, total, true) == DecodeResult::Ok; });
    // An output of 150,000 bytes is decoded in pieces of 65,536, 65,536 and 18,928. The fifth
    // argument is true for the first piece alone, and each call reports in used how much of the
    // stream it took, so that the next call starts where it stopped.
    const double pieces = SecondsPerCall([&] {
      std::size_t read = 0;
      for (std::uint32_t done = 0; done < total;) {
        const std::uint32_t piece = std::min<std::uint32_t>(total - done, 64 * 1024);
        std::size_t used = 0;
        ok &= DecodeToFile(stream + read, length - read, sink, piece, done == 0, &used) == DecodeResult::Ok;
        read += used;
        done += piece;
      }
    });
    // Closed before the test, so the sink is released on the failing path too.
    FileClose(sink);
    if (!ok) {
      std::fprintf(stderr, "bench_decode: %s: a decode into /dev/null failed\n", path);
      return 1;
    }
    // The ratios divide the resource loop's time by the window loop's, so above 1 the window loop
    // is the faster.
    std::printf("%-10s %10zu %14.0f %14.0f %8.2f %14.0f %8.2f\n", BaseName(path).c_str(), input.size(),
                MegabytesPerSecond(input.size(), whole), MegabytesPerSecond(input.size(), window), whole / window,
                MegabytesPerSecond(input.size(), pieces), whole / pieces);
    std::fflush(stdout);
  }
  return 0;
}
