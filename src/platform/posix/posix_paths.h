// How a path of the platform's interface (Windows rules: "\" or "/" between
// parts, an optional drive letter) names a file of the POSIX file system. A
// drive letter maps to a directory of the drive map, "\" becomes "/". A path
// without a drive is taken relative to the current drive when one is mapped
// as current, and as a POSIX path otherwise. The test platform's rules: the
// shipped tools take Unix paths as they stand and never come here.
#pragma once

#include <map>
#include <string>

struct DriveMap {
  std::map<char, std::string> directories;  // by upper-case letter
  char current = 0;                          // 0: none
};

std::string PosixPath(const char* path, const DriveMap& drives);

// True when `path` names a file through a drive (a drive letter, or the
// current drive): a file of the Windows side, whose names follow Windows'
// rules, not a tool's POSIX path.
bool PathIsOnDrive(const char* path, const DriveMap& drives);

// Windows takes no "*" or "?" in a file name (ERROR_INVALID_NAME): no file
// of such a name on a drive can be asked about, made, opened, replaced or
// deleted, even where POSIX would allow one. POSIX paths keep POSIX's rules.
bool IsWildcardOnDrive(const char* path, const DriveMap& drives);
