// The directory search over the POSIX file system, under Windows' rules for
// the pattern: what the platform's search and the test platform's share.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/dir_search.h"
#include "platform/posix/posix_paths.h"

struct DirectorySearch {
  std::vector<SearchEntry> entries;  // sorted by name
  std::size_t next;
};

// Null when nothing matches `pattern`; otherwise fills `first`.
DirectorySearch* StartPosixSearch(const char* pattern, const DriveMap& drives, SearchEntry* first);
bool NextPosixEntry(DirectorySearch* search, SearchEntry* entry);
