/*
 * Finds a free name beside a target, creates a file there and later moves the finished file into
 * the target's place. A commit closes the file before placing it and reports the first step that
 * failed; a failure in either half removes the temporary.
 */
#include "base/temporary_file.h"

#include <cerrno>
#include <cstdio>

#include "base/fatal_error.h"
#include "base/file_swap.h"
#include "base/paths.h"
#include "platform/files.h"

bool MakeTemporaryName(const char* path, char* result) {
  char drive[kDriveSize], directory[kPathPartSize], fileName[kPathPartSize];
  result[0] = '\0';
  if (!SplitPath(path, drive, directory, fileName, nullptr)) return false;
  if (!JoinPath(drive, directory, fileName, ".tmp", result)) return false;
  // The target's own extension is dropped: for "a.dat" the candidates are "a.tmp", "a.000",
  // "a.001", and after ".999" the number grows to four digits.
  for (unsigned k = 0; FileExists(result); ++k) {
    char extension[16];
    std::snprintf(extension, sizeof extension, ".%03u", k);
    if (!JoinPath(drive, directory, fileName, extension, result)) return false;
  }
  return true;
}

PlatformFile* CreateTemporaryBeside(const char* target, char* path, TemporaryUse use, int* index) {
  for (;;) {
    if (!MakeTemporaryName(target, path)) {
      path[0] = '\0';
      return nullptr;
    }
    const int registered = use == TemporaryUse::Registered ? RegisterTempFile(path) : -1;
    if (index != nullptr) *index = registered;
    PlatformFile* file = FileOpen(path, FileMode::CreateExclusive);
    if (file != nullptr) return file;
    if (registered >= 0) MarkTempFileFinished(registered);
    // A name that exists now was taken since the look, so the loop picks again; without this test
    // a directory that refuses new files would keep it going forever.
    if (!FileExists(path)) return nullptr;  // free, yet the directory refuses it
  }
}

CommitResult CloseTemporary(PlatformFile* file, const char* temporary, bool written) {
  CommitResult result{written ? CommitStep::Done : CommitStep::Write, written ? 0 : errno};
  const auto step = [&result](CommitStep kind, bool done) {
    if (done || result.failed != CommitStep::Done) return;
    result.failed = kind;
    result.reason = errno;
  };
  // Cleared before each step, so that one failing without setting errno reports 0, not a stale
  // value.
  errno = 0;
  if (result.failed == CommitStep::Done) step(CommitStep::Flush, FileFlush(file));
  errno = 0;
  if (result.failed == CommitStep::Done) step(CommitStep::Sync, FileSync(file));
  errno = 0;
  // Runs after a failed step too; its own failure then leaves the earlier step and reason in
  // place.
  step(CommitStep::Close, FileClose(file));
  if (result.failed != CommitStep::Done) FileDelete(temporary);
  return result;
}

CommitResult PlaceTemporary(const char* temporary, const char* target, ReplaceRule rule) {
  errno = 0;
  const bool placed = rule == ReplaceRule::Swap ? SwapInFile(temporary, target) : FileReplace(temporary, target);
  if (placed) return CommitResult{CommitStep::Done, 0};
  // Takes errno before FileDelete can change it.
  const CommitResult result{CommitStep::Replace, errno};
  FileDelete(temporary);
  return result;
}

CommitResult CommitTemporary(PlatformFile* file, const char* temporary, const char* target, bool written,
                             ReplaceRule rule) {
  const CommitResult closed = CloseTemporary(file, temporary, written);
  return closed.failed != CommitStep::Done ? closed : PlaceTemporary(temporary, target, rule);
}
