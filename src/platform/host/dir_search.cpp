/*
 * Imitates the Windows directory search by reading the whole directory at the start and handing
 * out the sorted result one entry at a time. StartDirectorySearch returns the first match and
 * keeps the list in a heap object; NextDirectoryEntry walks it by index, so later changes on disk
 * don't show. The caller owns the search until CloseDirectorySearch deletes it.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/call_log.h"
#include "platform/host/host_paths.h"

struct DirectorySearch {
  std::vector<SearchEntry> entries;
  std::size_t next;
};

namespace {

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Windows wildcards without regard to case: "*" any run, "?" any one byte.
bool MatchesWildcards(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') {
    // The star tries each remaining suffix, the empty one included: "*.dat" on "a.dat" fails at
    // "a.dat" and succeeds at ".dat".
    for (const char* rest = name;; ++rest) {
      if (MatchesWildcards(pattern + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  if (*pattern != '?' && Fold(*pattern) != Fold(*name)) return false;
  return MatchesWildcards(pattern + 1, name + 1);
}

std::uint32_t Seconds(const struct timespec& time) {
  // Clamps to what 32 unsigned bits hold: times before 1970 become 0, times too late become
  // 0xFFFFFFFF.
  if (time.tv_sec < 0) return 0;
  if (time.tv_sec > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(time.tv_sec);
}

std::vector<SearchEntry> FindEntries(const char* pattern) {
  std::vector<SearchEntry> found;
  const std::string path = HostPath(pattern);
  const std::size_t slash = path.rfind('/');
  // The directory keeps its trailing slash because entry names are appended to it directly below.
  const std::string directory = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty()) return found;  // "dir\" names no entry
  // On Windows "*.*" also matches names without a dot, which the plain matcher would refuse.
  if (last == "*.*") last = "*";
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return found;
  while (const dirent* item = readdir(dir)) {
    if (!MatchesWildcards(last.c_str(), item->d_name)) continue;
    struct stat info;
    // stat follows links, so a link to nowhere is left out of the result.
    if (stat((directory + item->d_name).c_str(), &info) != 0) continue;
    SearchEntry entry{};
    entry.attributes = S_ISDIR(info.st_mode) ? kAttributeDirectory : 0;
    entry.creationTime = Seconds(info.st_ctim);
    entry.accessTime = Seconds(info.st_atim);
    entry.lastWriteTime = Seconds(info.st_mtim);
    entry.size = static_cast<std::uint32_t>(info.st_size);
    // The entry was zeroed, so copying at most 259 bytes leaves a terminator; longer names are
    // cut.
    std::strncpy(entry.name, item->d_name, sizeof entry.name - 1);
    found.push_back(entry);
  }
  closedir(dir);
  // readdir gives no fixed order; sorting by bytes makes runs repeatable.
  std::sort(found.begin(), found.end(), [](const SearchEntry& a, const SearchEntry& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  return found;
}

}  // namespace

DirectorySearch* StartDirectorySearch(const char* pattern, SearchEntry* first) {
  if (HostRecordCall(std::string("FindFirstFileA ") + pattern)) return nullptr;
  std::vector<SearchEntry> entries = FindEntries(pattern);
  if (entries.empty()) return nullptr;
  *first = entries[0];
  // Entry 0 has already gone to the caller, so the next one is 1.
  return new DirectorySearch{std::move(entries), 1};
}

bool NextDirectoryEntry(DirectorySearch* search, SearchEntry* entry) {
  if (HostRecordCall("FindNextFileA")) return false;
  if (search->next >= search->entries.size()) return false;
  *entry = search->entries[search->next++];
  return true;
}

void CloseDirectorySearch(DirectorySearch* search) {
  HostRecordCall("FindClose");
  delete search;
}
