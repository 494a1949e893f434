/*
 * Fills an InputBytes with the whole of a named file or of standard input, or reports one error
 * line. ReadInput drops what the object held, tries to map a regular file, and otherwise reads: a
 * known length in one piece, a stream through ReadStream. The buffer belongs to the InputBytes
 * from its first allocation, so failing paths return without freeing it. errno carries the cause
 * of a failed read to the report, so it is cleared before reading and saved before the file is
 * closed.
 */
#include "qxpack_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "input_reason.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "qxpack_io.h"

namespace {

// The buffer's first size and the most asked for in one read.
constexpr std::size_t kStreamPiece = 1u << 20;

enum class StreamRead { Done, Failed, TooLarge, OutOfMemory };

// Reads through `read` in pieces until it gives fewer bytes than asked for,
// into a buffer that grows by doubling up to `limit` + 1 bytes: the byte
// beyond the limit tells that the stream passes it, and reading stops there.
// `read` leaves errno 0 at the end of the stream.
template <typename Read>
StreamRead ReadStream(unsigned char** bytes, std::size_t* size, std::uint64_t limit, Read read) {
  std::size_t room = 0;
  *size = 0;
  for (;;) {
    if (*size == room) {
      // Only a full buffer of `limit` + 1 bytes gets here with a size above the limit.
      if (*size > limit) return StreamRead::TooLarge;
      // From 1 MiB, twelve doublings reach 4 GiB, which is just kStreamInputLimit + 1, so the last
      // growth still leaves room for the byte that proves the excess.
      std::uint64_t grown = room == 0 ? kStreamPiece : std::uint64_t{room} * 2;
      if (grown > limit + 1) grown = limit + 1;
      // Where size_t has 32 bits, a buffer of 4 GiB cannot even be asked for.
      if (grown > std::numeric_limits<std::size_t>::max()) return StreamRead::OutOfMemory;
      // realloc of null allocates anew. When it fails the old block stays valid and `*bytes` still
      // points at it, for the owner to free.
      auto* larger = static_cast<unsigned char*>(std::realloc(*bytes, static_cast<std::size_t>(grown)));
      if (larger == nullptr) return StreamRead::OutOfMemory;
      *bytes = larger;
      room = static_cast<std::size_t>(grown);
    }
    const std::size_t piece = room - *size < kStreamPiece ? room - *size : kStreamPiece;
    // A stale errno would turn the normal end of the stream into a failure.
    errno = 0;
    const std::size_t got = read(*bytes + *size, piece);
    *size += got;
    // A full piece says nothing about the end: a stream of exactly 1 MiB is found to be over only
    // by the next read, which gives 0 bytes.
    if (got < piece) return errno == 0 ? (*size > limit ? StreamRead::TooLarge : StreamRead::Done) : StreamRead::Failed;
  }
}

// A stream's failure, said once; false unless it was read whole.
bool ReportStream(StreamRead result, const char* shown, int reason, bool payload) {
  switch (result) {
    case StreamRead::Done: return true;
    case StreamRead::Failed: ReportError("%s: read failed: %s", shown, std::strerror(reason)); break;
    case StreamRead::OutOfMemory: ReportError("%s: out of memory", shown); break;
    case StreamRead::TooLarge:
      if (payload)
        ReportError("%s: more than the 4 GiB - 1 bytes read from a pipe; save the payload to a file first", shown);
      else
        ReportError("%s: inputs of 4 GiB or more cannot be compressed", shown);
      break;
  }
  return false;
}

bool ReadStandardInput(unsigned char** bytes, std::size_t* size, bool payload) {
  // Newline translation would alter the bytes of a payload.
  SetBinaryStandardStreams();
  const StreamRead result = ReadStream(bytes, size, kStreamInputLimit, [](unsigned char* into, std::size_t count) {
    const std::size_t got = std::fread(into, 1, count, stdin);
    // A short fread without the error flag is the end, whatever errno the library left behind.
    if (got < count && !std::ferror(stdin)) errno = 0;
    return got;
  });
  return ReportStream(result, "standard input", errno, payload);
}

// A file whose length is known is read in one piece; a pipe, to its end or
// the limit.
bool ReadNamedFile(const char* name, unsigned char** bytes, std::size_t* size, bool payload) {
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
  if (kind == InputKind::Pipe) {
    const StreamRead result = ReadStream(bytes, size, kStreamInputLimit, [file](unsigned char* into, std::size_t count) {
      return FileRead(file, into, count);
    });
    // Closing the file can change errno, so the reason is taken first.
    const int reason = errno;
    FileClose(file);
    return ReportStream(result, name, reason, payload);
  }
  std::uint64_t length = 0;
  errno = 0;
  bool read = FileLength(file, &length);
  if (read && length > std::numeric_limits<std::size_t>::max()) {
    FileClose(file);
    ReportError("%s: too large to read", name);
    return false;
  }
  // An empty file succeeds with a null pointer and size 0; malloc(0) may return null and would
  // pass for a lack of memory.
  if (read && length > 0) {
    *bytes = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(length)));
    if (*bytes == nullptr) {
      FileClose(file);
      ReportError("%s: out of memory", name);
      return false;
    }
    *size = static_cast<std::size_t>(length);
    // Fewer bytes than the length promised is a failure even with errno 0: the file shrank after
    // it was measured.
    read = FileRead(file, *bytes, *size) == *size;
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

bool ReadInput(const char* name, InputBytes* input, bool payload) {
  FileViewClose(&input->view_);
  std::free(input->read_);
  input->read_ = nullptr;
  input->readSize_ = 0;
  const bool standard = std::strcmp(name, "-") == 0;
  // A regular file that cannot be mapped is not an error yet; it goes on to ReadNamedFile.
  if (!standard && QueryInput(name) == InputKind::File && FileViewOpen(name, &input->view_)) return true;
  return standard ? ReadStandardInput(&input->read_, &input->readSize_, payload)
                  : ReadNamedFile(name, &input->read_, &input->readSize_, payload);
}
