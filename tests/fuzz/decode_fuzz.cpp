// The decoder on arbitrary bytes: no read or write out of bounds, and the
// same result, bytes and state as the plain one-token-at-a-time loop, both
// into memory and as the installer decodes: DecodeResource into a file,
// through its fixed buffer and the refills that keep the last bytes for
// back-references, whose file must hold the same bytes.
//
// Byte 31 of the header, which no decoder reads, makes the file's write of
// that number fail when it is not 0: a decode that meets the failure reports
// WriteFailed (or the stream's own failure, met first) and leaves in the file
// fewer bytes than the reference decoded, each of them the reference's own.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../unit/codec_decoder_reference.h"
#include "codec/decoder.h"
#include "codec/decoder_internal.h"
#include "platform/files.h"
#include "platform_fake/call_log.h"

namespace {

constexpr std::size_t kFailingWriteOffset = 31;

// The file that DecodeResource writes, in a directory of its own that goes
// when the process ends normally.
std::string DecodedFilePath() {
  static std::string path;
  if (!path.empty()) return path;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qv-decode-fuzz-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) std::abort();
  static std::string directory = pattern;
  path = directory + "/decoded";
  std::atexit([] {
    std::remove(path.c_str());
    rmdir(directory.c_str());
  });
  return path;
}

void ReadBack(const std::string& path, std::vector<unsigned char>* bytes) {
  bytes->clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  unsigned char chunk[1 << 16];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes->insert(bytes->end(), chunk, chunk + got);
  std::fclose(file);
}

// The decoder's window and position after a whole decode, as the reference left them.
void ExpectReferenceState(const ReferenceDecoder& reference) {
  if (Decoder.position != reference.position || Decoder.pending != reference.pending) std::abort();
  if (std::memcmp(Decoder.window, reference.window, kWindowArraySize) != 0) std::abort();
}

bool IsStreamFailure(DecodeResult result) {
  return result == DecodeResult::Truncated || result == DecodeResult::RunTooLong;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that any read past it is caught.
  std::vector<unsigned char> resource(data, data + size);
  // Decoded sizes above 1 MiB only make the runs slower.
  if (resource.size() >= kPayloadHeaderSize && resource[kDecodedSizeOffset + 2] > 0x10) {
    resource[kDecodedSizeOffset + 2] &= 0x0F;
    resource[kDecodedSizeOffset + 3] = 0;
  }
  // Kept from run to run, so that large outputs cost no fresh pages each time.
  static ReferenceDecoder reference;
  static std::vector<unsigned char> expected, out, written;
  const DecodeResult expectedResult = reference.DecodeWhole(resource.data(), resource.size(), &expected);

  const DecodeResult result = DecodePayloadToMemory(resource.data(), resource.size(), &out);
  if (result != expectedResult || out != expected) std::abort();
  if (result == DecodeResult::Ok || result == DecodeResult::ChecksumMismatch) ExpectReferenceState(reference);

  // The installer's path. Its writes are counted, and one may be failed.
  const std::string path = DecodedFilePath();
  HostResetPlatform();
  const int failingWrite = resource.size() >= kPayloadHeaderSize ? resource[kFailingWriteOffset] : 0;
  if (failingWrite != 0) HostFailCall("fwrite", failingWrite);
  PlatformFile* file = FileOpen(path.c_str(), FileMode::Write);
  if (file == nullptr) std::abort();
  const DecodeResult fileResult = DecodeResource(resource.data(), resource.size(), file);
  if (!FileClose(file)) std::abort();
  const bool failed = failingWrite != 0 && HostCallsNamed("fwrite").size() >= static_cast<std::size_t>(failingWrite);
  HostResetPlatform();
  ReadBack(path, &written);
  if (!failed) {
    if (fileResult != expectedResult || written != expected) std::abort();
    if (fileResult == DecodeResult::Ok || fileResult == DecodeResult::ChecksumMismatch) ExpectReferenceState(reference);
    return 0;
  }
  if (fileResult != DecodeResult::WriteFailed && !(fileResult == expectedResult && IsStreamFailure(fileResult)))
    std::abort();
  if (written.size() >= expected.size() || !std::equal(written.begin(), written.end(), expected.begin())) std::abort();
  return 0;
}
