/*
 * Turns a path in Windows or POSIX form into the path to hand to the POSIX file system, using the
 * caller's drive map, and tells whether the path lies on a drive.
 */
#include "platform/posix/posix_paths.h"

#include <cctype>

namespace {

std::string WithSlashes(const std::string& path) {
  std::string result = path;
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

}  // namespace

std::string PosixPath(const char* path, const DriveMap& drives) {
  const std::string text = path;
  if (HasDriveLetter(text)) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const auto found = drives.directories.find(letter);
    std::string rest = WithSlashes(text.substr(2));
    // An unmapped drive yields a path meant not to exist, so the lookup fails instead of landing
    // in some real directory.
    if (found == drives.directories.end()) return "/nonexistent-drive-" + std::string(1, letter) + "/" + rest;
    // "c:a\b" with C mapped to "/tmp/c" becomes "/tmp/c/a/b"; the separator is added when the
    // drive letter has none after it.
    if (rest.empty() || rest[0] != '/') rest = "/" + rest;
    return found->second + rest;
  }
  const auto current = drives.directories.find(drives.current);
  if (current != drives.directories.end() && !text.empty() && (text[0] == '\\' || text[0] == '/'))
    return current->second + WithSlashes(text);
  return WithSlashes(text);
}

bool PathIsOnDrive(const char* path, const DriveMap& drives) {
  return HasDriveLetter(path) || drives.directories.find(drives.current) != drives.directories.end();
}

bool IsWildcardOnDrive(const char* path, const DriveMap& drives) {
  if (!PathIsOnDrive(path, drives)) return false;
  for (; *path != '\0'; ++path)
    if (*path == '*' || *path == '?') return true;
  return false;
}
