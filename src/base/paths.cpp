#include "base/paths.h"

#include <cstring>

#include "base/program_wide_state.h"
#include "platform/code_page.h"
#include "platform/dir_search.h"

namespace {

// Length of the character that starts at `text`: 2 for a lead byte followed
// by a byte, else 1.
std::size_t CharLength(const char* text) {
  return (IsLeadByte(static_cast<unsigned char>(text[0])) && text[1] != '\0') ? 2 : 1;
}

// Copies the `length` bytes at `source` into `target` of `size` bytes, cut to
// whole characters when they do not fit. False when cut.
bool CopyPart(const char* source, std::size_t length, char* target, std::size_t size) {
  if (target == nullptr) return length < size;
  std::size_t taken = 0;
  while (taken < length) {
    const std::size_t unit = CharLength(source + taken);
    if (taken + unit > size - 1 || taken + unit > length) break;
    taken += unit;
  }
  std::memcpy(target, source, taken);
  target[taken] = '\0';
  return taken == length;
}

}  // namespace

const char* LastCharacter(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p != '\0'; p += CharLength(p)) last = p;
  return last;
}

namespace {

// Appends `part` to `result` (kPathSize bytes, `used` bytes taken), cutting
// at a whole character. False when cut.
bool Append(char* result, std::size_t* used, const char* part, std::size_t length) {
  const bool whole = CopyPart(part, length, result + *used, kPathSize - *used);
  *used += std::strlen(result + *used);
  return whole;
}

}  // namespace

bool SplitPath(const char* path, char* drive, char* directory, char* fileName, char* extension) {
  bool whole = true;
  const char* rest = path;
  if (path[0] != '\0' && !IsLeadByte(static_cast<unsigned char>(path[0])) && path[1] == ':') rest = path + 2;
  whole &= CopyPart(path, static_cast<std::size_t>(rest - path), drive, kDriveSize);

  const char* nameStart = rest;
  const char* lastDot = nullptr;
  for (const char* p = rest; *p != '\0'; p += CharLength(p)) {
    if (*p == '\\' || *p == '/') nameStart = p + 1;
    if (*p == '.') lastDot = p;
  }
  const char* end = rest + std::strlen(rest);
  const char* dot = (lastDot != nullptr && lastDot >= nameStart) ? lastDot : end;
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
  result[0] = '\0';
  if (!SplitPath(base, drive, directory, nullptr, nullptr)) return false;
  if (!SplitPath(name, nullptr, nullptr, fileName, extension)) return false;
  if (JoinPath(drive, directory, fileName, extension, result)) return true;
  result[0] = '\0';
  return false;
}

bool GamePath(const char* name, char* result) { return PathInDirectory(GameDirectory, name, result); }

int FileExists(const char* path) {
  SearchEntry entry;
  DirectorySearch* search = StartDirectorySearch(path, &entry);
  if (search == nullptr) return 0;
  CloseDirectorySearch(search);
  return 1;
}
