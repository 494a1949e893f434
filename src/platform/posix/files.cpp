// The shipped Linux tools' files. Their paths are Unix paths, taken as given:
// "\" and ":" are parts of a name, as for every Unix program, and no drive
// is read into them.
#include "platform/files.h"

#include <unistd.h>

#include "platform/posix/posix_files.h"

PlatformFile* FileOpen(const char* path, FileMode mode) { return OpenPosixFile(path, path, mode); }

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

PathKind QueryPath(const char* path) { return PosixPathKind(path); }

bool FileOpensForReplace(const char* path) { return PosixFileOpensForWrite(path); }

bool FileDelete(const char* path) { return unlink(path) == 0; }

// POSIX has no delete at the next start; only the installer asks for one.
bool FileDeleteAtRestart(const char*) { return true; }

bool FileRename(const char* from, const char* to) { return PosixRenameToFreeName(from, to); }

// POSIX files have no hidden or system attributes.
bool FileCopyHiddenSystem(const char*, const char*) { return true; }

bool FileReplace(const char* from, const char* to) { return PosixReplace(from, to); }

FileLookup FindFileIdentity(const char* path, FileIdentity* identity) { return PosixFileIdentity(path, identity); }

InputKind QueryInput(const char* path) { return PosixInputKind(path); }

bool NameTaken(const char* path) { return PosixNameTaken(path); }

OutputLink ResolveOutputLink(const char* path, char* target, std::size_t size) {
  return PosixResolveOutputLink(path, target, size);
}

PlatformFile* FileOpenWhole(const char* path, std::uint64_t limit, bool* tooLarge) {
  return OpenPosixWhole(path, path, limit, tooLarge);
}
