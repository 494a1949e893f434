/*
 * Finds the borders of a path's parts by scanning whole characters, copies the parts out and joins
 * them again in fixed buffers. PathInDirectory combines the directory of one path with the name of
 * another, and GamePath does so with GameDirectory, which must be filled first. A cut is reported
 * through the bool results.
 */
#include "base/paths.h"

#include <cstring>

#include "base/ansi_text.h"
#include "base/program_wide_state.h"
#include "platform/code_page.h"
#include "platform/dir_search.h"

namespace {

// Copies the `length` bytes at `source` into `target` of `size` bytes, cut to
// whole characters when they do not fit. False when cut.
bool CopyPart(const char* source, std::size_t length, char* target, std::size_t size) {
  if (target == nullptr) return length < size;
  // One byte is kept for the terminator: a buffer of 256 takes at most 255, and a pair across that
  // border is left out whole.
  const std::size_t taken = length < size ? length : WholeCharacterPrefix(source, size - 1);
  std::memcpy(target, source, taken);
  target[taken] = '\0';
  return taken == length;
}

// Appends `part` to `result` (kPathSize bytes, `used` bytes taken), cutting
// at a whole character. False when cut.
bool Append(char* result, std::size_t* used, const char* part, std::size_t length) {
  // Writes over the terminator of the text so far; `used` then grows by the bytes really copied,
  // fewer than `length` after a cut.
  const bool whole = CopyPart(part, length, result + *used, kPathSize - *used);
  *used += std::strlen(result + *used);
  return whole;
}

}  // namespace

std::size_t NameStart(const char* path) {
  std::size_t start = 0;
  for (std::size_t i = 0; path[i] != '\0'; i += CharacterLength(path + i))
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  return start;
}

std::size_t ExtensionStart(const char* path) {
  // Without a dot the extension is the empty string at the end. "a.b.c" gives 3; ".cfg" gives 0, a
  // name that is all extension.
  std::size_t dot = std::strlen(path);
  for (std::size_t i = NameStart(path); path[i] != '\0'; i += CharacterLength(path + i))
    if (path[i] == '.') dot = i;
  return dot;
}

bool SplitPath(const char* path, char* drive, char* directory, char* fileName, char* extension) {
  bool whole = true;
  const char* rest = path;
  if (path[0] != '\0' && !IsLeadByte(static_cast<unsigned char>(path[0])) && path[1] == ':') rest = path + 2;
  whole &= CopyPart(path, static_cast<std::size_t>(rest - path), drive, kDriveSize);

  // "C:\qx\a.b.c" becomes "C:", "\qx\", "a.b" and ".c". `&=` does not short-circuit, so later
  // parts are copied even after a cut.
  const char* nameStart = rest + NameStart(rest);
  const char* dot = rest + ExtensionStart(rest);
  const char* end = rest + std::strlen(rest);
  whole &= CopyPart(rest, static_cast<std::size_t>(nameStart - rest), directory, kPathPartSize);
  whole &= CopyPart(nameStart, static_cast<std::size_t>(dot - nameStart), fileName, kPathPartSize);
  whole &= CopyPart(dot, static_cast<std::size_t>(end - dot), extension, kPathPartSize);
  return whole;
}

bool JoinPath(const char* drive, const char* directory, const char* fileName,
              const char* extension, char* result) {
  std::size_t used = 0;
  bool whole = true;  // once a part is cut, nothing follows it
  result[0] = '\0';
  if (drive != nullptr && drive[0] != '\0') {
    const char text[] = {drive[0], ':'};
    whole = whole && Append(result, &used, text, 2);
  }
  if (directory != nullptr && directory[0] != '\0') {
    whole = whole && Append(result, &used, directory, std::strlen(directory));
    const char* last = LastCharacter(directory);
    if (*last != '\\' && *last != '/') whole = whole && Append(result, &used, "\\", 1);
  }
  if (fileName != nullptr) whole = whole && Append(result, &used, fileName, std::strlen(fileName));
  if (extension != nullptr && extension[0] != '\0') {
    if (extension[0] != '.') whole = whole && Append(result, &used, ".", 1);
    whole = whole && Append(result, &used, extension, std::strlen(extension));
  }
  return whole;
}

bool PathInDirectory(const char* base, const char* name, char* result) {
  char drive[kDriveSize], directory[kPathPartSize], fileName[kPathPartSize], extension[kPathPartSize];
  // Cleared before the inputs are read, so `result` must not be the buffer of `base` or `name`.
  result[0] = '\0';
  if (!SplitPath(base, drive, directory, nullptr, nullptr)) return false;
  // The directory of `name` is dropped: "sub\a.dat" in "C:\qx\" gives "C:\qx\a.dat".
  if (!SplitPath(name, nullptr, nullptr, fileName, extension)) return false;
  if (JoinPath(drive, directory, fileName, extension, result)) return true;
  result[0] = '\0';
  return false;
}

// While GameDirectory is empty the result is the bare file name, a relative path.
bool GamePath(const char* name, char* result) { return PathInDirectory(GameDirectory, name, result); }

int FileExists(const char* path) {
  SearchEntry entry;
  DirectorySearch* search = StartDirectorySearch(path, &entry);
  if (search == nullptr) return 0;
  CloseDirectorySearch(search);
  return 1;
}
