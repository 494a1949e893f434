/*
 * Joins names to directories and creates a temporary file in the same directory as its target.
 * CreateTemporaryFor swaps the name's extension for .tmp, then .000 to .999, until an exclusive
 * create succeeds; null leaves the reason in errno.
 */
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/ansi_text.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

bool IsSeparator(char c) { return c == '/' || (c == '\\' && PlatformIsWindows()); }

// Where the file name of `path` starts: after its last separator, or a
// Windows drive.
std::size_t NameStart(const std::string& path) {
  std::size_t start = 0;
  if (PlatformIsWindows() && path.size() >= 2 && path[1] == ':') start = 2;
  // Steps by whole characters, since the second byte of a double-byte character can equal a
  // backslash.
  for (std::size_t i = start; i < path.size(); i += CharacterLength(path.c_str() + i))
    if (IsSeparator(path[i])) start = i + 1;
  return start;
}

constexpr std::size_t kSuffixLength = 4;  // ".tmp", ".000"
constexpr std::size_t kShortName = 16;    // a name this short is never cut

}  // namespace

std::string FileInDirectory(const char* directory, const std::string& name) {
  if (directory == nullptr) return name;
  std::string path = directory;
  if (!path.empty() && !IsSeparator(path.back())) path += '/';
  return path + name;
}

PlatformFile* CreateTemporaryFor(const std::string& target, std::string* temporary) {
  const std::size_t nameStart = NameStart(target);
  const std::string name = target.substr(nameStart);
  std::string stem = name.substr(0, name.rfind('.') == std::string::npos ? name.size() : name.rfind('.'));
  // Keeps the temporary name within the target name's length, or 16 if that is more: a 20-byte
  // name without a dot has its stem cut to 16, and the suffix makes 20 again.
  const std::size_t room = (name.size() > kShortName ? name.size() : kShortName) - kSuffixLength;
  if (stem.size() > room) stem.resize(WholeCharacterPrefix(stem.c_str(), room));
  const std::string base = target.substr(0, nameStart) + stem;
  for (int k = -1; k < 1000; ++k) {
    char suffix[8];
    if (k < 0)
      std::strcpy(suffix, ".tmp");
    else
      std::snprintf(suffix, sizeof suffix, ".%03d", k);
    *temporary = base + suffix;
    if (NameTaken(temporary->c_str())) continue;
    // Cleared so that an old EEXIST cannot pass for a collision.
    errno = 0;
    PlatformFile* file = FileOpen(temporary->c_str(), FileMode::CreateExclusive);
    if (file != nullptr) return file;
    if (errno != EEXIST) return nullptr;  // taken since the look: the next one
  }
  errno = EEXIST;
  return nullptr;
}
