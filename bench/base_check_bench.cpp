// The check of the installed base before the first write, beside the same
// check without a base and the whole run (the check, the patch file written
// and the rebuild): the installed Fonts.qxf opened and the bytes of every
// entry that the rebuild keeps read and summed. On the test platform over
// real files, for an archive of the shipped size (333,652 bytes) and one a
// hundred times it, made from files under /usr/share. Figures only; the
// run's lines go to standard output, so keep the figures with
// --benchmark_out=FILE --benchmark_out_format=console.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/common/qxf_writer.h"
#include "actions/installed_base.h"
#include "actions/process_actions.h"
#include "actions/table_plan.h"
#include "actions/update_version.h"
#include "base/fatal_error.h"
#include "base/program_wide_state.h"
#include "codec/checksum.h"
#include "extraction/extraction.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_paths.h"
#include "platform_fake/host_resources.h"
#include "ui/main_window.h"

namespace {

std::uint32_t Crc(const std::string& bytes) {
  return UpdateCrc32(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// An installed game whose Fonts.qxf holds about `bytes` of files from the
// machine, one entry each, and the record of an update that replaces its
// first entry and keeps the rest.
struct Installation {
  std::string drive;
  std::string archive;  // its bytes, laid again before each run
  std::vector<std::string> names;
  std::vector<BaseEntry> kept;
  std::vector<ResourceSum> sums;
  std::vector<ProcessAction> table;
  RebuildBase bases[2];
  const char* versions[2] = {"1.0.0", nullptr};

  explicit Installation(std::size_t bytes) {
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             "/usr/share", std::filesystem::directory_options::skip_permission_denied, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      if (it->is_regular_file(error) && !it->is_symlink(error)) paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<qxf_test::TestEntry> entries;
    std::size_t total = 0;
    for (const std::string& path : paths) {
      if (total >= bytes) break;
      std::ifstream in(path, std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), {});
      if (data.empty()) continue;
      data.resize(std::min(data.size(), bytes - total));
      char name[16];
      std::snprintf(name, sizeof name, "f%05zu.f", entries.size());
      total += data.size();
      entries.push_back({name, data, 1});
    }
    archive = qxf_test::MakeArchive(entries);
    names.reserve(entries.size());
    for (const qxf_test::TestEntry& entry : entries) names.push_back(entry.name);
    for (std::size_t i = 1; i < entries.size(); ++i)
      kept.push_back({names[i].c_str(), static_cast<std::uint32_t>(entries[i].data.size()), Crc(entries[i].data)});
    kept.push_back({nullptr, 0, 0});
    bases[0] = {1, kept.data()};
    bases[1] = {0, nullptr};

    char pattern[] = "/tmp/qv-base-bench-XXXXXX";
    drive = mkdtemp(pattern);
    std::filesystem::create_directories(drive + "/Games/Quorvelle");
    HostMapDrive('C', drive);
    std::strcpy(GameDirectory, "C:\\Games\\Quorvelle\\");
    std::strcpy(InstalledVersion, "1.0.0");
    CreateMainWindow();
    const std::string patch = "the new first font " + std::string(4096, 'p');
    HostAddResource(111, patch);
    sums = {{111, static_cast<std::uint32_t>(patch.size()), Crc(patch)}, {0, 0, 0}};
    RecordedSums = sums.data();
    table = {{PA_QUEUE_PATCH, "1.1.0", names[0].c_str(), nullptr, nullptr, 111},
             {PA_REBUILD, "1.1.0", "Fonts.qxf", nullptr, nullptr, 0},
             {PA_END, nullptr, nullptr, nullptr, nullptr, 0}};
    Lay();
  }
  ~Installation() { std::filesystem::remove_all(drive); }

  void Lay() const {
    std::ofstream(drive + "/Games/Quorvelle/Fonts.qxf", std::ios::binary | std::ios::trunc) << archive;
    std::filesystem::remove(drive + "/Games/Quorvelle/" + names[0]);
  }
  void UseBase(bool withBase) {
    RecordedBase = withBase ? InstalledBase{versions, bases} : InstalledBase{BaseVersions, RebuildBases};
  }
};

Installation& Game(std::int64_t scale) {
  static Installation shipped(333652);
  static Installation large(333652 * 100);
  Installation& game = scale == 1 ? shipped : large;
  HostMapDrive('C', game.drive);
  return game;
}

void Label(benchmark::State& state, const Installation& game) {
  state.SetLabel(std::to_string(game.archive.size()) + " bytes, " + std::to_string(game.names.size()) + " entries");
  const auto bytes = static_cast<std::int64_t>(game.archive.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

// The check alone (it writes nothing): with the base record, and without.
void CheckOnly(benchmark::State& state) {
  Installation& game = Game(state.range(0));
  game.UseBase(state.range(1) != 0);
  for (auto _ : state) {
    if (!CheckTableTargets(PlanTable(game.table.data()))) state.SkipWithError("the check refused the base");
    HostClearCalls();
  }
  Label(state, game);
}
BENCHMARK(CheckOnly)->ArgNames({"scale", "base"})->Args({1, 0})->Args({1, 1})->Args({100, 0})->Args({100, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole run over a fresh copy of the archive each time.
void WholeRun(benchmark::State& state) {
  Installation& game = Game(state.range(0));
  game.UseBase(state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    game.Lay();
    HostClearCalls();
    std::memset(&TempFileList, 0, sizeof TempFileList);  // a process makes ten at most
    state.ResumeTiming();
    if (RunProcessActions(game.table.data()) != 1) state.SkipWithError("the run failed");
  }
  Label(state, game);
}
BENCHMARK(WholeRun)->ArgNames({"scale", "base"})->Args({1, 0})->Args({1, 1})->Args({100, 0})->Args({100, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
