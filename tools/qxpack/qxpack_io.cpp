#include "qxpack_io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/temporary_file.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "progress_bar.h"
#include "qxpack_input.h"

namespace {

bool IsStandardStream(const char* name) { return std::strcmp(name, "-") == 0; }

const char* Reason(int error) { return error != 0 ? std::strerror(error) : "reason unknown"; }

// A new file beside `target`, to be put in its place once complete.
PlatformFile* CreateOutputTemporary(const std::string& target, std::string* temporary) {
  char path[kPathSize];
  PlatformFile* file = CreateTemporaryBeside(target.c_str(), path, TemporaryUse::Plain, nullptr);
  *temporary = path;
  return file;
}

// Puts the complete temporary in the place of `target`, or removes it and
// says why.
bool CommitOutput(PlatformFile* file, const std::string& temporary, const char* target) {
  const CommitResult result = CommitTemporary(file, temporary.c_str(), target, true, ReplaceRule::OneStep);
  switch (result.failed) {
    case CommitStep::Done: return true;
    case CommitStep::Write:
    case CommitStep::Flush:
    case CommitStep::Sync:
    case CommitStep::Close: ReportError("%s: write failed: %s", target, Reason(result.reason)); break;
    case CommitStep::Replace:
      ReportError("%s: cannot put the new file in place: %s", target, Reason(result.reason));
      break;
  }
  return false;
}

// Closes and removes a temporary whose writing failed.
void DiscardOutput(PlatformFile* file, const std::string& temporary, const char* target) {
  CommitTemporary(file, temporary.c_str(), target, false, ReplaceRule::OneStep);
}

bool WriteStandardOutput(const unsigned char* bytes, std::size_t size) {
  SetBinaryStandardStreams();
  errno = 0;
  const bool written = std::fwrite(bytes, 1, size, stdout) == size;
  if (std::fflush(stdout) == 0 && written) return true;
  ReportError("standard output: write failed: %s", Reason(errno));
  return false;
}

// Writes `bytes` whole to `output` through a temporary beside it.
int WriteWholeFile(const char* output, const std::vector<unsigned char>& bytes) {
  if (IsStandardStream(output)) return WriteStandardOutput(bytes.data(), bytes.size()) ? kExitOk : kExitFailure;
  std::string temporary;
  PlatformFile* file = CreateOutputTemporary(output, &temporary);
  if (file == nullptr) {
    ReportError("%s: cannot create a file beside it: %s", output, std::strerror(errno));
    return kExitFailure;
  }
  errno = 0;
  const bool written = bytes.empty() || FileWrite(file, bytes.data(), bytes.size()) == bytes.size();
  if (!written) {
    const int reason = errno;
    DiscardOutput(file, temporary, output);
    ReportError("%s: write failed: %s", output, Reason(reason));
    return kExitFailure;
  }
  return CommitOutput(file, temporary, output) ? kExitOk : kExitFailure;
}

}  // namespace

const char* DescribeDecodeFailure(DecodeResult result) {
  switch (result) {
    case DecodeResult::HeaderTooShort: return "shorter than the 32-byte header";
    case DecodeResult::Truncated: return "the stream ends before the decoded size";
    case DecodeResult::RunTooLong: return "a long run does not fit the window";
    case DecodeResult::ChecksumMismatch: return "checksum mismatch";
    case DecodeResult::WriteFailed: return "write failed";
    case DecodeResult::Ok: break;
  }
  return "unknown failure";
}


void ReportError(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "qxpack: %s\n", line);
}

bool OutputAllowed(const char* output, bool compressed, bool force) {
  if (IsStandardStream(output)) {
    if (!compressed || force || !StandardStreamIsTerminal(StandardStream::Output)) return true;
    ReportError("standard output is a terminal: compressed bytes are not written to it (-f forces)");
    return false;
  }
  switch (QueryInput(output)) {
    case InputKind::Directory: ReportError("%s: is a directory", output); return false;
    case InputKind::Pipe:
    case InputKind::Device: ReportError("%s: is not a regular file; write to - instead", output); return false;
    case InputKind::File:
      if (force) return true;
      ReportError("%s: already exists; not replaced (-f replaces it)", output);
      return false;
    case InputKind::Missing:
    case InputKind::Unknown: break;
  }
  return true;
}

int CompressFile(const char* input, const char* output, int level, const OutputOptions& options) {
  if (!OutputAllowed(output, true, options.force)) return kExitFailure;
  InputBytes data;
  if (!ReadInput(input, &data)) return kExitFailure;
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
    ReportError("%s: inputs of 4 GiB or more cannot be compressed", input);
    return kExitFailure;
  }
  ProgressBar bar{"compressing", -1};
  const EncodeProgress report{&DrawProgress, &bar};
  std::vector<unsigned char> resource;
  bool encoded = false;
  try {
    encoded = EncodePayload(data.data(), data.size(), level, &resource,
                            options.progress && WantProgress(data.size()) ? &report : nullptr);
  } catch (const std::bad_alloc&) {
    EndProgress(bar);
    ReportError("%s: out of memory", input);
    return kExitFailure;
  }
  EndProgress(bar);
  if (!encoded) {
    ReportError("%s: cannot be compressed at level %d", input, level);
    return kExitFailure;
  }
  return WriteWholeFile(output, resource);
}

bool DecodeInMemory(const char* input, const InputBytes& resource,
                    std::vector<unsigned char>* decoded, DecodeResult* result) {
  try {
    *result = DecodePayloadToMemory(resource.data(), resource.size(), decoded);
  } catch (const std::bad_alloc&) {
    ReportError("%s: out of memory", input);
    return false;
  }
  return true;
}

int DecompressFile(const char* input, const char* output, const OutputOptions& options) {
  if (!OutputAllowed(output, false, options.force)) return kExitFailure;
  InputBytes resource;
  if (!ReadInput(input, &resource)) return kExitFailure;

  if (IsStandardStream(output)) {
    std::vector<unsigned char> decoded;
    DecodeResult result;
    if (!DecodeInMemory(input, resource, &decoded, &result)) return kExitFailure;
    if (result != DecodeResult::Ok) {
      ReportError("%s: corrupt payload: %s (%s)", input, DescribeDecodeFailure(result), DecodeResultName(result));
      return kExitFailure;
    }
    return WriteWholeFile(output, decoded);
  }

  std::uint32_t size = 0;
  const bool sized = ReadDecodedSize(resource.data(), resource.size(), &size);
  std::string temporary;
  PlatformFile* file = CreateOutputTemporary(output, &temporary);
  if (file == nullptr) {
    ReportError("%s: cannot create a file beside it: %s", output, std::strerror(errno));
    return kExitFailure;
  }
  ProgressBar bar{"decompressing", -1};
  const DecodeProgress report{&DrawProgress, &bar};
  errno = 0;
  const DecodeResult result =
      DecodeResource(resource.data(), resource.size(), file, sized && options.progress && WantProgress(size) ? &report : nullptr);
  EndProgress(bar);
  if (result != DecodeResult::Ok) {
    const int reason = errno;
    DiscardOutput(file, temporary, output);
    if (result == DecodeResult::WriteFailed)
      ReportError("%s: write failed: %s", output, Reason(reason));
    else
      ReportError("%s: corrupt payload: %s (%s)", input, DescribeDecodeFailure(result), DecodeResultName(result));
    return kExitFailure;
  }
  return CommitOutput(file, temporary, output) ? kExitOk : kExitFailure;
}
