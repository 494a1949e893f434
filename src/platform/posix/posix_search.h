// The directory search over the POSIX file system, with Windows' wildcards:
// what the platform's search and the test platform's share.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/dir_search.h"
#include "platform/posix/posix_paths.h"

struct DirectorySearch {
  std::vector<SearchEntry> entries;  // sorted by name
  std::size_t next;
};

// Null when nothing matches `pattern`; otherwise fills `first`. The pattern
// is a Windows path on the drives of `drives`.
DirectorySearch* StartPosixSearch(const char* pattern, const DriveMap& drives, SearchEntry* first);
// The same for a Unix path: the shipped tools' search. Only the mask keeps
// Windows' wildcards and their disregard of case.
DirectorySearch* StartUnixSearch(const char* pattern, SearchEntry* first);
bool NextPosixEntry(DirectorySearch* search, SearchEntry* entry);
