// The archive rebuild on a large archive, for bench/rebuild.sh:
//   bench_rebuild make DIR MIB ENTRIES   writes DIR/Big.qxf (MIB MiB of data in
//                                        ENTRIES entries) and a 4 KiB patch file
//                                        DIR/e0.f that replaces its first entry
//   bench_rebuild rebuild DIR            rebuilds DIR/Big.qxf from DIR/e0.f
// The rebuild is the installer's own: the same code, streaming through its
// 8192-byte buffer, flushed, synced and swapped in, on the POSIX platform
// that the tools ship with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "archive/rebuild.h"

namespace {

void PutLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::string EntryName(std::uint32_t i) { return "e" + std::to_string(i) + ".f"; }

int Make(const std::string& dir, std::uint64_t mib, std::uint32_t entries) {
  const std::uint64_t total = mib << 20;
  const std::uint64_t each = total / entries;
  std::uint64_t pool = 0;
  for (std::uint32_t i = 0; i < entries; ++i) pool += EntryName(i).size() + 1;
  const std::uint64_t headerSize = 24 + 16ull * entries + pool;
  std::vector<unsigned char> header(headerSize, 0);
  std::memcpy(header.data(), "QXFs", 4);
  PutLe32(&header[4], 0x10001);
  PutLe32(&header[8], static_cast<std::uint32_t>(headerSize + each * entries));
  PutLe32(&header[12], entries);
  PutLe32(&header[16], static_cast<std::uint32_t>(headerSize));
  PutLe32(&header[20], 24);
  // Names sort as strings, not as numbers; the table order does not matter
  // to the rebuild, which sorts what it writes.
  std::uint64_t name = 24 + 16ull * entries, data = headerSize;
  for (std::uint32_t i = 0; i < entries; ++i) {
    unsigned char* slot = &header[24 + 16ull * i];
    PutLe32(slot, static_cast<std::uint32_t>(name));
    PutLe32(slot + 4, static_cast<std::uint32_t>(each));
    PutLe32(slot + 8, 1000000000u + i);
    PutLe32(slot + 12, static_cast<std::uint32_t>(data));
    const std::string text = EntryName(i);
    std::memcpy(&header[name], text.c_str(), text.size() + 1);
    name += text.size() + 1;
    data += each;
  }
  std::FILE* out = std::fopen((dir + "/Big.qxf").c_str(), "wb");
  if (out == nullptr) return 1;
  std::fwrite(header.data(), 1, header.size(), out);
  std::vector<std::uint64_t> chunk(1 << 17);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::uint64_t left = each * entries; left > 0;) {
    for (std::uint64_t& word : chunk) {  // xorshift: data that no layer can shortcut
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const std::uint64_t bytes = left < chunk.size() * 8 ? left : chunk.size() * 8;
    std::fwrite(chunk.data(), 1, bytes, out);
    left -= bytes;
  }
  if (std::fclose(out) != 0) return 1;
  std::FILE* patch = std::fopen((dir + "/e0.f").c_str(), "wb");
  if (patch == nullptr) return 1;
  std::fwrite(chunk.data(), 1, 4096, patch);
  return std::fclose(patch) == 0 ? 0 : 1;
}

int Rebuild(const std::string& dir) {
  ReportFatalErrorsOnConsole("bench_rebuild");
  const std::string target = dir + "/Big.qxf", patch = dir + "/e0.f";
  QueuePatchPath(patch.c_str());
  SetRebuildTargetPath(target.c_str());
  RebuildArchive();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "make") == 0)
    return Make(argv[2], std::strtoull(argv[3], nullptr, 10), static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
  if (argc == 3 && std::strcmp(argv[1], "rebuild") == 0) return Rebuild(argv[2]);
  std::fprintf(stderr, "usage: bench_rebuild make DIR MIB ENTRIES | rebuild DIR\n");
  return 2;
}
