/*
 * Opens the archive, checks its header block against the file's length, and then hands it to the
 * archive code. OpenArchiveForReading runs the steps in order: OpenArchiveInput classifies and
 * opens the input, ReadHeaderBytes fetches the bytes to check, VerifyArchive lists the problems
 * and OpenArchiveCode picks those that end the process. One PlatformFile passes through these
 * steps, so its position has to be back at 0 before OpenArchiveFile takes it. Failures take two
 * forms: a null or false return after ReportError, or the end of the process through
 * EndWithReason.
 */
#include "qxf_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "archive/qxf_format.h"
#include "archive/validate.h"
#include "base/fatal_error.h"
#include "input_reason.h"
#include "platform/files.h"
#include "qxf_text.h"

namespace {


// The archive code's message for `archive`, then the reason.
[[noreturn]] void EndWithReason(int code, const char* message, const char* archive, const char* reason) {
  char text[kFatalMessageSize];
  FormatFatalMessage(text, message, archive);
  // Newlines at the end of the formatted message are cut so that the reason follows on the same
  // line.
  std::size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
  FatalError(code, "%s: %s\n", text, reason);
}

// The problems that OpenArchive refuses a file for, with its code for each.
int OpenArchiveCode(ArchiveProblemKind kind) {
  switch (kind) {
    case ArchiveProblemKind::FileTooShort:
    case ArchiveProblemKind::HeaderOutsideFile: return kFatalRead;
    case ArchiveProblemKind::BadMagic:
    case ArchiveProblemKind::BadVersion:
    case ArchiveProblemKind::HeaderTooSmall:
    case ArchiveProblemKind::TableOutsideBlock:
    case ArchiveProblemKind::NameOutsideBlock:
    case ArchiveProblemKind::NameUnterminated: return kFatalInvalid;
    // 0 means that the problem does not stop the opening; OpenArchiveForReading skips it.
    default: return 0;
  }
}

}  // namespace

PlatformFile* OpenArchiveInput(const char* archive) {
  const bool standard = std::strcmp(archive, "-") == 0;
  // "-" is treated as a pipe without being looked up as a path.
  const InputKind kind = standard ? InputKind::Pipe : QueryInput(archive);
  if (const char* reason = NotAFileReason(kind)) {
    ReportError("%s: %s", archive, reason);
    return nullptr;
  }
  // Cleared so that a failure that sets no errno reads "reason unknown" instead of repeating an
  // older error.
  errno = 0;
  if (kind == InputKind::Pipe) {
    bool tooLarge = false;
    PlatformFile* file = FileOpenWhole(archive, kStreamArchiveLimit, &tooLarge);
    // Tested before the null check: a stream beyond the limit gives no file either, and would
    // otherwise end the process as a read error.
    if (tooLarge) {
      ReportError("%s: holds more than the 1 GiB read from a pipe; save the archive to a file first",
                  standard ? "standard input" : archive);
      return nullptr;
    }
    if (file == nullptr) EndWithReason(kFatalRead, kMsgRead, archive, SystemReason(errno));
    return file;
  }
  PlatformFile* file = FileOpen(archive, FileMode::Read);
  if (file == nullptr) EndWithReason(kFatalOpen, kMsgOpen, archive, SystemReason(errno));
  return file;
}

std::vector<unsigned char> ReadHeaderBytes(PlatformFile* file, const char* archive, std::uint64_t* length) {
  errno = 0;
  if (!FileLength(file, length)) EndWithReason(kFatalRead, kMsgRead, archive, SystemReason(errno));
  // The minimum is taken in 64 bits before the cast, so a huge length is not cut short. A file
  // smaller than the fixed header gives a shorter vector and is left for VerifyArchive to judge.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kQxfHeaderBytes)));
  if (FileRead(file, bytes.data(), bytes.size()) != bytes.size())
    EndWithReason(kFatalRead, kMsgRead, archive, SystemReason(errno));
  if (bytes.size() == kQxfHeaderBytes && IsQxfHeader(ReadQxfHeader(bytes.data()))) {
    // headerSize comes from the file itself, so the file's length caps it: a 1000-byte file that
    // claims a 4 GiB header leads to a buffer of 1000 bytes.
    const std::uint64_t wanted = std::min<std::uint64_t>(*length, ReadQxfHeader(bytes.data()).headerSize);
    if (wanted > bytes.size()) {
      bytes.resize(static_cast<std::size_t>(wanted));
      // The block is read again from offset 0, fixed header included, which keeps buffer index and
      // file offset equal.
      if (!FileSeek(file, 0) || FileRead(file, bytes.data(), bytes.size()) != bytes.size())
        EndWithReason(kFatalRead, kMsgRead, archive, SystemReason(errno));
    }
  }
  return bytes;
}

bool OpenArchiveForReading(const char* archive, OpenedArchive* opened) {
  PlatformFile* file = OpenArchiveInput(archive);
  if (file == nullptr) return false;
  std::uint64_t length = 0;
  const std::vector<unsigned char> bytes = ReadHeaderBytes(file, archive, &length);
  std::vector<ArchiveProblem> problems;
  VerifyArchive(bytes.data(), bytes.size(), length, &problems);
  // The first problem with a code ends the process, so one reason is printed even when several
  // were found.
  for (const ArchiveProblem& problem : problems) {
    const int code = OpenArchiveCode(problem.kind);
    if (code == 0) continue;
    std::string reason = problem.kind == ArchiveProblemKind::BadMagic ? "not a .qxf archive: " : "";
    // A problem of the header itself carries kHeaderProblem instead of an entry number and gets no
    // "entry N: " prefix.
    if (problem.entry != kHeaderProblem) reason += "entry " + std::to_string(problem.entry) + ": ";
    reason += problem.text;
    EndWithReason(code, code == kFatalRead ? kMsgRead : kMsgInvalid, archive, reason.c_str());
  }
  // Reading the header moved the position, and clearing errno keeps an earlier error out of the
  // message.
  errno = 0;
  if (!FileSeek(file, 0)) EndWithReason(kFatalRead, kMsgRead, archive, SystemReason(errno));
  *opened = OpenArchiveFile(file, archive);
  return true;
}
