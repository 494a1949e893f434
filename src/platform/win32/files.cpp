/*
 * Implements file access on Windows, with stdio streams for contents and Win32 calls for names,
 * attributes and identity. FileOpen returns a record that owns a stream and its buffer; the read,
 * write, seek and sync calls work on that record until FileClose frees it. The calls that take
 * paths stand alone and hold no handle after they return. Each public function first passes its
 * own PlatformCall value to NotePlatformCall.
 */
#include "platform/files.h"
#include "platform/call_seam.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win32/platform_file.h"

namespace {

// Larger than the run time's default so that a copy through small chunks
// still reaches the disk in large requests; constant, whatever the file's size.
constexpr std::size_t kStreamBufferSize = 64 * 1024;

// _O_EXCL with _O_CREAT makes the check for an existing file and the creation one step, so a file
// that is already there is never overwritten.
std::FILE* OpenExclusive(const char* path) {
  const int fd = _open(path, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* stream = _fdopen(fd, "wb");
  // Once _fdopen succeeds, the stream owns the descriptor and fclose closes it; only on failure
  // must it be closed here.
  if (stream == nullptr) _close(fd);
  return stream;
}

}  // namespace

PlatformFile* FileOpen(const char* path, FileMode mode) {
  NotePlatformCall(PlatformCall::FileOpen);
  std::FILE* stream = mode == FileMode::Read    ? std::fopen(path, "rb")
                      : mode == FileMode::Write ? std::fopen(path, "wb")
                                                : OpenExclusive(path);
  if (stream == nullptr) return nullptr;
  char* buffer = static_cast<char*>(std::malloc(kStreamBufferSize));  // without it: the default buffer
  // Must come before the first read or write on the stream.
  if (buffer != nullptr) std::setvbuf(stream, buffer, _IOFBF, kStreamBufferSize);
  auto* file = static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
  if (file == nullptr) {
    // The stream still refers to `buffer`, so it is closed before the buffer is freed.
    std::fclose(stream);
    std::free(buffer);
    return nullptr;
  }
  file->stream = stream;
  file->buffer = buffer;
  return file;
}

// A count below `count` means the end of the file or an error; the result alone does not tell
// which.
std::size_t FileRead(PlatformFile* file, void* buffer, std::size_t count) {
  NotePlatformCall(PlatformCall::FileRead);
  return std::fread(buffer, 1, count, file->stream);
}

std::size_t FileWrite(PlatformFile* file, const void* buffer, std::size_t count) {
  NotePlatformCall(PlatformCall::FileWrite);
  return std::fwrite(buffer, 1, count, file->stream);
}

bool FileSeek(PlatformFile* file, std::uint64_t offset) {
  NotePlatformCall(PlatformCall::FileSeek);
  return _fseeki64(file->stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

// Asks the descriptor, so the stream's position does not move. Bytes still waiting in the stream's
// buffer are not counted.
bool FileLength(PlatformFile* file, std::uint64_t* length) {
  NotePlatformCall(PlatformCall::FileLength);
  const __int64 value = _filelengthi64(_fileno(file->stream));
  if (value < 0) return false;
  *length = static_cast<std::uint64_t>(value);
  return true;
}

bool FileFlush(PlatformFile* file) {
  NotePlatformCall(PlatformCall::FileFlush);
  return std::fflush(file->stream) == 0;
}

// _commit sends to the disk what the descriptor has been given. Bytes still in the stream's buffer
// are not among them, so FileFlush comes first.
bool FileSync(PlatformFile* file) {
  NotePlatformCall(PlatformCall::FileSync);
  return _commit(_fileno(file->stream)) == 0;
}

bool FileClose(PlatformFile* file) {
  NotePlatformCall(PlatformCall::FileClose);
  // fclose writes out the remaining bytes, so a full disk may show up only here. The memory is
  // released whatever the result.
  const bool closed = std::fclose(file->stream) == 0;
  std::free(file->buffer);
  std::free(file);
  return closed;
}

// _fcloseall closes every stream but standard input, output and error. The
// records and buffers of the closed streams are left behind: the process is
// ending.
void FileCloseAll() {
  NotePlatformCall(PlatformCall::FileCloseAll);
  _fcloseall();
}

PathKind QueryPath(const char* path) {
  NotePlatformCall(PlatformCall::QueryPath);
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Only these two errors prove that nothing is there; others, such as denied access, give
    // Unknown.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::None
                                                                            : PathKind::Unknown;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Directory;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? PathKind::ReadOnlyFile : PathKind::File;
}

// Tests the rights to write and delete by opening the file and closing it again. OPEN_EXISTING
// creates nothing, and the wide sharing lets the probe succeed beside other handles that share as
// freely.
bool FileOpensForReplace(const char* path) {
  NotePlatformCall(PlatformCall::FileOpensForReplace);
  const HANDLE file = CreateFileA(path, GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool FileDelete(const char* path) {
  NotePlatformCall(PlatformCall::FileDelete);
  return DeleteFileA(path) != FALSE;
}

bool FileDeleteAtRestart(const char* path) {
  NotePlatformCall(PlatformCall::FileDeleteAtRestart);
  // A null target together with the delay flag asks Windows to delete the file at the next start.
  // True means the request was recorded, not that the file is gone.
  return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

// Without MOVEFILE_REPLACE_EXISTING a taken name makes the move fail. Write-through holds the
// return until the move has reached the disk.
bool FileRename(const char* from, const char* to) {
  NotePlatformCall(PlatformCall::FileRename);
  return MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool FileCopyHiddenSystem(const char* from, const char* to) {
  NotePlatformCall(PlatformCall::FileCopyHiddenSystem);
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD source = GetFileAttributesA(from);
  // A source that is missing or has neither attribute leaves nothing to copy, which counts as
  // success.
  if (source == INVALID_FILE_ATTRIBUTES || (source & kKept) == 0) return true;
  const DWORD target = GetFileAttributesA(to);
  if (target == INVALID_FILE_ATTRIBUTES) return false;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is dropped before others are added: target
  // 0x80 and source 0x22 give 0x02. The target's other attributes stay.
  const DWORD wanted = (target & ~FILE_ATTRIBUTE_NORMAL) | (source & kKept);
  return SetFileAttributesA(to, wanted) != FALSE;
}

// Fails (error 5) while `to` is open anywhere, so callers close it first.
bool FileReplace(const char* from, const char* to) {
  NotePlatformCall(PlatformCall::FileReplace);
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// No access asked for: the handle serves only to read the file's
// information. Backup semantics let it name a directory as well.
FileLookup FindFileIdentity(const char* path, FileIdentity* identity) {
  NotePlatformCall(PlatformCall::FindFileIdentity);
  const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Read at once, before another system call can replace the error.
    const DWORD error = GetLastError();
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? FileLookup::Missing
                                                                             : FileLookup::Failed;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(handle, &information) != FALSE;
  CloseHandle(handle);
  if (!known) return FileLookup::Failed;
  identity->volume = information.dwVolumeSerialNumber;
  // Joins the two halves into 64 bits: high 1 and low 2 give 0x100000002. The index is unique only
  // within its volume, so both fields must be compared.
  identity->index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
  return FileLookup::Found;
}
