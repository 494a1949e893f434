/*
 * Lists directory entries through the Windows find calls. StartDirectorySearch opens the search
 * and delivers the first match at once, NextDirectoryEntry delivers the others, and
 * CloseDirectorySearch must end each search that started. Both deliveries go through Fill.
 */
#include "platform/dir_search.h"
#include "platform/call_seam.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

struct DirectorySearch {
  HANDLE handle;
};

namespace {

// FILETIME counts 100 ns from 1601; the search entry counts seconds from 1970.
std::uint32_t Seconds(const FILETIME& time) {
  const unsigned long long ticks =
      (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // 1970-01-01 in FILETIME ticks. A time 25000000 ticks later gives 2 seconds; earlier times give
  // 0, and times too late for 32 bits give the largest value.
  const unsigned long long epoch = 116444736000000000ULL;
  if (ticks < epoch) return 0;
  const unsigned long long seconds = (ticks - epoch) / 10000000ULL;
  return seconds > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
}

void Fill(const WIN32_FIND_DATAA& data, SearchEntry* entry) {
  // FILE_ATTRIBUTE_NORMAL stands for "no other attribute", so it becomes 0.
  entry->attributes = data.dwFileAttributes == FILE_ATTRIBUTE_NORMAL ? 0 : data.dwFileAttributes;
  entry->creationTime = Seconds(data.ftCreationTime);
  entry->accessTime = Seconds(data.ftLastAccessTime);
  entry->lastWriteTime = Seconds(data.ftLastWriteTime);
  entry->size = data.nFileSizeLow;
  std::memcpy(entry->name, data.cFileName, sizeof entry->name);
  entry->name[sizeof entry->name - 1] = '\0';
}

}  // namespace

DirectorySearch* StartDirectorySearch(const char* pattern, SearchEntry* first) {
  NotePlatformCall(PlatformCall::StartDirectorySearch);
  WIN32_FIND_DATAA data;
  const HANDLE handle = FindFirstFileA(pattern, &data);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  auto* search = static_cast<DirectorySearch*>(std::malloc(sizeof(DirectorySearch)));
  if (search == nullptr) {
    // No record will reach the caller, so the find handle has to be closed here.
    FindClose(handle);
    return nullptr;
  }
  search->handle = handle;
  Fill(data, first);
  return search;
}

bool NextDirectoryEntry(DirectorySearch* search, SearchEntry* entry) {
  NotePlatformCall(PlatformCall::NextDirectoryEntry);
  WIN32_FIND_DATAA data;
  // False covers both the end of the list and a failure.
  if (!FindNextFileA(search->handle, &data)) return false;
  Fill(data, entry);
  return true;
}

void CloseDirectorySearch(DirectorySearch* search) {
  NotePlatformCall(PlatformCall::CloseDirectorySearch);
  FindClose(search->handle);
  std::free(search);
}
