#include "qxpack_input.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "input_reason.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "qxpack_io.h"

namespace {

constexpr std::size_t kStreamChunk = 1u << 20;

// Reads through `read` until it gives fewer bytes than asked for.
template <typename Read>
void ReadToEnd(std::vector<unsigned char>* bytes, Read read) {
  std::size_t size = 0;
  for (;;) {
    bytes->resize(size + kStreamChunk);
    const std::size_t got = read(bytes->data() + size, kStreamChunk);
    size += got;
    if (got < kStreamChunk) break;
  }
  bytes->resize(size);
}

bool ReadStandardInput(std::vector<unsigned char>* bytes) {
  SetBinaryStandardStreams();
  ReadToEnd(bytes, [](unsigned char* into, std::size_t count) { return std::fread(into, 1, count, stdin); });
  if (std::ferror(stdin)) {
    ReportError("standard input: read failed: %s", std::strerror(errno));
    return false;
  }
  return true;
}

// A file whose length is known is read in one piece; a pipe, to its end.
bool ReadNamedFile(const char* name, std::vector<unsigned char>* bytes) {
  const InputKind kind = QueryInput(name);
  if (const char* reason = NotAFileReason(kind)) {
    ReportError("%s: %s", name, reason);
    return false;
  }
  errno = 0;
  PlatformFile* file = FileOpen(name, FileMode::Read);
  if (file == nullptr) {
    ReportError("%s: cannot open: %s", name, errno != 0 ? std::strerror(errno) : "failed");
    return false;
  }
  bool read = true;
  errno = 0;
  if (kind == InputKind::Pipe) {
    ReadToEnd(bytes, [file](unsigned char* into, std::size_t count) { return FileRead(file, into, count); });
    read = errno == 0;
  } else {
    std::uint64_t length = 0;
    read = FileLength(file, &length);
    if (read && length > bytes->max_size()) {
      FileClose(file);
      ReportError("%s: too large to read", name);
      return false;
    }
    try {
      if (read) bytes->resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
      FileClose(file);
      throw;
    }
    read = read && (bytes->empty() || FileRead(file, bytes->data(), bytes->size()) == bytes->size());
  }
  const int reason = errno;
  FileClose(file);
  if (!read) {
    ReportError("%s: read failed: %s", name, reason != 0 ? std::strerror(reason) : "the file changed while read");
    return false;
  }
  return true;
}

}  // namespace

bool ReadInput(const char* name, InputBytes* input) {
  FileViewClose(&input->view_);
  input->read_.clear();
  const bool standard = std::strcmp(name, "-") == 0;
  if (!standard && QueryInput(name) == InputKind::File && FileViewOpen(name, &input->view_)) return true;
  std::vector<unsigned char>* const bytes = &input->read_;
  try {
    return standard ? ReadStandardInput(bytes) : ReadNamedFile(name, bytes);
  } catch (const std::bad_alloc&) {
    ReportError("%s: out of memory", name);
    return false;
  }
}
