/*
 * Translates Windows paths to host paths through a table from drive letters to directories.
 * Mapping, choosing the current drive and lookup all turn letters to upper case, so "c:" and "C:"
 * agree. A platform reset empties the table and the current drive.
 */
#include "platform/host/host_paths.h"

#include <cctype>
#include <map>

#include "platform/host/call_log.h"

namespace {

std::map<char, std::string>& Drives() {
  static std::map<char, std::string> drives;
  return drives;
}

// Zero is no letter, so looking it up in the table finds nothing and no drive is current.
char& CurrentDrive() {
  static char current = 0;
  return current;
}

const bool registered = (HostOnReset(&HostClearDrives), true);

std::string WithSlashes(const std::string& path) {
  std::string result = path;
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

}  // namespace

void HostMapDrive(char letter, const std::string& directory) {
  Drives()[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = directory;
}

void HostSetCurrentDrive(char letter) {
  CurrentDrive() = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

void HostClearDrives() {
  Drives().clear();
  CurrentDrive() = 0;
}

std::string HostPath(const char* windowsPath) {
  const std::string path = windowsPath;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    const auto found = Drives().find(letter);
    std::string rest = WithSlashes(path.substr(2));
    // An unmapped drive yields a path meant not to exist, so file calls on it fail like calls on a
    // missing drive.
    if (found == Drives().end()) return "/nonexistent-drive-" + std::string(1, letter) + "/" + rest;
    // "C:a.txt" is taken from the drive's root: with C mapped to "/tmp/c" it becomes
    // "/tmp/c/a.txt".
    if (rest.empty() || rest[0] != '/') rest = "/" + rest;
    return found->second + rest;
  }
  const auto current = Drives().find(CurrentDrive());
  if (current != Drives().end() && !path.empty() && (path[0] == '\\' || path[0] == '/'))
    return current->second + WithSlashes(path);
  return WithSlashes(path);
}

bool HostPathIsOnDrive(const char* windowsPath) {
  const std::string path = windowsPath;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return true;
  return Drives().find(CurrentDrive()) != Drives().end();
}
