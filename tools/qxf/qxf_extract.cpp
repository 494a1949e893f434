// Extraction writes each entry under a fresh name that it creates
// exclusively, then puts that file in the entry's place in one step. So an
// existing symbolic link (or reparse point) of the entry's name is replaced,
// never followed, a file cut short is never seen under the entry's name, and
// a file of that name survives a failed extraction untouched.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/entry_names.h"
#include "archive/qxf_format.h"
#include "archive/rebuild.h"
#include "base/temporary_file.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "platform/system.h"
#include "output_file.h"
#include "qxf_commands.h"
#include "qxf_input.h"
#include "qxf_progress.h"
#include "qxf_text.h"

namespace {

// Extracts chosen entries of an archive into files, or the data of one entry to standard output.
// ExtractEntries opens the archive, marks the wanted entries and takes them in table order through
// the name, bounds and keep checks before ExtractEntry copies their data. All copies share one
// open archive file, so each seeks to its entry first. The Outcome steers the loop: Failed costs
// one entry, while DirectoryFailed ends the run, since later entries would go to the same
// directory.
enum class Outcome { Written, Failed, DirectoryFailed };


Outcome ExtractEntry(const char* archive, PlatformFile* source, const QxfEntry& entry, const char* name,
                     const char* directory) {
  const std::string target = FileInDirectory(directory, name);
  std::string temporary;
  PlatformFile* file = CreateTemporaryFor(target, &temporary);
  if (file == nullptr) {
    // A name or path too long for the system concerns this entry alone.
    const int reason = errno;
    if (reason == ENAMETOOLONG) {
      ReportError("%s: cannot be created: %s; not written", PrintableName(target.c_str()).c_str(),
                  SystemReason(reason));
      return Outcome::Failed;
    }
    ReportError("%s: cannot create a file there: %s", directory != nullptr ? directory : ".", SystemReason(reason));
    return Outcome::DirectoryFailed;
  }
  // A failed copy is only noted here, not returned at once: CommitTemporary below must run in
  // either case, as it is the one call that takes over the open temporary and its name.
  enum class Failure { None, Read, Write, Replace } failure = Failure::None;
  errno = 0;
  if (!FileSeek(source, entry.dataOffset)) {
    failure = Failure::Read;
  } else {
    switch (CopyBytes(source, file, entry.size)) {
      case CopyResult::ReadFailed: failure = Failure::Read; break;
      case CopyResult::WriteFailed: failure = Failure::Write; break;
      case CopyResult::Done: break;
    }
  }
  // The data reach the disk before the file takes the entry's name.
  const CommitResult committed =
      CommitTemporary(file, temporary.c_str(), target.c_str(), failure == Failure::None, ReplaceRule::OneStep);
  if (committed.failed == CommitStep::Done) return Outcome::Written;
  if (committed.failed == CommitStep::Replace) failure = Failure::Replace;
  // After a clean copy, a commit that fails before the replace step (a flush or close, say)
  // arrives here as None and counts as a write error. A failure noted during the copy keeps its
  // kind.
  if (failure == Failure::None) failure = Failure::Write;
  const int reason = committed.reason;

  const std::string shown = PrintableName(target.c_str());
  if (failure == Failure::Read)
    ReportError("%s: read error in entry %s; %s not written", archive, PrintableName(name).c_str(), shown.c_str());
  else if (failure == Failure::Write)
    ReportError("%s: write error: %s; not written", shown.c_str(), SystemReason(reason));
  else
    ReportError("%s: cannot be replaced: %s; not written", shown.c_str(), SystemReason(reason));
  return Outcome::Failed;
}

// Widening the offset first makes the sum 64 bits wide: offset 0xFFFFFFF0 with size 0x20 gives
// 0x100000010, where 32-bit arithmetic would wrap to 0x10 and pass. Data that end exactly at
// `length` are inside.
bool DataInsideFile(const QxfEntry& entry, std::uint64_t length) {
  return std::uint64_t{entry.dataOffset} + entry.size <= length;
}

// The data of one entry, whatever its name, to standard output.
int WriteEntryToStandardOutput(const char* archive, const OpenedArchive& opened, std::uint64_t length,
                               const char* wanted) {
  const QxfHeader header = GetHeader(opened.block);
  // Where several entries share the name, the first in table order is the one written.
  std::uint32_t index = 0;
  while (index < header.entryCount && CompareEntryNames(opened.block->names[index], wanted) != 0) ++index;
  if (index == header.entryCount) {
    ReportError("%s: no entry named %s", archive, PrintableName(wanted).c_str());
    return kExitFailure;
  }
  const QxfEntry entry = GetEntry(opened.block, index);
  const std::string name = PrintableName(opened.block->names[index]);
  if (!DataInsideFile(entry, length)) {
    ReportError("%s: the data of entry %s lie beyond the end of the file; not extracted", archive, name.c_str());
    return kExitFailure;
  }
  // Must come before the first write: in text mode Windows would turn each 0x0A byte of the data
  // into two bytes.
  SetBinaryStandardStreams();
  static unsigned char chunk[64 * 1024];
  bool read = FileSeek(opened.file, entry.dataOffset);
  // An entry of 150000 bytes goes out as 65536, 65536 and 18928. An empty entry skips the loop,
  // and the result is that of the seek alone. What was written before a failure stays written.
  for (std::uint32_t left = entry.size; read && left != 0;) {
    const std::uint32_t count = left < sizeof chunk ? left : static_cast<std::uint32_t>(sizeof chunk);
    read = FileRead(opened.file, chunk, count) == count;
    if (!read) break;
    errno = 0;
    if (std::fwrite(chunk, 1, count, stdout) != count) {
      ReportError("standard output: write failed: %s", SystemReason(errno));
      return kExitFailure;
    }
    left -= count;
  }
  if (read) return kExitOk;
  ReportError("%s: read error in entry %s; not written whole", archive, name.c_str());
  return kExitFailure;
}

}  // namespace

int ExtractEntries(const ExtractRequest& request) {
  OpenedArchive opened{};
  if (!OpenArchiveForReading(request.archive, &opened)) return kExitFailure;
  const QxfHeader header = GetHeader(opened.block);
  const char* const* names = opened.block->names;
  std::uint64_t length = 0;
  // A length that cannot be read becomes 0, so DataInsideFile then refuses each entry whose data
  // end above offset 0.
  if (!FileLength(opened.file, &length)) length = 0;

  if (request.toStandardOutput != nullptr) {
    const int status = WriteEntryToStandardOutput(request.archive, opened, length, request.toStandardOutput);
    FileClose(opened.file);
    FreeArchiveHeader(opened.block);
    return status;
  }

  // No names given means every entry. A name given twice just sets the same marks again.
  std::vector<bool> selected(header.entryCount, request.names.empty());
  // One absent name stops the whole extraction before any file is created, but the search goes on
  // so that each absent name gets its line.
  bool missing = false;
  for (const char* wanted : request.names) {
    bool found = false;
    for (std::uint32_t i = 0; i < header.entryCount; ++i) {
      if (CompareEntryNames(names[i], wanted) == 0) {
        selected[i] = true;
        found = true;
      }
    }
    if (!found) {
      ReportError("%s: no entry named %s", request.archive, PrintableName(wanted).c_str());
      missing = true;
    }
  }

  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < header.entryCount; ++i)
    if (selected[i]) total += GetEntry(opened.block, i).size;
  CopyBar bar;
  StartCopyBar(&bar, "extracting", missing ? 0 : total);
  int status = missing ? kExitFailure : kExitOk;
  // On Windows its own name rules hold whatever the request says; elsewhere the request can ask
  // for them.
  const EntryNameRules rules =
      request.windowsNames || PlatformIsWindows() ? EntryNameRules::Windows : EntryNameRules::Portable;
  for (std::uint32_t i = 0; i < header.entryCount && !missing; ++i) {
    if (!selected[i]) continue;
    const QxfEntry entry = GetEntry(opened.block, i);
    // The name comes from the archive, so it is tested before it is joined to the directory to
    // make a path.
    if (!IsBareEntryName(names[i], rules)) {
      ReportError("%s: entry \"%s\" is not a bare file name; not extracted", request.archive,
                  PrintableName(names[i]).c_str());
      status = kExitFailure;
      continue;
    }
    if (!DataInsideFile(entry, length)) {
      ReportError("%s: the data of entry %s lie beyond the end of the file; not extracted", request.archive,
                  PrintableName(names[i]).c_str());
      status = kExitFailure;
      continue;
    }
    // Any entry of the directory keeps its name, a dangling link included.
    if (request.keep && NameTaken(FileInDirectory(request.directory, names[i]).c_str())) {
      ReportError("%s: exists; kept", PrintableName(FileInDirectory(request.directory, names[i]).c_str()).c_str());
      status = kExitFailure;
      continue;
    }
    const Outcome outcome = ExtractEntry(request.archive, opened.file, entry, names[i], request.directory);
    // Entries that share a name are written in turn, each replacing the one before. With `keep`,
    // the second finds the name taken by the first, is reported as kept and makes the exit code a
    // failure.
    if (outcome != Outcome::Written) status = kExitFailure;
    if (outcome == Outcome::DirectoryFailed) break;
  }
  EndCopyBar(&bar);
  // `names` points into the header block, so nothing may use it after this release.
  FileClose(opened.file);
  FreeArchiveHeader(opened.block);
  return status;
}
