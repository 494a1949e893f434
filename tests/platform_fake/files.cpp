#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>

#include "platform/posix/posix_files.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_files.h"
#include "platform_fake/host_paths.h"

namespace {

bool HasWildcard(const char* path) { return IsWildcardOnDrive(path, HostDrives()); }

// The files with a view mapped, by device and inode.
std::set<std::pair<dev_t, ino_t>>& MappedFiles() {
  static std::set<std::pair<dev_t, ino_t>> files;
  return files;
}

void ClearViews() { MappedFiles().clear(); }
const bool registered = (HostOnReset(&ClearViews), true);

bool IsMapped(const char* path) {
  struct stat status{};
  return stat(HostPath(path).c_str(), &status) == 0 && MappedFiles().count({status.st_dev, status.st_ino}) != 0;
}

}  // namespace

void HostMapView(const char* path) {
  struct stat status{};
  if (stat(HostPath(path).c_str(), &status) == 0) MappedFiles().insert({status.st_dev, status.st_ino});
}

PlatformFile* FileOpen(const char* path, FileMode mode) {
  static const char* const kModes[] = {"rb", "wb", "wbx"};
  const char* text = kModes[static_cast<int>(mode)];
  if (HostRecordCall(std::string("fopen ") + path + " " + text) || HasWildcard(path)) return nullptr;
  return OpenPosixFile(path, HostPath(path), mode);
}

std::size_t FileRead(PlatformFile* file, void* buffer, std::size_t count) {
  if (HostRecordCall("fread " + file->path)) return 0;
  return std::fread(buffer, 1, count, file->stream);
}

std::size_t FileWrite(PlatformFile* file, const void* buffer, std::size_t count) {
  if (HostRecordCall("fwrite " + file->path)) return 0;
  return std::fwrite(buffer, 1, count, file->stream);
}

bool FileSeek(PlatformFile* file, std::uint64_t offset) {
  if (HostRecordCall("fseek " + file->path)) return false;
  return fseeko(file->stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool FileLength(PlatformFile* file, std::uint64_t* length) {
  if (HostRecordCall("filelength " + file->path)) return false;
  return PosixFileLength(file, length);
}

bool FileFlush(PlatformFile* file) {
  if (HostRecordCall("fflush " + file->path)) return false;
  return std::fflush(file->stream) == 0;
}

bool FileSync(PlatformFile* file) {
  if (HostRecordCall("fsync " + file->path)) return false;
  return fsync(fileno(file->stream)) == 0;
}

bool FileClose(PlatformFile* file) {
  const bool fail = HostRecordCall("fclose " + file->path);
  return ClosePosixFile(file) && !fail;
}

void FileCloseAll() {
  HostRecordCall("_fcloseall");
  CloseEveryPosixFile();
}

PathKind QueryPath(const char* path) {
  if (HostRecordCall(std::string("GetFileAttributesA ") + path) || HasWildcard(path)) return PathKind::Unknown;
  return PosixPathKind(HostPath(path));
}

bool FileOpensForReplace(const char* path) {
  if (HostRecordCall(std::string("CreateFileA ") + path) || HasWildcard(path)) return false;
  return PosixFileOpensForWrite(HostPath(path));
}

bool FileDelete(const char* path) {
  if (HostRecordCall(std::string("DeleteFileA ") + path) || HasWildcard(path)) return false;
  if (IsMapped(path)) return true;
  return unlink(HostPath(path).c_str()) == 0;
}

bool FileDeleteAtRestart(const char* path) {
  return !HostRecordCall(std::string("MoveFileExA ") + path + " (restart)") && !HasWildcard(path);
}

bool FileRename(const char* from, const char* to) {
  if (HostRecordCall(std::string("MoveFileExA ") + from + " " + to + " (rename)") || HasWildcard(from) ||
      HasWildcard(to))
    return false;
  return PosixRenameToFreeName(HostPath(from), HostPath(to));
}

bool FileCopyHiddenSystem(const char* from, const char* to) {
  return !HostRecordCall(std::string("SetFileAttributesA ") + to + " (from " + from + ")");
}

bool FileReplace(const char* from, const char* to) {
  if (HostRecordCall(std::string("MoveFileExA ") + from + " " + to) || HasWildcard(from) || HasWildcard(to) ||
      IsMapped(to))
    return false;
  return PosixReplace(HostPath(from), HostPath(to));
}

std::size_t HostOpenFileCount() { return OpenPosixFileCount(); }

FileLookup FindFileIdentity(const char* path, FileIdentity* identity) {
  if (HostRecordCall(std::string("GetFileInformationByHandle ") + path) || HasWildcard(path))
    return FileLookup::Failed;
  return PosixFileIdentity(HostPath(path), identity);
}

InputKind QueryInput(const char* path) {
  if (HostRecordCall(std::string("stat ") + path)) return InputKind::Unknown;
  return PosixInputKind(HostPath(path));
}

bool NameTaken(const char* path) {
  if (HostRecordCall(std::string("lstat ") + path)) return false;
  return PosixNameTaken(HostPath(path));
}

OutputLink ResolveOutputLink(const char* path, char* target, std::size_t size) {
  if (HostRecordCall(std::string("realpath ") + path)) return OutputLink::Unresolved;
  return PosixResolveOutputLink(HostPath(path), target, size);
}

PlatformFile* FileOpenWhole(const char* path, std::uint64_t limit, bool* tooLarge) {
  *tooLarge = false;
  if (HostRecordCall(std::string("fopen whole ") + path)) return nullptr;
  return OpenPosixWhole(path, HostPath(path), limit, tooLarge);
}
