/*
 * Carries out the file service with stdio and POSIX calls on paths translated by HostPath. A
 * function first logs its call; when HostRecordCall answers true it reports failure without doing
 * the work, except that the closing calls release their streams regardless. Open streams sit in
 * one set from opening to closing, which is how FileCloseAll finds them. FileFlush has to precede
 * FileSync for buffered bytes to reach the disk.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "platform/host/call_log.h"
#include "platform/host/host_files.h"
#include "platform/host/host_paths.h"

struct PlatformFile {
  std::FILE* stream;
  // The path as the caller gave it, not the translated one; the log lines of later calls repeat
  // it.
  std::string path;
  // Owned here, since setvbuf does not take ownership; null when stdio uses its own buffer or the
  // stream reads from memory.
  char* buffer;
  unsigned char* memory;  // the bytes of a stream read whole (FileOpenWhole), or null
};

namespace {

// Larger than stdio's default so that a copy through small chunks still
// reaches the disk in large requests; constant, whatever the file's size.
constexpr std::size_t kStreamBufferSize = 64 * 1024;

std::set<PlatformFile*>& OpenFiles() {
  static std::set<PlatformFile*> files;
  return files;
}

std::string DirectoryOf(const std::string& path) {
  // "/a/b" gives "/a", "/a" gives "/", and "a" gives ".", so the result can always be opened as a
  // directory name.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Windows takes no "*" or "?" in a file name (ERROR_INVALID_NAME): no file
// of such a name on a drive can be asked about, made, opened, replaced or
// deleted, even where Linux would allow one. The tools' host paths keep
// Linux's rules.
bool HasWildcard(const char* path) {
  if (!HostPathIsOnDrive(path)) return false;
  for (; *path != '\0'; ++path)
    if (*path == '*' || *path == '?') return true;
  return false;
}

}  // namespace

PlatformFile* FileOpen(const char* path, FileMode mode) {
  // Indexed by the value of FileMode, so the order must match the enumerators.
  static const char* const kModes[] = {"rb", "wb", "wbx"};
  const char* text = kModes[static_cast<int>(mode)];
  // Logging comes before the wildcard test, so a refused name still appears in the log and counts
  // towards a fault's occurrence.
  if (HostRecordCall(std::string("fopen ") + path + " " + text) || HasWildcard(path)) return nullptr;
  std::FILE* stream = std::fopen(HostPath(path).c_str(), text);
  if (stream == nullptr) return nullptr;
  char* buffer = new (std::nothrow) char[kStreamBufferSize];  // without it: the default buffer
  // setvbuf must come before the first read or write on the stream.
  if (buffer != nullptr) std::setvbuf(stream, buffer, _IOFBF, kStreamBufferSize);
  PlatformFile* file = new (std::nothrow) PlatformFile{stream, path, buffer, nullptr};
  if (file == nullptr) {
    // The stream is closed before its buffer is freed, because fclose may still use the buffer.
    std::fclose(stream);
    delete[] buffer;
    return nullptr;
  }
  OpenFiles().insert(file);
  return file;
}

std::size_t FileRead(PlatformFile* file, void* buffer, std::size_t count) {
  if (HostRecordCall("fread " + file->path)) return 0;
  // With an element size of 1 the result is a byte count; a short one means the end or an error.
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
  // Measures by seeking to the end and then returns to the old position, so the caller's next read
  // or write goes on where it was. `*length` is set only when all steps succeed.
  const off_t here = ftello(file->stream);
  if (here < 0 || fseeko(file->stream, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file->stream);
  if (end < 0 || fseeko(file->stream, here, SEEK_SET) != 0) return false;
  *length = static_cast<std::uint64_t>(end);
  return true;
}

bool FileFlush(PlatformFile* file) {
  if (HostRecordCall("fflush " + file->path)) return false;
  return std::fflush(file->stream) == 0;
}

bool FileSync(PlatformFile* file) {
  if (HostRecordCall("fsync " + file->path)) return false;
  // Works on the descriptor and so misses bytes still held in the stream's buffer.
  return fsync(fileno(file->stream)) == 0;
}

bool FileClose(PlatformFile* file) {
  // An injected failure changes only the result. The stream is still closed and freed, so the
  // caller must not use or close it again after a false.
  const bool fail = HostRecordCall("fclose " + file->path);
  OpenFiles().erase(file);
  // Closing comes before the frees: fclose can write out the buffer, and a stream from
  // FileOpenWhole reads from `memory`.
  const bool closed = std::fclose(file->stream) == 0;
  delete[] file->buffer;
  std::free(file->memory);
  delete file;
  return closed && !fail;
}

void FileCloseAll() {
  HostRecordCall("_fcloseall");
  // The set is left alone during the loop, as erasing the current element would invalidate the
  // iterator. Afterwards all earlier PlatformFile pointers are dangling.
  for (PlatformFile* file : OpenFiles()) {
    std::fclose(file->stream);
    delete[] file->buffer;
    std::free(file->memory);
    delete file;
  }
  OpenFiles().clear();
}

PathKind QueryPath(const char* path) {
  if (HostRecordCall(std::string("GetFileAttributesA ") + path) || HasWildcard(path)) return PathKind::Unknown;
  struct stat status;
  if (stat(HostPath(path).c_str(), &status) != 0)
    return errno == ENOENT || errno == ENOTDIR ? PathKind::None : PathKind::Unknown;
  if (S_ISDIR(status.st_mode)) return PathKind::Directory;
  // Read-only means that no write bit is set for owner, group or others; mode 0444 qualifies, 0644
  // does not. Whether this process may write is not asked.
  return (status.st_mode & 0222) == 0 ? PathKind::ReadOnlyFile : PathKind::File;
}

bool FileOpensForReplace(const char* path) {
  if (HostRecordCall(std::string("CreateFileA ") + path) || HasWildcard(path)) return false;
  // Opened without O_TRUNC or O_CREAT, so the probe neither empties the file nor makes a missing
  // one.
  const int file = open(HostPath(path).c_str(), O_WRONLY);
  if (file < 0) return false;
  close(file);
  return true;
}

bool FileDelete(const char* path) {
  if (HostRecordCall(std::string("DeleteFileA ") + path) || HasWildcard(path)) return false;
  return unlink(HostPath(path).c_str()) == 0;
}

bool FileDeleteAtRestart(const char* path) {
  // The request is only logged; the file stays where it is.
  return !HostRecordCall(std::string("MoveFileExA ") + path + " (restart)") && !HasWildcard(path);
}

// The new name must be free, as MoveFileExA without MOVEFILE_REPLACE_EXISTING
// wants it; a link and an unlink refuse a taken name where a rename would not.
bool FileRename(const char* from, const char* to) {
  if (HostRecordCall(std::string("MoveFileExA ") + from + " " + to + " (rename)") || HasWildcard(from) ||
      HasWildcard(to))
    return false;
  const std::string source = HostPath(from), target = HostPath(to);
  struct stat status;
  // lstat does not follow links, so a link that points to nothing also counts as a taken name.
  if (lstat(target.c_str(), &status) == 0) return false;
  if (std::rename(source.c_str(), target.c_str()) != 0) return false;
  // The name change lives in the directory, so the directory is what gets synced. A failure here
  // is not reported, because the rename has already happened.
  const int directory = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}

bool FileCopyHiddenSystem(const char* from, const char* to) {
  return !HostRecordCall(std::string("SetFileAttributesA ") + to + " (from " + from + ")");
}

// Once the rename has happened the old file is gone, so the result reports
// the rename alone; the sync of the directory that makes it durable follows.
bool FileReplace(const char* from, const char* to) {
  if (HostRecordCall(std::string("MoveFileExA ") + from + " " + to) || HasWildcard(from) || HasWildcard(to))
    return false;
  const std::string target = HostPath(to);
  // rename puts the new file over an existing one in a single step, so a reader of `to` finds
  // either the old file or the new one.
  if (std::rename(HostPath(from).c_str(), target.c_str()) != 0) return false;
  const int directory = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}

std::size_t HostOpenFileCount() { return OpenFiles().size(); }

FileLookup FindFileIdentity(const char* path, FileIdentity* identity) {
  if (HostRecordCall(std::string("GetFileInformationByHandle ") + path) || HasWildcard(path))
    return FileLookup::Failed;
  struct stat info;
  // A missing last part gives ENOENT, and a plain file used as a directory gives ENOTDIR; both
  // mean the path names nothing.
  if (stat(HostPath(path).c_str(), &info) != 0)
    return (errno == ENOENT || errno == ENOTDIR) ? FileLookup::Missing : FileLookup::Failed;
  *identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return FileLookup::Found;
}

InputKind QueryInput(const char* path) {
  // No wildcard test here: tools pass host paths, where such names are allowed.
  if (HostRecordCall(std::string("stat ") + path)) return InputKind::Unknown;
  struct stat status;
  if (stat(HostPath(path).c_str(), &status) != 0)
    return errno == ENOENT || errno == ENOTDIR ? InputKind::Missing : InputKind::Unknown;
  if (S_ISREG(status.st_mode)) return InputKind::File;
  if (S_ISDIR(status.st_mode)) return InputKind::Directory;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return InputKind::Pipe;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return InputKind::Device;
  return InputKind::Unknown;
}

PlatformFile* FileOpenWhole(const char* path, std::uint64_t limit, bool* tooLarge) {
  *tooLarge = false;
  if (HostRecordCall(std::string("fopen whole ") + path)) return nullptr;
  const bool standard = std::strcmp(path, "-") == 0;
  std::FILE* source = standard ? stdin : std::fopen(HostPath(path).c_str(), "rb");
  if (source == nullptr) return nullptr;
  unsigned char* bytes = nullptr;
  std::size_t size = 0, room = 0;
  bool failed = false;
  for (;;) {
    if (size == room) {
      // Tested only when the block is full. With a limit of 100000 the block grows from 65536 to
      // 100001 bytes, and filling that last byte proves the stream is too long.
      if (size > limit) {
        *tooLarge = true;
        break;
      }
      // One byte beyond the limit is enough to tell that the stream passes it.
      std::size_t grown = room == 0 ? 64 * 1024 : room * 2;
      if (grown > limit + 1) grown = static_cast<std::size_t>(limit + 1);
      // On failure realloc leaves the old block valid, so `bytes` keeps it for the free at the
      // end.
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
  // Saved now because the fclose that follows can overwrite errno.
  const int reason = errno;
  // Standard input belongs to the process and stays open.
  if (!standard) std::fclose(source);
  if (size > limit) *tooLarge = true;
  // The memory stream does not own `bytes`; the PlatformFile does, and closing it frees them.
  std::FILE* stream = failed || *tooLarge ? nullptr : fmemopen(bytes, size, "rb");
  PlatformFile* file = stream == nullptr ? nullptr : new (std::nothrow) PlatformFile{stream, path, nullptr, bytes};
  if (file == nullptr) {
    if (stream != nullptr) std::fclose(stream);
    std::free(bytes);
    // A caller has to look at `*tooLarge` first: errno is also set to ENOMEM when the limit was
    // passed.
    errno = failed ? reason : ENOMEM;
    return nullptr;
  }
  OpenFiles().insert(file);
  return file;
}
