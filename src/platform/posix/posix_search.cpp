#include "platform/posix/posix_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/name_case.h"

namespace {

// Windows wildcards without regard to case: "*" any run, "?" exactly one
// byte; dots and stars left at the end of the pattern may match nothing, so
// "*.*" and "name.*" also find a name without an extension.
bool MatchesWildcards(const char* pattern, const char* name) {
  if (*name == '\0') {
    while (*pattern == '.' || *pattern == '*') ++pattern;
    return *pattern == '\0';
  }
  if (*pattern == '\0') return false;
  if (*pattern == '*') {
    for (const char* rest = name;; ++rest) {
      if (MatchesWildcards(pattern + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*pattern != '?' && FoldNameLetter(*pattern) != FoldNameLetter(*name)) return false;
  return MatchesWildcards(pattern + 1, name + 1);
}

std::uint32_t Seconds(const struct timespec& time) {
  if (time.tv_sec < 0) return 0;
  if (time.tv_sec > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(time.tv_sec);
}

// Where a pattern looks once Windows has read it as a path: the directory to
// list, the mask for its entries, and whether the directory is a drive's root.
struct SearchPlace {
  std::string directory;  // a Windows path ending in "\"
  std::string mask;       // empty: the pattern names no entry
  bool root;
};

// The rules of Windows paths: "/" is "\"; "." and ".." components are
// resolved, never above a root; an inner component loses one trailing dot
// and the last loses its trailing dots and blanks. A pattern that ends in a
// separator, or resolves to a root, names no entry.
SearchPlace PlaceOf(const char* pattern) {
  std::string path = pattern;
  for (char& c : path)
    if (c == '/') c = '\\';
  std::string prefix;
  std::size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    prefix = path.substr(0, 2);
    at = 2;
  }
  const bool rooted = at < path.size() && path[at] == '\\';
  if (rooted) prefix += '\\';
  const bool endsInSeparator = !path.empty() && path.back() == '\\';

  std::vector<std::string> parts;
  while (at < path.size()) {
    const std::size_t next = std::min(path.find('\\', at), path.size());
    std::string part = path.substr(at, next - at);
    at = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A relative path keeps its leading ".." for the file system to resolve.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (prefix.empty()) {
        parts.push_back(part);
      }
      continue;
    }
    if (at < path.size() && part.back() == '.') part.pop_back();
    parts.push_back(part);
  }
  if (!parts.empty()) {
    std::string& last = parts.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (last.empty()) parts.pop_back();
  }

  SearchPlace place{prefix, "", false};
  if (endsInSeparator || parts.empty()) return place;
  place.mask = parts.back();
  parts.pop_back();
  for (const std::string& part : parts) place.directory += part + "\\";
  place.root = parts.empty() && (rooted || !prefix.empty());
  return place;
}

// A Unix path: the directory up to the last "/", taken as it stands, and the
// mask after it ("\" and ":" are parts of names).
SearchPlace UnixPlaceOf(const char* pattern) {
  const std::string path = pattern;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return SearchPlace{"", path, false};
  return SearchPlace{path.substr(0, slash + 1), path.substr(slash + 1), false};
}

std::vector<SearchEntry> FindEntries(const SearchPlace& place, const std::string& posixDirectory) {
  std::vector<SearchEntry> found;
  if (place.mask.empty()) return found;
  std::string directory = place.directory.empty() ? "." : posixDirectory;
  if (directory.back() != '/') directory += '/';
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return found;
  while (const dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (place.root && (name == "." || name == "..")) continue;  // a root has neither
    if (!MatchesWildcards(place.mask.c_str(), name.c_str())) continue;
    // A link that leads nowhere is still an entry, as Windows lists it: its
    // name is taken.
    struct stat info;
    const bool followed = stat((directory + name).c_str(), &info) == 0;
    if (!followed && lstat((directory + name).c_str(), &info) != 0) continue;
    SearchEntry entry{};
    entry.attributes = followed && S_ISDIR(info.st_mode) ? kAttributeDirectory : 0;
    entry.creationTime = Seconds(info.st_ctim);
    entry.accessTime = Seconds(info.st_atim);
    entry.lastWriteTime = Seconds(info.st_mtim);
    entry.size = followed ? static_cast<std::uint32_t>(info.st_size) : 0;
    std::strncpy(entry.name, name.c_str(), sizeof entry.name - 1);
    found.push_back(entry);
  }
  closedir(dir);
  std::sort(found.begin(), found.end(), [](const SearchEntry& a, const SearchEntry& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  return found;
}

}  // namespace

namespace {

DirectorySearch* StartSearch(std::vector<SearchEntry> entries, SearchEntry* first) {
  if (entries.empty()) return nullptr;
  *first = entries[0];
  return new DirectorySearch{std::move(entries), 1};
}

}  // namespace

DirectorySearch* StartPosixSearch(const char* pattern, const DriveMap& drives, SearchEntry* first) {
  const SearchPlace place = PlaceOf(pattern);
  return StartSearch(FindEntries(place, PosixPath(place.directory.c_str(), drives)), first);
}

DirectorySearch* StartUnixSearch(const char* pattern, SearchEntry* first) {
  const SearchPlace place = UnixPlaceOf(pattern);
  return StartSearch(FindEntries(place, place.directory), first);
}

bool NextPosixEntry(DirectorySearch* search, SearchEntry* entry) {
  if (search->next >= search->entries.size()) return false;
  *entry = search->entries[search->next++];
  return true;
}
