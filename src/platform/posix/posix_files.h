// The file service over POSIX streams: what the platform's files and the test
// platform's share. Each call takes the file's POSIX path; `path` is the name
// that the caller gave, kept with the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"

struct PlatformFile {
  std::FILE* stream;
  std::string path;
  char* buffer;
  unsigned char* memory;  // the bytes of a stream read whole (FileOpenWhole), or null
};

PlatformFile* OpenPosixFile(const char* path, const std::string& posixPath, FileMode mode);
bool PosixFileLength(PlatformFile* file, std::uint64_t* length);
bool ClosePosixFile(PlatformFile* file);
void CloseEveryPosixFile();
std::size_t OpenPosixFileCount();

PathKind PosixPathKind(const std::string& posixPath);
bool PosixFileOpensForWrite(const std::string& posixPath);
// A rename to a free name, and one that replaces; each syncs the directory.
bool PosixRenameToFreeName(const std::string& from, const std::string& to);
bool PosixReplace(const std::string& from, const std::string& to);
FileLookup PosixFileIdentity(const std::string& posixPath, FileIdentity* identity);
InputKind PosixInputKind(const std::string& posixPath);
bool PosixNameTaken(const std::string& posixPath);
OutputLink PosixResolveOutputLink(const std::string& posixPath, char* target, std::size_t size);
// Standard input when `path` is "-", else the stream at `posixPath`.
PlatformFile* OpenPosixWhole(const char* path, const std::string& posixPath, std::uint64_t limit,
                             bool* tooLarge);
