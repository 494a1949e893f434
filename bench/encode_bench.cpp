// Encoder speed and output size per level, on files that Debian packages put
// on the machine: a 32-bit Windows executable, Windows bitmap fonts and
// English text. Prints throughput (bytes_per_second) and the resource size
// relative to the input ("ratio") for each file and level.
//
//   bench_encode [--benchmark_filter=...]
//   QV_BENCH_FILES="name=path:path ..." to encode other files
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <glob.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "codec/encoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Input {
  std::string name;
  Bytes bytes;
};

void AppendFile(const std::string& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  out->insert(out->end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "name=pattern:pattern" → the named concatenation of every matching file.
Input ReadInput(const std::string& item) {
  Input input;
  const std::size_t equals = item.find('=');
  input.name = item.substr(0, equals);
  std::stringstream patterns(item.substr(equals + 1));
  for (std::string pattern; std::getline(patterns, pattern, ':');) {
    glob_t found = {};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) AppendFile(found.gl_pathv[i], &input.bytes);
    }
    globfree(&found);
  }
  return input;
}

const char* const kDefaultInputs =
    "exe=/usr/lib/i386-linux-gnu/wine/i386-windows/notepad.exe "
    "fonts=/usr/share/wine/fonts/*.fon "
    "text=/usr/share/common-licenses/GPL-3:/usr/share/common-licenses/GPL-2:/usr/share/common-licenses/LGPL-2.1";

void EncodeLevel(benchmark::State& state, const Input* input, int level) {
  Bytes resource;
  for (auto _ : state) {
    EncodePayload(input->bytes.data(), input->bytes.size(), level, &resource);
    benchmark::DoNotOptimize(resource.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->bytes.size()));
  state.counters["bytes_in"] = static_cast<double>(input->bytes.size());
  state.counters["bytes_out"] = static_cast<double>(resource.size());
  state.counters["ratio"] = static_cast<double>(resource.size()) / static_cast<double>(input->bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  const char* specs = std::getenv("QV_BENCH_FILES");
  std::stringstream list(specs != nullptr ? specs : kDefaultInputs);
  static std::vector<Input> inputs;
  for (std::string item; list >> item;) {
    Input input = ReadInput(item);
    if (input.bytes.empty()) {
      std::fprintf(stderr, "bench_encode: skipping %s: no such files\n", item.c_str());
      continue;
    }
    inputs.push_back(std::move(input));
  }
  for (const Input& input : inputs) {
    for (int level = kMinEncodeLevel; level <= kMaxEncodeLevel; ++level) {
      benchmark::RegisterBenchmark(("encode/" + input.name + "/level" + std::to_string(level)).c_str(), EncodeLevel,
                                   &input, level)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
