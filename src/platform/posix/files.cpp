/*
 * Provides the file service for POSIX by translating paths with a default DriveMap and handing
 * most of the work to shared helpers. Functions that refuse wildcard names test the path as given,
 * before it is translated. Reads, writes and seeks go straight to the stdio stream, and
 * OpenPosixFile or OpenPosixWhole supplies the PlatformFile they work on.
 */
#include "platform/files.h"

#include <unistd.h>

#include "platform/posix/posix_files.h"
#include "platform/posix/posix_paths.h"

namespace {

const DriveMap kNoDrives;

bool HasWildcard(const char* path) { return IsWildcardOnDrive(path, kNoDrives); }

std::string PathOf(const char* path) { return PosixPath(path, kNoDrives); }

}  // namespace

PlatformFile* FileOpen(const char* path, FileMode mode) {
  if (HasWildcard(path)) return nullptr;
  // Both forms are passed on: the path as the caller wrote it and the translated one.
  return OpenPosixFile(path, PathOf(path), mode);
}

std::size_t FileRead(PlatformFile* file, void* buffer, std::size_t count) {
  // Counts bytes, so a result below `count` means the end of the file or an error.
  return std::fread(buffer, 1, count, file->stream);
}

std::size_t FileWrite(PlatformFile* file, const void* buffer, std::size_t count) {
  return std::fwrite(buffer, 1, count, file->stream);
}

bool FileSeek(PlatformFile* file, std::uint64_t offset) {
  // The offset is converted to the signed off_t that fseeko takes and counts from the start of the
  // file.
  return fseeko(file->stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool FileLength(PlatformFile* file, std::uint64_t* length) { return PosixFileLength(file, length); }

bool FileFlush(PlatformFile* file) { return std::fflush(file->stream) == 0; }

// Syncs what the stream has already handed to the system; call FileFlush first, or buffered bytes
// are left out.
bool FileSync(PlatformFile* file) { return fsync(fileno(file->stream)) == 0; }

bool FileClose(PlatformFile* file) { return ClosePosixFile(file); }

void FileCloseAll() { CloseEveryPosixFile(); }

PathKind QueryPath(const char* path) {
  if (HasWildcard(path)) return PathKind::Unknown;
  return PosixPathKind(PathOf(path));
}

bool FileOpensForReplace(const char* path) {
  if (HasWildcard(path)) return false;
  return PosixFileOpensForWrite(PathOf(path));
}

bool FileDelete(const char* path) {
  if (HasWildcard(path)) return false;
  // The temporary string lives until the end of the full expression, so the pointer stays valid
  // during unlink.
  return unlink(PathOf(path).c_str()) == 0;
}

// POSIX has no delete at the next start; only the installer asks for one.
bool FileDeleteAtRestart(const char* path) { return !HasWildcard(path); }

bool FileRename(const char* from, const char* to) {
  if (HasWildcard(from) || HasWildcard(to)) return false;
  return PosixRenameToFreeName(PathOf(from), PathOf(to));
}

// POSIX files have no hidden or system attributes.
bool FileCopyHiddenSystem(const char*, const char*) { return true; }

bool FileReplace(const char* from, const char* to) {
  if (HasWildcard(from) || HasWildcard(to)) return false;
  return PosixReplace(PathOf(from), PathOf(to));
}

FileLookup FindFileIdentity(const char* path, FileIdentity* identity) {
  if (HasWildcard(path)) return FileLookup::Failed;
  return PosixFileIdentity(PathOf(path), identity);
}

// Neither this nor FileOpenWhole refuses wildcards, so an input whose name contains "*" is looked
// up as it stands.
InputKind QueryInput(const char* path) { return PosixInputKind(PathOf(path)); }

PlatformFile* FileOpenWhole(const char* path, std::uint64_t limit, bool* tooLarge) {
  return OpenPosixWhole(path, PathOf(path), limit, tooLarge);
}
