#include "qxpack_input.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "qxpack_io.h"
#include "qxpack_terminal.h"

namespace {

constexpr std::size_t kStandardInputChunk = 1u << 20;

bool ReadStandardInput(std::vector<unsigned char>* bytes) {
  SetBinaryStandardStreams();
  std::size_t size = 0;
  for (;;) {
    bytes->resize(size + kStandardInputChunk);
    const std::size_t got = std::fread(bytes->data() + size, 1, kStandardInputChunk, stdin);
    size += got;
    if (got < kStandardInputChunk) break;
  }
  bytes->resize(size);
  if (std::ferror(stdin)) {
    ReportError("cannot read standard input");
    return false;
  }
  return true;
}

bool ReadNamedFile(const char* name, std::vector<unsigned char>* bytes) {
  errno = 0;
  PlatformFile* file = FileOpen(name, FileMode::Read);
  if (file == nullptr) {
    ReportError("%s: cannot open: %s", name, errno != 0 ? std::strerror(errno) : "failed");
    return false;
  }
  std::uint64_t length = 0;
  if (!FileLength(file, &length)) {
    FileClose(file);
    ReportError("%s: cannot read", name);
    return false;
  }
  if (length > bytes->max_size()) {
    FileClose(file);
    ReportError("%s: too large to read", name);
    return false;
  }
  try {
    bytes->resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    FileClose(file);
    throw;
  }
  const std::size_t got = bytes->empty() ? 0 : FileRead(file, bytes->data(), bytes->size());
  FileClose(file);
  if (got != bytes->size()) {
    ReportError("%s: cannot read", name);
    return false;
  }
  return true;
}

}  // namespace

bool ReadInput(const char* name, std::vector<unsigned char>* bytes) {
  bytes->clear();
  try {
    return std::strcmp(name, "-") == 0 ? ReadStandardInput(bytes) : ReadNamedFile(name, bytes);
  } catch (const std::bad_alloc&) {
    ReportError("%s: out of memory", name);
    return false;
  }
}
