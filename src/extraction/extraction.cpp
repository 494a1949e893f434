#include "extraction/extraction.h"

#include <cstdio>

#include "base/paths.h"
#include "base/program_wide_state.h"
#include "base/temporary_file.h"
#include "codec/checksum.h"
#include "codec/decoder.h"
#include "extraction/game_file.h"
#include "extraction/resource_blob.h"
#include "platform/files.h"
#include "platform/process.h"
#include "ui/message_box.h"
#include "ui/output_log.h"

namespace {

// Messages of a failed extraction, each naming the entry's file.
const char kMsgNotPayload[] = "%s is not a valid update resource!";
const char kMsgDecompress[] = "Decompress Error with %s!";
const char kMsgChecksum[] = "Checksum Error with %s!";
const char kMsgWriteBox[] = "Write Error with %s!";
const char kMsgFlush[] = "Flush Error with %s!";
const char kMsgSync[] = "Sync Error with %s!";
const char kMsgClose[] = "Close Error with %s!";
const char kMsgReplace[] = "Can't replace %s!";

int ReportFailure(const char* format, const char* name) {
  char text[kPathSize + 64];
  std::snprintf(text, sizeof text, format, name);
  ShowErrorBox(text);
  return -1;
}

// Null means success, and ExtractResource passes that on as the commit's success flag. The three
// stream errors share one message.
const char* DecodeFailure(DecodeResult result) {
  switch (result) {
    case DecodeResult::Ok: return nullptr;
    case DecodeResult::WriteFailed: return kMsgWriteBox;
    case DecodeResult::ChecksumMismatch: return kMsgChecksum;
    case DecodeResult::HeaderTooShort:
    case DecodeResult::Truncated:
    case DecodeResult::RunTooLong: break;
  }
  return kMsgDecompress;
}

// The sum recorded for resource `number`, or null.
const ResourceSum* RecordedSum(std::uint32_t number) {
  for (const ResourceSum* sum = RecordedSums; sum->number != 0; ++sum)
    if (sum->number == number) return sum;
  return nullptr;
}

bool MatchesSum(const ResourceBlob& blob, const ResourceSum& sum) {
  return sum.size == blob.size && sum.crc == UpdateCrc32(0, blob.data, blob.size);
}

// Why a loaded resource cannot be written as `decode` asks, or null when it
// can. The build tags every resource it compresses: without the tag a damaged
// header would switch the checksum off. A stored resource must have the size
// and CRC-32 that the build recorded for its number.
const char* ResourceFailure(const ResourceBlob& blob, std::uint32_t number, bool decode) {
  if (decode) return HasPayloadTag(blob.data, blob.size) ? nullptr : kMsgNotPayload;
  const ResourceSum* sum = RecordedSum(number);
  if (sum == nullptr) return kMsgNotPayload;
  return MatchesSum(blob, *sum) ? nullptr : kMsgChecksum;
}

// Why a tagged compressed resource will not decode to its file, or null. Its
// bytes as the build bound them need no decode here; bytes that differ are
// decoded to name the fault, and fail as a checksum error if none shows.
const char* CompressedFailure(const ResourceBlob& blob, std::uint32_t number) {
  const ResourceSum* sum = RecordedSum(number);
  if (sum != nullptr && MatchesSum(blob, *sum)) return nullptr;
  const char* failure = DecodeFailure(VerifyPayloadResource(blob.data, blob.size));
  return failure == nullptr && sum != nullptr ? kMsgChecksum : failure;
}

}  // namespace

const ResourceSum* RecordedSums = ResourceSums;

int ProveResource(const char* name, std::uint32_t number, bool decode, std::uint32_t* size) {
  const BlobOwner held(LoadResourceBlob(ProgramInstance, number));
  const ResourceBlob* blob = held.get();
  if (blob == nullptr) return 0;
  const char* failure = ResourceFailure(*blob, number, decode);
  if (failure == nullptr && decode) failure = CompressedFailure(*blob, number);
  if (failure != nullptr) return ReportFailure(failure, name);
  if (size != nullptr && !(decode && ReadDecodedSize(blob->data, blob->size, size))) *size = blob->size;
  return 1;
}

void StopCannotCreate() {
  ShowErrorBox("Can't create output file!\nThis program can't continue!");
  ExitProgram(0);
}

PlatformFile* CreateGameFile(const GameFilePaths& paths) {
  if (paths.leftover != PathKind::None && !FileDelete(paths.fresh)) StopCannotCreate();
  PlatformFile* file = FileOpen(paths.fresh, FileMode::CreateExclusive);
  if (file == nullptr) StopCannotCreate();
  return file;
}

int ExtractResource(const char* name, std::uint32_t number, bool decode) {
  const BlobOwner held(LoadResourceBlob(ProgramInstance, number));
  const ResourceBlob* blob = held.get();
  if (blob == nullptr) return 0;
  const char* const unsound = ResourceFailure(*blob, number, decode);
  if (unsound != nullptr) return ReportFailure(unsound, name);
  GameFilePaths paths;
  if (!CanReplaceGameFile(name, &paths)) StopCannotCreate();

  PlatformFile* file = CreateGameFile(paths);
  OutputMessage(decode ? "Decompressing %s\n" : "Copying %s\n", name);
  const char* failure = nullptr;
  if (decode) {
    failure = DecodeFailure(DecodeResource(blob->data, blob->size, file));
  } else if (FileWrite(file, blob->data, blob->size) != blob->size) {
    failure = kMsgWriteBox;
  }
  switch (CommitTemporary(file, paths.fresh, paths.path, failure == nullptr, ReplaceRule::Swap).failed) {
    case CommitStep::Done: break;
    case CommitStep::Write: return ReportFailure(failure, name);
    case CommitStep::Flush: return ReportFailure(kMsgFlush, name);
    case CommitStep::Sync: return ReportFailure(kMsgSync, name);
    case CommitStep::Close: return ReportFailure(kMsgClose, name);
    case CommitStep::Replace: return ReportFailure(kMsgReplace, name);
  }
  return 1;
}
