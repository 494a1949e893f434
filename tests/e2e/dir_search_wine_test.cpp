// The directory search's cases against the Win32 service, and the file
// services on names with wildcards, run under Wine.
// Usage: dir_search_wine_test DRIVE, where DRIVE ("R:") is an empty drive.
#include <windows.h>

#include <cstdio>
#include <string>

#include "../common/dir_search_cases.h"
#include "../common/wildcard_name_cases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dir_search_wine_test DRIVE\n");
    return 2;
  }
  const std::string root = std::string(argv[1]) + "\\";
  MakeDirSearchTree(root);
  const std::uint32_t now = DirSearchNow();
  int failures = 0;
  for (const DirSearchCase& c : kDirSearchCases) {
    const std::string found = RunDirSearch(root + c.pattern, now);
    if (found != c.found) {
      std::printf("FAIL %s: found \"%s\", expected \"%s\"\n", c.pattern, found.c_str(), c.found);
      ++failures;
    }
  }
  std::printf("%d of %d directory search cases passed\n",
              static_cast<int>(sizeof kDirSearchCases / sizeof kDirSearchCases[0]) - failures,
              static_cast<int>(sizeof kDirSearchCases / sizeof kDirSearchCases[0]));
  // After the search cases, which see every name below the root.
  CreateDirectoryA((root + "w").c_str(), nullptr);
  const std::string wildcards = CheckWildcardNames(root + "w\\");
  if (!wildcards.empty()) std::printf("FAIL names with wildcards:\n%s", wildcards.c_str());
  return failures || !wildcards.empty() ? 1 : 0;
}
