// The directory search: FindFirstFileA, FindNextFileA, FindClose.
#pragma once

#include <cstdint>

constexpr std::uint32_t kAttributeDirectory = 0x10;

// What the search reports for one entry.
struct SearchEntry {
  std::uint32_t attributes;     // as the system reports them; kAttributeDirectory marks a directory
  std::uint32_t creationTime;   // seconds since 1970-01-01 00:00:00 UTC
  std::uint32_t accessTime;
  std::uint32_t lastWriteTime;
  std::uint32_t size;           // the low 32 bits of the length
  char name[260];               // the entry's own name, as the file system spells it
};

struct DirectorySearch;

// Starts a search for `pattern`; "*" and "?" in its last part are wildcards.
// Returns null when nothing matches; otherwise fills `first`.
DirectorySearch* StartDirectorySearch(const char* pattern, SearchEntry* first);

// Fills `entry` with the next match; false when there is none left.
bool NextDirectoryEntry(DirectorySearch* search, SearchEntry* entry);

void CloseDirectorySearch(DirectorySearch* search);
