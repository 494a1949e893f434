#include "base/file_swap.h"

#include <cstring>

#include "base/ansi_text.h"
#include "base/paths.h"
#include "platform/files.h"

namespace {

// `path` + `suffix` when it fits and is no directory; otherwise `path` with
// its last character (a double-byte one as a whole) changed to `mark`, or to
// "_" where it already is `mark`. What the name holds into `*found`.
bool BesideName(const char* path, const char* suffix, char mark, char* result, PathKind* found) {
  const std::size_t length = std::strlen(path);
  result[0] = '\0';
  const char* last = LastCharacter(path);
  if (last == nullptr) return false;
  const std::size_t suffixLength = std::strlen(suffix);
  if (length + suffixLength < kPathSize) {
    std::memcpy(result, path, length);
    std::memcpy(result + length, suffix, suffixLength + 1);
    const PathKind kind = QueryPath(result);
    if (kind != PathKind::Directory) {
      if (found != nullptr) *found = kind;
      return true;
    }
  }
  const auto keep = static_cast<std::size_t>(last - path);
  if (keep + 1 >= kPathSize) return false;
  std::memcpy(result, path, keep);
  result[keep] = *last == mark ? '_' : mark;
  result[keep + 1] = '\0';
  if (found != nullptr) *found = QueryPath(result);
  return true;
}

}  // namespace

bool NewFilePath(const char* path, char* result, PathKind* found) {
  return BesideName(path, ".qxnew", '~', result, found);
}

bool OldFilePath(const char* path, char* result, PathKind* found) {
  return BesideName(path, ".qxold", '#', result, found);
}

bool RemoveOldFile(const char* target) {
  char old[kPathSize];
  PathKind kind;
  if (!OldFilePath(target, old, &kind) || kind == PathKind::None) return true;
  return FileDelete(old);
}

void RestoreOldFile(const char* target) {
  char old[kPathSize];
  PathKind kind;
  if (QueryPath(target) != PathKind::None || !OldFilePath(target, old, &kind)) return;
  if (kind == PathKind::File) FileRename(old, target);
}

bool SwapInFile(const char* fresh, const char* target) {
  FileCopyHiddenSystem(target, fresh);
  if (FileReplace(fresh, target)) {
    RemoveOldFile(target);
    return true;
  }
  char old[kPathSize];
  PathKind kind;
  if (QueryPath(target) != PathKind::File || !OldFilePath(target, old, &kind)) return false;
  if (kind != PathKind::None && !FileDelete(old)) return false;
  if (!FileRename(target, old)) return false;
  // From here until the next rename the target has no file of its name; the
  // installation probe takes the old file for it (FindInstallation).
  if (!FileRename(fresh, target)) {
    FileRename(old, target);
    return false;
  }
  if (!FileDelete(old)) FileDeleteAtRestart(old);
  return true;
}
