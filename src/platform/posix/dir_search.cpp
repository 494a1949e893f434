/*
 * Passes the directory search to the shared POSIX search with a default DriveMap; closing simply
 * deletes the search object.
 */
#include "platform/dir_search.h"

#include "platform/posix/posix_search.h"

DirectorySearch* StartDirectorySearch(const char* pattern, SearchEntry* first) {
  return StartPosixSearch(pattern, DriveMap{}, first);
}

bool NextDirectoryEntry(DirectorySearch* search, SearchEntry* entry) { return NextPosixEntry(search, entry); }

void CloseDirectorySearch(DirectorySearch* search) { delete search; }
