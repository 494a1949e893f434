#include "base/file_swap.h"

#include <cstdio>
#include <cstring>

#include "base/ansi_text.h"
#include "base/paths.h"
#include "platform/files.h"

namespace {

// The last characters of the short names, new and old apart, so that the two
// names of one swap never meet. None of them is a letter, a digit or "_", so
// that no name of the game, of a rebuild's temporary or of a compressed
// setup file ("SETUP.EX_") is among them.
const char kNewMarks[] = "~!$%&";
const char kOldMarks[] = "#@^{}";

// "NAME.qxold1" to "NAME.qxold9": old files that stay held.
constexpr int kHeldOldNames = 9;

bool IsFile(PathKind kind) { return kind == PathKind::File || kind == PathKind::ReadOnlyFile; }

// Wine reports the delete of a file that a program maps as done, and leaves
// the file under its name: only a name that is free counts.
bool RemoveFile(const char* path) { return FileDelete(path) && QueryPath(path) == PathKind::None; }

// `path` + `suffix` into `result`, when it fits in 259 characters.
bool WithSuffix(const char* path, const char* suffix, char* result) {
  const std::size_t length = std::strlen(path);
  const std::size_t suffixLength = std::strlen(suffix);
  result[0] = '\0';
  if (length == 0 || length + suffixLength >= kPathSize) return false;
  std::memcpy(result, path, length);
  std::memcpy(result + length, suffix, suffixLength + 1);
  return true;
}

// The first name that nothing has among `path` with its last character (a
// double-byte one as a whole) changed to one of `marks`.
bool FreeShortName(const char* path, const char* marks, char* result) {
  result[0] = '\0';
  const char* last = LastCharacter(path);
  if (last == nullptr) return false;
  const auto keep = static_cast<std::size_t>(last - path);
  if (keep + 1 >= kPathSize) return false;
  std::memcpy(result, path, keep);
  result[keep + 1] = '\0';
  for (const char* mark = marks; *mark != '\0'; ++mark) {
    if (*mark == *last && last[1] == '\0') continue;  // that is `path` itself
    result[keep] = *mark;
    if (QueryPath(result) == PathKind::None) return true;
  }
  result[0] = '\0';
  return false;
}

bool HeldOldName(const char* path, int number, char* result) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".qxold%d", number);
  return WithSuffix(path, suffix, result);
}

bool FreeHeldOldName(const char* path, char* result) {
  for (int number = 1; number <= kHeldOldNames; ++number)
    if (HeldOldName(path, number, result) && QueryPath(result) == PathKind::None) return true;
  return false;
}

// Deletes what can be deleted under "NAME.qxold1" to "NAME.qxold9"; true
// when none is left.
bool RemoveHeldOldFiles(const char* path) {
  bool none = true;
  char held[kPathSize];
  for (int number = 1; number <= kHeldOldNames; ++number) {
    if (!HeldOldName(path, number, held) || !IsFile(QueryPath(held))) continue;
    if (!RemoveFile(held)) none = false;
  }
  return none;
}

// Frees a name for the old file of `target` into `old`: its old-file name,
// once what an earlier run left there is deleted or, still held, has moved
// on to a free held-file name; otherwise a short name that nothing has.
bool FreeStepAsideName(const char* target, char* old) {
  RemoveHeldOldFiles(target);
  PathKind kind;
  if (OldFilePath(target, old, &kind)) {
    if (kind == PathKind::None || (IsFile(kind) && RemoveFile(old))) return true;
    char held[kPathSize];
    if (IsFile(kind) && FreeHeldOldName(target, held) && FileRename(old, held)) {
      FileDeleteAtRestart(held);  // asked again under its new name
      return true;
    }
  }
  return FreeShortName(target, kOldMarks, old);
}

}  // namespace

bool NewFilePath(const char* path, char* result, PathKind* found) {
  if (WithSuffix(path, ".qxnew", result)) {
    const PathKind kind = QueryPath(result);
    if (kind != PathKind::Directory) {
      if (found != nullptr) *found = kind;
      return true;
    }
  }
  if (found != nullptr) *found = PathKind::None;
  return FreeShortName(path, kNewMarks, result);
}

bool OldFilePath(const char* path, char* result, PathKind* found) {
  if (!WithSuffix(path, ".qxold", result)) return false;
  const PathKind kind = QueryPath(result);
  if (found != nullptr) *found = kind;
  return kind != PathKind::Directory;
}

bool CanStepAside(const char* target) {
  char name[kPathSize];
  PathKind kind;
  if (OldFilePath(target, name, &kind)) {
    if (kind == PathKind::None) return true;
    char held[kPathSize];
    // Whether it can be deleted shows only when it is: a mapped file opens.
    if (kind == PathKind::File && FileOpensForReplace(name) && FreeHeldOldName(target, held)) return true;
  }
  return FreeShortName(target, kOldMarks, name);
}

bool RemoveOldFile(const char* target) {
  bool none = RemoveHeldOldFiles(target);
  char old[kPathSize];
  PathKind kind;
  if (OldFilePath(target, old, &kind) && IsFile(kind) && !RemoveFile(old)) none = false;
  return none;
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
  if (QueryPath(target) != PathKind::File || !FreeStepAsideName(target, old)) return false;
  if (!FileRename(target, old)) return false;
  // From here until the next rename the target has no file of its name; the
  // installation probe takes the old file under its old-file name for it
  // (FindInstallation), never one under a short name.
  if (!FileRename(fresh, target)) {
    FileRename(old, target);
    return false;
  }
  if (!RemoveFile(old)) FileDeleteAtRestart(old);
  return true;
}
