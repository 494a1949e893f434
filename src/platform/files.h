// Byte streams on files named by Windows paths (MSVCRT streams on Windows).
//
// Every call reports failure as false, null or a short count; none of them
// ends the process. The test platform can fail any of them (tests/platform_fake).
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformFile;

enum class FileMode {
  Read,            // "rb"
  Write,           // "wb": created, or cut to length 0
  CreateExclusive  // "wbx": created; fails when the name already exists
};

PlatformFile* FileOpen(const char* path, FileMode mode);
std::size_t FileRead(PlatformFile* file, void* buffer, std::size_t count);
std::size_t FileWrite(PlatformFile* file, const void* buffer, std::size_t count);
bool FileSeek(PlatformFile* file, std::uint64_t offset);  // from the start, 64-bit
bool FileLength(PlatformFile* file, std::uint64_t* length);
bool FileFlush(PlatformFile* file);
bool FileSync(PlatformFile* file);   // flushed data reach the disk
bool FileClose(PlatformFile* file);

// Closes every stream opened through FileOpen (never standard input, output
// or error); results are not examined.
void FileCloseAll();

// What a path names, from GetFileAttributesA. Unknown: the attributes could
// not be read for another reason than a missing file or directory.
enum class PathKind { None, File, ReadOnlyFile, Directory, Unknown };
PathKind QueryPath(const char* path);

// True when the existing file `path` opens now for writing and deletion while
// others may read, write and delete it (CreateFileA with GENERIC_WRITE |
// DELETE and every share mode); the handle is closed again at once. A file
// that another program holds without sharing fails.
bool FileOpensForReplace(const char* path);

bool FileDelete(const char* path);  // DeleteFileA
// Asks the system to delete `path` when it next starts (MoveFileExA with
// MOVEFILE_DELAY_UNTIL_REBOOT): for a file that a running program maps.
// False when the system refuses (no right to ask); nothing on the host.
bool FileDeleteAtRestart(const char* path);
// Gives `from` the name `to`, which must not exist yet, durably (MoveFileExA
// with MOVEFILE_WRITE_THROUGH alone). Unlike FileReplace it succeeds while
// another program holds `from` open sharing deletion, or keeps a view of it
// mapped.
bool FileRename(const char* from, const char* to);
// Gives `to` the hidden and system attributes of `from`, when `from` has
// either (GetFileAttributesA, SetFileAttributesA). True when there is
// nothing to give or it is given; the host has no such attributes.
bool FileCopyHiddenSystem(const char* from, const char* to);
// Puts `from` in the place of `to` in one atomic step, also when `to` exists,
// and makes the change durable (MoveFileExA with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH; rename and a sync of the directory on the host).
bool FileReplace(const char* from, const char* to);

// What tells one file from every other, whatever path names it: the device
// and inode on the host, the volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
};

enum class FileLookup {
  Found,    // `identity` is filled
  Missing,  // no file or directory has this path
  Failed    // it could not be asked (access denied, ...)
};

// Looks up the file or directory that `path` names, without opening it for
// reading or writing (GetFileInformationByHandle; stat on the host).
FileLookup FindFileIdentity(const char* path, FileIdentity* identity);

inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

// For the command-line tools; the installer never calls these, so they carry
// no call seam.
//
// What `path` names, links followed: stat on the host. On Windows a file or
// a directory (GetFileAttributesA): devices and pipes are reached by handle.
enum class InputKind { Missing, File, Directory, Pipe, Device, Unknown };
InputKind QueryInput(const char* path);

// True when a directory entry of the name `path` exists, whatever it is or
// leads to: lstat on the host, so that a dangling symbolic link counts;
// GetFileAttributesA on Windows, which reads a link itself, not its target.
bool NameTaken(const char* path);

// What an output `path` is when it is a symbolic link (a reparse point on
// Windows), so that a tool writes to the file it leads to and never puts a
// file in the link's place.
enum class OutputLink {
  None,       // not a link, or nothing there
  Resolved,   // a link to an existing file: its path, every link followed, in `target`
  Dangling,   // a link that leads to nothing
  Unresolved  // a link whose file has no path to write beside (errno tells why, 0 if nothing)
};
OutputLink ResolveOutputLink(const char* path, char* target, std::size_t size);

// Standard input ("-") or the stream `path` (a pipe) read to its end, as a
// file open for reading that can seek: held in memory on the host, in a
// scratch file of the temporary directory that the system deletes at its
// close on Windows. Null when it cannot be read (errno tells why), or with
// `*tooLarge` set when it holds more than `limit` bytes.
PlatformFile* FileOpenWhole(const char* path, std::uint64_t limit, bool* tooLarge);
