// What the directory search reports for a small tree, as a table that runs
// against the test platform and against the Win32 service under Wine, with the
// same expected results.
//
// The tree sits at the root of a drive. A result lists the entries found,
// sorted by name: a directory as "name\", a file as "name=size"; empty when
// nothing matches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dir_search.h"

struct DirSearchTreeEntry {
  const char* path;  // below the drive's root; a trailing "\" makes a directory
  const char* data;
};

inline const DirSearchTreeEntry kDirSearchTree[] = {
    {"Quorvelle.exe", "abc"},
    {"t\\", nullptr},
    {"t\\Quorvelle.exe", "abc"},
    {"t\\Fonts.qxf", "QXFs0000"},
    {"t\\readme.txt", "hello"},
    {"t\\Games\\", nullptr},
    {"t\\Games\\Quorvelle.exe\\", nullptr},  // a directory named like the executable
    {"t\\Games\\a.txt", "a"},
};

struct DirSearchCase {
  const char* pattern;  // below the drive's root
  const char* found;
};

inline const DirSearchCase kDirSearchCases[] = {
    {"t\\Quorvelle.exe", "Quorvelle.exe=3"},
    {"t\\quorvelle.EXE", "Quorvelle.exe=3"},  // any case; the name as stored
    {"t\\Quorvelle", ""},                     // no partial match
    {"t\\", ""},                              // an empty "File": nothing to look for
    {"t\\*", ".\\ ..\\ Fonts.qxf=8 Games\\ Quorvelle.exe=3 readme.txt=5"},
    {"t\\*.*", ".\\ ..\\ Fonts.qxf=8 Games\\ Quorvelle.exe=3 readme.txt=5"},
    {"t\\*.qxf", "Fonts.qxf=8"},
    {"t\\?onts.qx?", "Fonts.qxf=8"},
    {"t\\Font??.qxf", ""},  // "?" is exactly one character
    {"t\\nothing*", ""},
    {"t\\Games.*", "Games\\"},  // a trailing ".*" also matches no extension
    {"t\\?", ".\\"},
    {"t\\??", "..\\"},
    {"t\\Games\\Quorvelle.exe", "Quorvelle.exe\\"},
    {"t\\Games\\*.exe", "Quorvelle.exe\\"},
    {"t\\Games\\Quorvelle.exe\\", ""},
    {"t/Games/a.txt", "a.txt=1"},
    {"t\\Games\\..\\Fonts.qxf", "Fonts.qxf=8"},
    {"t\\Fonts.qxf. .", "Fonts.qxf=8"},  // trailing dots and blanks are dropped
    {"t\\.", "t\\"},                     // "." and ".." name directories by their own names
    {"t\\Games\\..", "t\\"},
    {"t\\..", ""},                       // the root itself has no name
    {"*", "Quorvelle.exe=3 t\\"},        // the root has no "." or ".."
    {"t\\missing\\*", ""},
    {"missing\\Quorvelle.exe", ""},
};

// Makes the tree below `root`, a host or Windows path of the drive's root.
inline void MakeDirSearchTree(const std::string& root) {
  for (const DirSearchTreeEntry& entry : kDirSearchTree) {
    std::string path = entry.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::filesystem::path full = std::filesystem::path(root) / path;
    if (!entry.data) {
      std::filesystem::create_directories(full);
      continue;
    }
    std::ofstream(full, std::ios::binary) << entry.data;
  }
}

// Runs the search for `pattern` and formats what it found. Entries whose times
// are not within a day of `now` (all of the tree is new) are marked "(time)".
inline std::string RunDirSearch(const std::string& pattern, std::uint32_t now) {
  std::vector<SearchEntry> entries;
  SearchEntry entry;
  std::memset(&entry, 0xA5, sizeof entry);  // a canary the search must overwrite
  DirectorySearch* search = StartDirectorySearch(pattern.c_str(), &entry);
  if (search) {
    do {
      entries.push_back(entry);
      std::memset(&entry, 0xA5, sizeof entry);
    } while (NextDirectoryEntry(search, &entry));
    CloseDirectorySearch(search);
  }
  std::sort(entries.begin(), entries.end(), [](const SearchEntry& a, const SearchEntry& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  std::string found;
  for (const SearchEntry& e : entries) {
    if (!found.empty()) found += " ";
    if (std::memchr(e.name, '\0', sizeof e.name) == nullptr) {
      found += "(unterminated)";
      continue;
    }
    found += e.name;
    found += (e.attributes & kAttributeDirectory) ? "\\" : "=" + std::to_string(e.size);
    const std::uint32_t day = 24 * 60 * 60;
    if (e.lastWriteTime + day < now || e.lastWriteTime > now + day) found += "(time)";
  }
  return found;
}

inline std::uint32_t DirSearchNow() { return static_cast<std::uint32_t>(std::time(nullptr)); }
