/*
 * Implements the file layer on stdio streams and POSIX calls. Both open functions wrap a stream in
 * a PlatformFile and enter it in one process-wide set, which the close functions empty again, so a
 * file must be closed through them and not by fclose alone. The path queries work on names and
 * leave no descriptor open. Renames are followed by a sync of the target's directory, whose
 * failure is not reported.
 */
#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

namespace {

// Larger than stdio's default so that a copy through small chunks still
// reaches the disk in large requests; constant, whatever the file's size.
constexpr std::size_t kStreamBufferSize = 64 * 1024;

std::set<PlatformFile*>& OpenFiles() {
  static std::set<PlatformFile*> files;
  return files;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a directory.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDirectoryOf(const std::string& path) {
  const int directory = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
}

// A file has a stdio buffer, a memory block or neither; the unused pointers are null, which both
// releases accept. Call it only after fclose, which may still use either block.
void Free(PlatformFile* file) {
  delete[] file->buffer;
  std::free(file->memory);
  delete file;
}

}  // namespace

PlatformFile* OpenPosixFile(const char* path, const std::string& posixPath, FileMode mode) {
  // Indexed by the value of FileMode, so the order must match that enum.
  static const char* const kModes[] = {"rb", "wb", "wbx"};
  std::FILE* stream = std::fopen(posixPath.c_str(), kModes[static_cast<int>(mode)]);
  if (stream == nullptr) return nullptr;
  char* buffer = new (std::nothrow) char[kStreamBufferSize];  // without it: the default buffer
  // setvbuf must come before the first read or write on the stream, and the stream then uses this
  // buffer until it is closed.
  if (buffer != nullptr) std::setvbuf(stream, buffer, _IOFBF, kStreamBufferSize);
  PlatformFile* file = new (std::nothrow) PlatformFile{stream, path, buffer, nullptr};
  if (file == nullptr) {
    std::fclose(stream);
    delete[] buffer;
    return nullptr;
  }
  OpenFiles().insert(file);
  return file;
}

bool PosixFileLength(PlatformFile* file, std::uint64_t* length) {
  const off_t here = ftello(file->stream);
  // The length is found by seeking to the end and back, so the caller's position is kept. Seeking
  // also writes out buffered data, which is therefore counted. On failure *length is left alone.
  if (here < 0 || fseeko(file->stream, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file->stream);
  if (end < 0 || fseeko(file->stream, here, SEEK_SET) != 0) return false;
  *length = static_cast<std::uint64_t>(end);
  return true;
}

bool ClosePosixFile(PlatformFile* file) {
  OpenFiles().erase(file);
  // fclose writes out what is still buffered, so a false result can mean that earlier writes were
  // lost. The record is released either way.
  const bool closed = std::fclose(file->stream) == 0;
  Free(file);
  return closed;
}

void CloseEveryPosixFile() {
  // ClosePosixFile would erase from the set during this walk and invalidate the iterator, so the
  // entries are closed here and the set is cleared afterwards.
  for (PlatformFile* file : OpenFiles()) {
    std::fclose(file->stream);
    Free(file);
  }
  OpenFiles().clear();
}

std::size_t OpenPosixFileCount() { return OpenFiles().size(); }

PathKind PosixPathKind(const std::string& posixPath) {
  struct stat status;
  if (stat(posixPath.c_str(), &status) != 0)
    return errno == ENOENT || errno == ENOTDIR ? PathKind::None : PathKind::Unknown;
  if (S_ISDIR(status.st_mode)) return PathKind::Directory;
  // Read-only means that no write bit is set for anyone: 0444 & 0222 is 0, while 0644 & 0222 is
  // 0200. Pipes and devices also end up here.
  return (status.st_mode & 0222) == 0 ? PathKind::ReadOnlyFile : PathKind::File;
}

bool PosixFileOpensForWrite(const std::string& posixPath) {
  // Without O_CREAT or O_TRUNC the probe neither makes a missing file nor empties an existing one.
  const int file = open(posixPath.c_str(), O_WRONLY);
  if (file < 0) return false;
  close(file);
  return true;
}

// The new name must be free, as MoveFileExA without MOVEFILE_REPLACE_EXISTING
// wants it; a link and an unlink refuse a taken name where a rename would not.
bool PosixRenameToFreeName(const std::string& from, const std::string& to) {
  struct stat status;
  // lstat does not follow links, so a dangling link at the new name counts as taken.
  if (lstat(to.c_str(), &status) == 0) return false;
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  SyncDirectoryOf(to);
  return true;
}

// Once the rename has happened the old file is gone, so the result reports
// the rename alone; the sync of the directory that makes it durable follows.
bool PosixReplace(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  SyncDirectoryOf(to);
  return true;
}

FileLookup PosixFileIdentity(const std::string& posixPath, FileIdentity* identity) {
  struct stat info;
  if (stat(posixPath.c_str(), &info) != 0)
    return (errno == ENOENT || errno == ENOTDIR) ? FileLookup::Missing : FileLookup::Failed;
  *identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return FileLookup::Found;
}

InputKind PosixInputKind(const std::string& posixPath) {
  struct stat status;
  if (stat(posixPath.c_str(), &status) != 0)
    return errno == ENOENT || errno == ENOTDIR ? InputKind::Missing : InputKind::Unknown;
  if (S_ISREG(status.st_mode)) return InputKind::File;
  if (S_ISDIR(status.st_mode)) return InputKind::Directory;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return InputKind::Pipe;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return InputKind::Device;
  return InputKind::Unknown;
}

bool PosixNameTaken(const std::string& posixPath) {
  struct stat status;
  return lstat(posixPath.c_str(), &status) == 0;
}

// realpath follows every link; the file it names must be the one that the
// link leads to now (a link of /proc may read as no path at all).
OutputLink PosixResolveOutputLink(const std::string& posixPath, char* target, std::size_t size) {
  struct stat link, file;
  if (lstat(posixPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return OutputLink::None;
  if (stat(posixPath.c_str(), &file) != 0)
    return errno == ENOENT || errno == ENOTDIR ? OutputLink::Dangling : OutputLink::Unresolved;
  char* resolved = realpath(posixPath.c_str(), nullptr);
  if (resolved == nullptr) return OutputLink::Unresolved;
  struct stat found;
  // Device and inode together identify a file, so this tells whether the resolved path still leads
  // to the file that the link does.
  const bool same = stat(resolved, &found) == 0 && found.st_dev == file.st_dev && found.st_ino == file.st_ino;
  const std::size_t length = std::strlen(resolved);
  if (same && length < size) std::memcpy(target, resolved, length + 1);
  std::free(resolved);
  if (!same) {
    // A mismatch need not come from a failed call, so an old errno must not pass as the reason.
    errno = 0;
    return OutputLink::Unresolved;
  }
  if (length >= size) {
    errno = ENAMETOOLONG;
    return OutputLink::Unresolved;
  }
  return OutputLink::Resolved;
}

PlatformFile* OpenPosixWhole(const char* path, const std::string& posixPath, std::uint64_t limit,
                             bool* tooLarge) {
  *tooLarge = false;
  const bool standard = std::strcmp(path, "-") == 0;
  std::FILE* source = standard ? stdin : std::fopen(posixPath.c_str(), "rb");
  if (source == nullptr) return nullptr;
  unsigned char* bytes = nullptr;
  std::size_t size = 0, room = 0;
  bool failed = false;
  for (;;) {
    if (size == room) {
      if (size > limit) {
        *tooLarge = true;
        break;
      }
      // One byte beyond the limit is enough to tell that the stream passes it.
      std::size_t grown = room == 0 ? 64 * 1024 : room * 2;
      // With a limit of 100000 the room grows from 65536 to 100001, not 131072. A stream of 100000
      // bytes then ends with one byte spare; a longer one fills the room and is refused on the
      // next pass.
      if (grown > limit + 1) grown = static_cast<std::size_t>(limit + 1);
      auto* larger = static_cast<unsigned char*>(std::realloc(bytes, grown));
      if (larger == nullptr) {
        errno = ENOMEM;
        failed = true;
        break;
      }
      bytes = larger;
      room = grown;
    }
    const std::size_t got = std::fread(bytes + size, 1, room - size, source);
    size += got;
    if (got == 0) {
      failed = std::ferror(source) != 0;
      break;
    }
  }
  // Kept because the fclose and free below may change errno.
  const int reason = errno;
  if (!standard) std::fclose(source);
  if (size > limit) *tooLarge = true;
  std::FILE* stream = failed || *tooLarge ? nullptr : fmemopen(bytes, size, "rb");
  // fmemopen reads from the block itself, so the record takes it over and frees it only after the
  // stream is closed.
  PlatformFile* file = stream == nullptr ? nullptr : new (std::nothrow) PlatformFile{stream, path, nullptr, bytes};
  if (file == nullptr) {
    if (stream != nullptr) std::fclose(stream);
    std::free(bytes);
    errno = failed ? reason : ENOMEM;
    return nullptr;
  }
  OpenFiles().insert(file);
  return file;
}
