// Shared by the archive tests: a game directory on drive C: in a scratch
// directory, a writer and a reader of archive bytes made from the format's
// own rules (independent of the code under test), and a catcher for the
// fatal exit.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../common/qxf_writer.h"
#include "../common/scratch_directory.h"
#include "exit_catch.h"
#include "archive/qxf_format.h"
#include "archive/rebuild.h"
#include "base/fatal_error.h"
#include "base/program_wide_state.h"
#include "platform/files.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_paths.h"
#include "platform_fake/host_process.h"
#include "platform_fake/host_window.h"
#include "program_state.h"

namespace archive_test {

using qxf_test::Get32;
using qxf_test::MakeArchive;
using qxf_test::Put32;
using qxf_test::TestEntry;

struct ParsedEntry {
  std::string name;
  std::uint32_t nameOffset, size, time, dataOffset;
  std::string data;
};

struct ParsedArchive {
  std::uint32_t totalSize, entryCount, headerSize, tableOffset;
  std::uint32_t slots;  // up to the first name
  std::vector<ParsedEntry> entries;
};

// Reads an archive that this system wrote and checks what every such archive
// holds: spare slots zero, data back to back from headerSize, totalSize equal
// to the length, names sorted.
inline ParsedArchive ParseWritten(const std::string& bytes) {
  ParsedArchive a{};
  EXPECT_GE(bytes.size(), 24u);
  if (bytes.size() < 24) return a;
  EXPECT_EQ(bytes.substr(0, 4), "QXFs");
  EXPECT_EQ(Get32(bytes, 4), 0x10001u);
  a.totalSize = Get32(bytes, 8);
  a.entryCount = Get32(bytes, 12);
  a.headerSize = Get32(bytes, 16);
  a.tableOffset = Get32(bytes, 20);
  EXPECT_EQ(a.tableOffset, 24u);
  EXPECT_EQ(a.totalSize, bytes.size());
  std::uint32_t firstName = a.headerSize;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;
  for (std::uint32_t i = 0; i < a.entryCount; ++i) {
    const std::size_t slot = a.tableOffset + 16 * i;
    ParsedEntry e{};
    e.nameOffset = Get32(bytes, slot);
    e.size = Get32(bytes, slot + 4);
    e.time = Get32(bytes, slot + 8);
    e.dataOffset = Get32(bytes, slot + 12);
    e.name = std::string(bytes.c_str() + e.nameOffset);
    e.data = bytes.substr(e.dataOffset, e.size);
    firstName = std::min(firstName, e.nameOffset);
    extents.emplace_back(e.dataOffset, e.size);
    a.entries.push_back(e);
  }
  a.slots = (firstName - 24) / 16;
  for (std::size_t at = 24 + 16 * a.entryCount; at < 24 + 16 * a.slots; ++at)
    EXPECT_EQ(bytes[at], '\0') << "spare slot byte " << at;
  std::sort(extents.begin(), extents.end());
  std::uint64_t next = a.headerSize;
  for (const auto& [offset, size] : extents) {
    EXPECT_EQ(offset, next) << "data not back to back";
    next = std::uint64_t{offset} + size;
  }
  EXPECT_EQ(next, bytes.size());
  for (std::size_t i = 1; i < a.entries.size(); ++i)
    EXPECT_LE(CompareEntryNames(a.entries[i - 1].name.c_str(), a.entries[i].name.c_str()), 0);
  return a;
}

inline const ParsedEntry* FindEntry(const ParsedArchive& a, const std::string& name) {
  for (const ParsedEntry& e : a.entries)
    if (e.name == name) return &e;
  return nullptr;
}

class GameDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    game_ = root_ + "/Game";
    std::filesystem::create_directory(game_);
    StartCase();
  }

  // What every case starts from; a test of several cases calls it between them.
  void StartCase() {
    HostResetPlatform();
    ResetProgramState();
    HostMapDrive('C', root_);
    std::strcpy(GameDirectory, "C:\\Game\\");
    HostExitThrows(true);
  }

  void TearDown() override {
    FileCloseAll();
    ClearFileProcessList();
    HostExitThrows(false);
  }

  std::string HostFile(const std::string& name) const { return game_ + "/" + name; }
  static std::string GameFile(const std::string& name) { return "C:\\Game\\" + name; }

  void WriteFile(const std::string& name, const std::string& bytes, std::uint32_t time = 1000000000) const {
    std::ofstream(HostFile(name), std::ios::binary) << bytes;
    const utimbuf times{time, time};
    utime(HostFile(name).c_str(), &times);
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(HostFile(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The whole file when it is small; for the sparse giants of the 4 GiB
  // tests, its length and first 64 KiB, which tell an old archive from a new.
  std::string FileImage(const std::string& name) const {
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(HostFile(name), error);
    if (error) return "(missing)";
    if (length <= (1u << 24)) return ReadFile(name);
    std::ifstream in(HostFile(name), std::ios::binary);
    std::string head(1 << 16, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    return std::to_string(length) + ":" + head;
  }

  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(game_))
      names.insert(item.path().filename().string());
    return names;
  }

  // Runs `body`; returns the code of the fatal exit it ended in, or 0 when it
  // returned.
  static std::string BoxText() {
    return HostMessageBoxes().empty() ? std::string("(no box)") : HostMessageBoxes().back().text;
  }

  static void RunRebuild(const char* name) {
    SetRebuildTarget(name);
    RebuildArchive();
  }

  ScratchDirectory scratch_;
  const std::string root_ = scratch_.path();
  std::string game_;
};

}  // namespace archive_test
