/*
 * Runs the compress and decompress commands from input to finished output. Both settle whether OUT
 * may be written before they read the input, so a refusal costs no work. A file is written to a
 * temporary beside its target and replaces it only when complete; after a failure the temporary is
 * discarded and an old OUT stays as it was. Standard output cannot be taken back, so a payload is
 * decoded whole in memory before its first byte is written there.
 */
#include "qxpack_io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "base/temporary_file.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "output_file.h"
#include "progress_bar.h"
#include "qxpack_input.h"

namespace {

bool IsStandardStream(const char* name) { return std::strcmp(name, "-") == 0; }

// A call can fail without setting errno, and strerror(0) would then name no error at all.
const char* Reason(int error) { return error != 0 ? std::strerror(error) : "reason unknown"; }

// A new file beside `target`, to be put in its place once complete.
PlatformFile* CreateOutputTemporary(const std::string& target, std::string* temporary) {
  return CreateTemporaryFor(target, temporary);
}

// Puts the complete temporary in the place of `target`, or removes it and
// says why, naming OUT as given, `output`.
bool CommitOutput(PlatformFile* file, const std::string& temporary, const std::string& target, const char* output) {
  // The `true` says that the bytes were written whole and may replace the target; DiscardOutput
  // makes the same call with false.
  const CommitResult result = CommitTemporary(file, temporary.c_str(), target.c_str(), true, ReplaceRule::OneStep);
  switch (result.failed) {
    case CommitStep::Done: return true;
    case CommitStep::Write:
    case CommitStep::Flush:
    case CommitStep::Sync:
    case CommitStep::Close: ReportError("%s: write failed: %s", output, Reason(result.reason)); break;
    case CommitStep::Replace:
      ReportError("%s: cannot put the new file in place: %s", output, Reason(result.reason));
      break;
  }
  return false;
}

// Closes and removes a temporary whose writing failed.
void DiscardOutput(PlatformFile* file, const std::string& temporary, const std::string& target) {
  // The result is ignored because the caller reports the failure that led here, which is the one
  // that matters.
  CommitTemporary(file, temporary.c_str(), target.c_str(), false, ReplaceRule::OneStep);
}

bool WriteStandardOutput(const unsigned char* bytes, std::size_t size) {
  SetBinaryStandardStreams();
  errno = 0;
  // fwrite may only fill the stream's buffer, so a full disk can show first in fflush. Success
  // needs both, and the flush runs even after a short write.
  const bool written = std::fwrite(bytes, 1, size, stdout) == size;
  if (std::fflush(stdout) == 0 && written) return true;
  ReportError("standard output: write failed: %s", Reason(errno));
  return false;
}

// Writes `bytes` whole to `output`, the file `target`, through a temporary
// beside it.
int WriteWholeFile(const char* output, const std::string& target, const std::vector<unsigned char>& bytes) {
  if (IsStandardStream(output)) return WriteStandardOutput(bytes.data(), bytes.size()) ? kExitOk : kExitFailure;
  std::string temporary;
  PlatformFile* file = CreateOutputTemporary(target, &temporary);
  if (file == nullptr) {
    ReportError("%s: cannot create a file beside it: %s", output, Reason(errno));
    return kExitFailure;
  }
  errno = 0;
  // An empty vector may have a null data(), so nothing is written for it; the commit then still
  // produces an empty file.
  const bool written = bytes.empty() || FileWrite(file, bytes.data(), bytes.size()) == bytes.size();
  if (!written) {
    // Discarding closes and removes the file, which can change errno, so the reason of the write
    // is saved first.
    const int reason = errno;
    DiscardOutput(file, temporary, target);
    ReportError("%s: write failed: %s", output, Reason(reason));
    return kExitFailure;
  }
  return CommitOutput(file, temporary, target, output) ? kExitOk : kExitFailure;
}

// Where OUT is written: OUT itself, or the file that a symbolic link OUT
// leads to, so that the link stays and its file takes the new bytes, as
// lz4 and zstd write through a link. A link to nothing, or to a file with no
// path to write beside, is refused.
bool ResolveOutput(const char* output, std::string* target) {
  char resolved[4096];
  // Zero afterwards tells a link with no usable path from one that could not be followed, so an
  // older error must not remain.
  errno = 0;
  switch (ResolveOutputLink(output, resolved, sizeof resolved)) {
    case OutputLink::None: *target = output; return true;
    case OutputLink::Resolved: *target = resolved; return true;
    case OutputLink::Dangling:
      ReportError("%s: is a symbolic link to a missing file; not written", output);
      return false;
    case OutputLink::Unresolved:
      if (errno == 0)
        ReportError("%s: is a symbolic link to a file with no path to write beside; not written", output);
      else
        ReportError("%s: is a symbolic link that cannot be followed: %s", output, std::strerror(errno));
      return false;
  }
  // Reached only by a value outside the enumeration, which is refused.
  return false;
}

// OUT as given, or the standard stream "-", is allowed, with the file to
// write in `target`.
bool OutputAllowed(const char* output, bool compressed, bool force, std::string* target) {
  *target = output;
  if (IsStandardStream(output)) {
    // Decoded bytes may go to a terminal without -f, since they can be plain text; only compressed
    // bytes are held back.
    if (!compressed || force || !StandardStreamIsTerminal(StandardStream::Output)) return true;
    ReportError("standard output is a terminal: compressed bytes are not written to it (-f forces)");
    return false;
  }
  switch (QueryInput(output)) {
    case InputKind::Directory: ReportError("%s: is a directory", output); return false;
    // -f does not help here: it lifts the refusal of an existing regular file alone.
    case InputKind::Pipe:
    case InputKind::Device: ReportError("%s: is not a regular file; write to - instead", output); return false;
    case InputKind::File:
      if (force) break;
      ReportError("%s: already exists; not replaced (-f replaces it)", output);
      return false;
    // Neither is refused yet; ResolveOutput and then the creation of the temporary decide, and
    // give the reason if they fail.
    case InputKind::Missing:
    case InputKind::Unknown: break;
  }
  return ResolveOutput(output, target);
}

}  // namespace

const char* DescribeDecodeFailure(DecodeResult result) {
  switch (result) {
    case DecodeResult::HeaderTooShort: return "shorter than the 32-byte header";
    case DecodeResult::Truncated: return "the stream ends before the decoded size";
    case DecodeResult::RunTooLong: return "a long run does not fit the window";
    case DecodeResult::ChecksumMismatch: return "checksum mismatch";
    case DecodeResult::WriteFailed: return "write failed";
    // No failure to describe; DecompressFile asks only after a result other than Ok.
    case DecodeResult::Ok: break;
  }
  return "unknown failure";
}


void ReportError(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  // A text beyond 1023 characters is cut, but the prefix and the newline are added afterwards, so
  // the message still ends as one line.
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "qxpack: %s\n", line);
}

int CompressFile(const char* input, const char* output, int level, const EncodeOptions& encoding,
                 const OutputOptions& options) {
  std::string target;
  if (!OutputAllowed(output, true, options.force, &target)) return kExitFailure;
  InputBytes data;
  if (!ReadInput(input, &data, false)) return kExitFailure;
  // A file that is mapped or read by its length does not pass kStreamInputLimit, so its size is
  // checked here: 4294967295 bytes are accepted, 4294967296 are not.
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
    ReportError("%s: inputs of 4 GiB or more cannot be compressed", input);
    return kExitFailure;
  }
  ProgressBar bar{"compressing", -1};
  // Points at `bar`, so both must live until the encoder returns.
  const EncodeProgress report{&DrawProgress, &bar};
  std::vector<unsigned char> resource;
  bool encoded = false;
  try {
    encoded = EncodePayload(data.data(), data.size(), level, &resource,
                            options.progress && WantProgress(data.size()) ? &report : nullptr, encoding);
  } catch (const std::bad_alloc&) {
    // The bar is drawn on standard error too, so it is ended before any message is printed there.
    EndProgress(bar);
    ReportError("%s: out of memory", input);
    return kExitFailure;
  }
  EndProgress(bar);
  // The encoder's refusal, unlike a lack of memory, comes as false and not as an exception.
  if (!encoded) {
    ReportError("%s: cannot be compressed at level %d", input, level);
    return kExitFailure;
  }
  return WriteWholeFile(output, target, resource);
}

// Keeps a lack of memory apart from a bad payload. `*result` is not set when this returns false,
// so callers must test the return value before they look at it.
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
  std::string target;
  if (!OutputAllowed(output, false, options.force, &target)) return kExitFailure;
  InputBytes resource;
  if (!ReadInput(input, &resource, true)) return kExitFailure;

  // This path needs memory for the whole decoded output, which the file path below avoids by
  // handing the decoder the temporary file.
  if (IsStandardStream(output)) {
    std::vector<unsigned char> decoded;
    DecodeResult result;
    if (!DecodeInMemory(input, resource, &decoded, &result)) return kExitFailure;
    if (result != DecodeResult::Ok) {
      ReportError("%s: corrupt payload: %s (%s)", input, DescribeDecodeFailure(result), DecodeResultName(result));
      return kExitFailure;
    }
    return WriteWholeFile(output, target, decoded);
  }

  std::uint32_t size = 0;
  // The size serves only to decide on a progress bar. When it cannot be read the decode runs all
  // the same and gives the reason for the failure.
  const bool sized = ReadDecodedSize(resource.data(), resource.size(), &size);
  std::string temporary;
  PlatformFile* file = CreateOutputTemporary(target, &temporary);
  if (file == nullptr) {
    ReportError("%s: cannot create a file beside it: %s", output, Reason(errno));
    return kExitFailure;
  }
  ProgressBar bar{"decompressing", -1};
  const DecodeProgress report{&DrawProgress, &bar};
  // Cleared so that the reason given for a failed write comes from this decode.
  errno = 0;
  const DecodeResult result =
      DecodeResource(resource.data(), resource.size(), file, sized && options.progress && WantProgress(size) ? &report : nullptr);
  EndProgress(bar);
  if (result != DecodeResult::Ok) {
    // Saved before the temporary is discarded, as in WriteWholeFile.
    const int reason = errno;
    DiscardOutput(file, temporary, target);
    // A failed write is the fault of OUT and is reported with its name and the system's reason;
    // other results blame the payload IN.
    if (result == DecodeResult::WriteFailed)
      ReportError("%s: write failed: %s", output, Reason(reason));
    else
      ReportError("%s: corrupt payload: %s (%s)", input, DescribeDecodeFailure(result), DecodeResultName(result));
    return kExitFailure;
  }
  return CommitOutput(file, temporary, target, output) ? kExitOk : kExitFailure;
}
