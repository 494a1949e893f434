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

struct TestEntry {
  std::string name;
  std::string data;
  std::uint32_t time;
};

inline void Put32(std::string* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

inline std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// An archive with the entries in the table in the order given, their names
// packed in that order after `spareSlots` zero slots, `sparePool` zero bytes
// after the names, and the data back to back from headerSize.
inline std::string MakeArchive(const std::vector<TestEntry>& entries, std::uint32_t spareSlots = 0,
                               std::uint32_t sparePool = 0) {
  std::size_t pool = sparePool;
  for (const TestEntry& e : entries) pool += e.name.size() + 1;
  const std::size_t slots = entries.size() + spareSlots;
  const std::size_t headerSize = 24 + 16 * slots + pool;
  std::string bytes(headerSize, '\0');
  std::memcpy(&bytes[0], "QXFs", 4);
  Put32(&bytes, 4, 0x10001);
  Put32(&bytes, 12, static_cast<std::uint32_t>(entries.size()));
  Put32(&bytes, 16, static_cast<std::uint32_t>(headerSize));
  Put32(&bytes, 20, 24);
  std::size_t name = 24 + 16 * slots;
  std::size_t data = headerSize;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TestEntry& e = entries[i];
    Put32(&bytes, 24 + 16 * i, static_cast<std::uint32_t>(name));
    Put32(&bytes, 24 + 16 * i + 4, static_cast<std::uint32_t>(e.data.size()));
    Put32(&bytes, 24 + 16 * i + 8, e.time);
    Put32(&bytes, 24 + 16 * i + 12, static_cast<std::uint32_t>(data));
    std::memcpy(&bytes[name], e.name.c_str(), e.name.size() + 1);
    name += e.name.size() + 1;
    data += e.data.size();
  }
  for (const TestEntry& e : entries) bytes += e.data;
  Put32(&bytes, 8, static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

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
    char pattern[] = "/tmp/qv-archive-XXXXXX";
    root_ = mkdtemp(pattern);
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
    std::filesystem::remove_all(root_);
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
  static int FatalCode(const std::function<void()>& body) {
    try {
      body();
    } catch (const HostExit& exit) {
      return exit.code;
    }
    return 0;
  }

  static std::string BoxText() {
    return HostMessageBoxes().empty() ? std::string("(no box)") : HostMessageBoxes().back().text;
  }

  static void RunRebuild(const char* name) {
    SetRebuildTarget(name);
    RebuildArchive();
  }

  std::string root_;
  std::string game_;
};

}  // namespace archive_test
