#include "base/temporary_file.h"

#include <cstdio>

#include "base/fatal_error.h"
#include "base/paths.h"
#include "platform/files.h"

bool MakeTemporaryName(const char* path, char* result) {
  char drive[kDriveSize], directory[kPathPartSize], fileName[kPathPartSize];
  result[0] = '\0';
  if (!SplitPath(path, drive, directory, fileName, nullptr)) return false;
  if (!JoinPath(drive, directory, fileName, ".tmp", result)) return false;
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
    if (!FileExists(path)) return nullptr;  // free, yet the directory refuses it
  }
}
