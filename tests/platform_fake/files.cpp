#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/posix/posix_files.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_files.h"
#include "platform_fake/host_paths.h"

namespace {

bool HasWildcard(const char* path) { return IsWildcardOnDrive(path, HostDrives()); }

using FileKey = std::pair<dev_t, ino_t>;

bool KeyOf(const char* path, FileKey* key) {
  struct stat status{};
  if (stat(HostPath(path).c_str(), &status) != 0) return false;
  *key = {status.st_dev, status.st_ino};
  return true;
}

// A handle's access and the access it lets others have (HostShare bits).
struct FileHandle {
  unsigned access;
  unsigned share;
  int pin = -1;  // another program's handle keeps its inode from being reused by a later file
};

// Windows' rules for the files other handles hold, by device and inode: the
// other programs' handles, the streams opened through FileOpen (MSVCRT opens
// them sharing reading and writing, never deletion), the mapped views, and
// the files deleted while still open, which keep their names until the last
// handle closes.
struct FileRules {
  std::multimap<FileKey, FileHandle> others;
  std::map<PlatformFile*, std::pair<FileKey, FileHandle>> streams;
  std::set<FileKey> mapped;
  std::map<FileKey, std::string> deletePending;
  unsigned long lastError = 0;
};

FileRules& Rules() {
  static FileRules rules;
  return rules;
}

void ClearRules() {
  for (const auto& held : Rules().others) close(held.second.pin);
  Rules() = FileRules();
}
const bool registered = (HostOnReset(&ClearRules), true);

bool IsMapped(const char* path) {
  FileKey key;
  return KeyOf(path, &key) && Rules().mapped.count(key) != 0;
}

bool IsHeld(const FileKey& key) {
  if (Rules().others.count(key) != 0) return true;
  for (const auto& stream : Rules().streams)
    if (stream.second.first == key) return true;
  return false;
}

constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kSharingViolation = 32;
constexpr unsigned kShareAll = HostShareRead | HostShareWrite | HostShareDelete;

bool Refuse(unsigned long error) {
  Rules().lastError = error;
  return false;
}

// Whether a new handle with `access`, sharing `share`, opens `path` beside
// the handles that hold it; a missing file conflicts with nothing.
bool OpensBeside(const char* path, unsigned access, unsigned share) {
  Rules().lastError = 0;
  FileKey key;
  if (!KeyOf(path, &key)) return true;
  if (Rules().deletePending.count(key) != 0) return Refuse(kAccessDenied);
  const auto conflicts = [&](const FileHandle& held) {
    return (access & ~held.share) != 0 || (held.access & ~share) != 0;
  };
  const auto range = Rules().others.equal_range(key);
  for (auto it = range.first; it != range.second; ++it)
    if (conflicts(it->second)) return Refuse(kSharingViolation);
  for (const auto& stream : Rules().streams)
    if (stream.second.first == key && conflicts(stream.second.second)) return Refuse(kSharingViolation);
  return true;
}

// A file deleted while open goes when its last handle closes.
void RemoveIfDeleted(const FileKey& key) {
  const auto pending = Rules().deletePending.find(key);
  if (pending == Rules().deletePending.end() || IsHeld(key)) return;
  unlink(pending->second.c_str());
  Rules().deletePending.erase(pending);
}

}  // namespace

bool HostHoldFile(const char* path, unsigned share) {
  FileKey key;
  if (!KeyOf(path, &key) || !OpensBeside(path, HostShareRead, share)) return false;
  const int pin = open(HostPath(path).c_str(), O_RDONLY);
  if (pin < 0) return false;
  Rules().others.insert({key, FileHandle{HostShareRead, share, pin}});
  return true;
}

void HostReleaseFile(const char* path) {
  FileKey key;
  if (!KeyOf(path, &key)) return;
  const auto held = Rules().others.find(key);
  if (held == Rules().others.end()) return;
  close(held->second.pin);
  Rules().others.erase(held);
  RemoveIfDeleted(key);
}

void HostUnmapView(const char* path) {
  FileKey key;
  if (KeyOf(path, &key)) Rules().mapped.erase(key);
}

unsigned long HostLastFileError() { return Rules().lastError; }

void HostMapView(const char* path) {
  FileKey key;
  if (KeyOf(path, &key)) Rules().mapped.insert(key);
}

PlatformFile* FileOpen(const char* path, FileMode mode) {
  static const char* const kModes[] = {"rb", "wb", "wbx"};
  const char* text = kModes[static_cast<int>(mode)];
  if (HostRecordCall(std::string("fopen ") + path + " " + text) || HasWildcard(path)) return nullptr;
  const unsigned access = mode == FileMode::Read ? HostShareRead : HostShareWrite;
  const unsigned share = HostShareRead | HostShareWrite;
  // An exclusive create of a name that exists fails whoever holds it.
  if (mode != FileMode::CreateExclusive && !OpensBeside(path, access, share)) return nullptr;
  PlatformFile* file = OpenPosixFile(path, HostPath(path), mode);
  struct stat status{};
  if (file != nullptr && fstat(fileno(file->stream), &status) == 0)
    Rules().streams[file] = {{status.st_dev, status.st_ino}, FileHandle{access, share}};
  return file;
}

std::size_t FileRead(PlatformFile* file, void* buffer, std::size_t count) {
  // An injected fault returns 0 bytes without moving the stream, and the stream's own error flag
  // stays unset.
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
  const auto stream = Rules().streams.find(file);
  const bool closed = ClosePosixFile(file);
  if (stream != Rules().streams.end()) {
    const FileKey key = stream->second.first;
    Rules().streams.erase(stream);
    RemoveIfDeleted(key);
  }
  return closed && !fail;
}

void FileCloseAll() {
  HostRecordCall("_fcloseall");
  CloseEveryPosixFile();
  std::set<FileKey> keys;
  for (const auto& stream : Rules().streams) keys.insert(stream.second.first);
  Rules().streams.clear();
  for (const FileKey& key : keys) RemoveIfDeleted(key);
}

PathKind QueryPath(const char* path) {
  if (HostRecordCall(std::string("GetFileAttributesA ") + path) || HasWildcard(path)) return PathKind::Unknown;
  return PosixPathKind(HostPath(path));
}

bool FileOpensForReplace(const char* path) {
  if (HostRecordCall(std::string("CreateFileA ") + path) || HasWildcard(path)) return false;
  return OpensBeside(path, HostShareWrite | HostShareDelete, kShareAll) && PosixFileOpensForWrite(HostPath(path));
}

bool FileDelete(const char* path) {
  if (HostRecordCall(std::string("DeleteFileA ") + path) || HasWildcard(path)) return false;
  if (!OpensBeside(path, HostShareDelete, kShareAll)) return false;
  if (IsMapped(path)) return true;
  FileKey key;
  if (KeyOf(path, &key) && IsHeld(key)) {
    Rules().deletePending[key] = HostPath(path);
    return true;
  }
  return unlink(HostPath(path).c_str()) == 0;
}

bool FileDeleteAtRestart(const char* path) {
  // Only records the request: the file stays on disk, and success means that no fault was injected
  // and the path has no wildcard.
  return !HostRecordCall(std::string("MoveFileExA ") + path + " (restart)") && !HasWildcard(path);
}

bool FileRename(const char* from, const char* to) {
  if (HostRecordCall(std::string("MoveFileExA ") + from + " " + to + " (rename)") || HasWildcard(from) ||
      HasWildcard(to))
    return false;
  if (!OpensBeside(from, HostShareDelete, kShareAll)) return false;
  return PosixRenameToFreeName(HostPath(from), HostPath(to));
}

bool FileCopyHiddenSystem(const char* from, const char* to) {
  // Changes no attributes; a test sees the request in the log.
  return !HostRecordCall(std::string("SetFileAttributesA ") + to + " (from " + from + ")");
}

bool FileReplace(const char* from, const char* to) {
  if (HostRecordCall(std::string("MoveFileExA ") + from + " " + to) || HasWildcard(from) || HasWildcard(to))
    return false;
  if (!OpensBeside(from, HostShareDelete, kShareAll)) return false;
  // The file replaced may not be open anywhere, nor mapped, nor deleted.
  FileKey key;
  if (KeyOf(to, &key) && (IsHeld(key) || Rules().mapped.count(key) != 0 || Rules().deletePending.count(key) != 0))
    return Refuse(kAccessDenied);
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

// The flag is cleared before the fault check, so an injected failure is never taken for a file
// over the limit.
PlatformFile* FileOpenWhole(const char* path, std::uint64_t limit, bool* tooLarge) {
  *tooLarge = false;
  if (HostRecordCall(std::string("fopen whole ") + path)) return nullptr;
  return OpenPosixWhole(path, HostPath(path), limit, tooLarge);
}
