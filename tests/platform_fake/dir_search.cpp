/*
 * Records each search call under its Win32 name and then hands the work to the POSIX search. An
 * injected fault ends a start or a step early, but a close always frees the search.
 */
#include "platform/dir_search.h"

#include <string>

#include "platform/posix/posix_search.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_paths.h"

DirectorySearch* StartDirectorySearch(const char* pattern, SearchEntry* first) {
  if (HostRecordCall(std::string("FindFirstFileA ") + pattern)) return nullptr;
  return StartPosixSearch(pattern, HostDrives(), first);
}

bool NextDirectoryEntry(DirectorySearch* search, SearchEntry* entry) {
  if (HostRecordCall("FindNextFileA")) return false;
  return NextPosixEntry(search, entry);
}

void CloseDirectorySearch(DirectorySearch* search) {
  HostRecordCall("FindClose");
  delete search;
}
