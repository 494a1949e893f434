/*
 * Hands the searches to the shared POSIX code; closing deletes the search object, which must not
 * be used afterwards.
 */
#include "platform/dir_search.h"

#include "platform/posix/posix_search.h"

DirectorySearch* StartDirectorySearch(const char* pattern, SearchEntry* first) {
  return StartUnixSearch(pattern, first);
}

bool NextDirectoryEntry(DirectorySearch* search, SearchEntry* entry) { return NextPosixEntry(search, entry); }

void CloseDirectorySearch(DirectorySearch* search) { delete search; }
