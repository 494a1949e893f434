// For the command-line tools: the bytes of a whole file, read only, mapped
// into memory (mmap on the host, a file mapping on Windows), so that a large
// input is neither copied nor zero-filled first. The installer never calls
// these, so they carry no call seam.
#pragma once

#include <cstddef>

struct FileView {
  const unsigned char* bytes = nullptr;  // null for an empty file
  std::size_t size = 0;
};

// False when the file cannot be opened or mapped (errno tells why, where the
// system sets it): a caller can read it instead. While mapped on the host, a
// file that another program shortens may end the process (SIGBUS); Windows
// refuses to shorten a mapped file.
bool FileViewOpen(const char* path, FileView* view);
void FileViewClose(FileView* view);
