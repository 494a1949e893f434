// The file services that only the tools use, in an object of their own so
// that the installer links none of them.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/win32/platform_file.h"

// Answers questions about a path from its attributes and opens a whole input as a private,
// seekable copy. The path queries look at the name without opening it. FileOpenWhole drains a file
// or standard input into the stream from OpenScratchFile, then hands that stream over in a
// PlatformFile, so later reads no longer depend on the source.
InputKind QueryInput(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? InputKind::Missing
                                                                            : InputKind::Unknown;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? InputKind::Directory : InputKind::File;
}

bool NameTaken(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// A reparse point is not followed: refused, with no reason of the C library.
OutputLink ResolveOutputLink(const char* path, char*, std::size_t) {
  const DWORD attributes = GetFileAttributesA(path);
  // A name whose attributes cannot be read counts as no link, just like an ordinary file.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return OutputLink::None;
  errno = 0;
  return OutputLink::Unresolved;
}

namespace {

// A file in the temporary directory that the system deletes once it is
// closed, also when the process ends without closing it.
std::FILE* OpenScratchFile() {
  char directory[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof directory, directory);
  // A length of at least the buffer's size means the path did not fit. With 0 as its number,
  // GetTempFileNameA also creates the file, hence CREATE_ALWAYS below and the delete when opening
  // fails.
  if (length == 0 || length >= sizeof directory || GetTempFileNameA(directory, "qx", 0, path) == 0) return nullptr;
  const HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileA(path);
    return nullptr;
  }
  // On success the descriptor owns the handle, and later the stream owns the descriptor, so each
  // failure closes only the outermost owner.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "w+b");
  if (stream == nullptr) _close(descriptor);
  return stream;
}

}  // namespace

PlatformFile* FileOpenWhole(const char* path, std::uint64_t limit, bool* tooLarge) {
  *tooLarge = false;
  const bool standard = std::strcmp(path, "-") == 0;
  // Text mode would turn CR LF into LF and end the input at Ctrl+Z.
  if (standard) _setmode(_fileno(stdin), _O_BINARY);
  std::FILE* source = standard ? stdin : std::fopen(path, "rb");
  if (source == nullptr) return nullptr;
  std::FILE* copy = OpenScratchFile();
  // Static, so calls share it and must not overlap.
  static char chunk[64 * 1024];
  std::uint64_t size = 0;
  bool failed = copy == nullptr;
  while (!failed) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, source);
    if (got == 0) {
      failed = std::ferror(source) != 0;
      break;
    }
    size += got;
    // Checked before writing; exactly `limit` bytes pass. With a limit of 70000, a 70001-byte
    // input gives 65536, then 70001, and stops.
    if (size > limit) {
      *tooLarge = true;
      break;
    }
    failed = std::fwrite(chunk, 1, got, copy) != got;
  }
  if (!standard) std::fclose(source);
  // Flushing brings out delayed write errors, and the seek lets reading start at the first byte.
  if (!failed && !*tooLarge) failed = std::fflush(copy) != 0 || std::fseek(copy, 0, SEEK_SET) != 0;
  auto* file = failed || *tooLarge ? nullptr : static_cast<PlatformFile*>(std::malloc(sizeof(PlatformFile)));
  // Reached on failure, excess size or no memory; closing the copy also deletes it.
  if (file == nullptr) {
    if (copy != nullptr) std::fclose(copy);
    return nullptr;
  }
  file->stream = copy;
  file->buffer = nullptr;
  return file;
}
