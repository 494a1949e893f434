/*
 * Carries out list, verify, create and rebuild and returns their exit status. Listing and
 * verifying read the archive and print to standard output. Creating and rebuilding first put the
 * FILES through CheckFiles, so that a bad one is reported before an archive is written. They then
 * hand over the time limit, the queued paths and, for a rebuild, the target in separate calls,
 * which must come before CreateArchive or RebuildArchive because those take none of them. A
 * failure in the archive code ends the process, so the code after such a call runs only on
 * success.
 */
#include "qxf_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/qxf_format.h"
#include "archive/rebuild.h"
#include "archive/validate.h"
#include "base/fatal_error.h"
#include "base/paths.h"
#include "platform/dir_search.h"
#include "platform/files.h"
#include "qxf_input.h"
#include "qxf_progress.h"
#include "qxf_text.h"

namespace {

// Starts at 1 so that 0 counts as one digit; 9 gives 1 and 10 gives 2.
int Digits(std::uint64_t value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// As a Unix tool says it.
constexpr char kNoSuchFile[] = "No such file or directory";

bool HasWildcards(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') last = p + 1;
  return std::strpbrk(last, "*?") != nullptr;
}

// Every FILE names exactly one readable regular file of at most 4 GiB (never
// standard input, a pipe or a device), none of them is the file `archive`
// names (null: no archive yet), and no two of them give the same entry name;
// every problem is reported. A FILE that the directory
// search finds only when case is ignored names no file where the file system
// tells case apart, and is reported as missing there.
bool CheckFiles(const std::vector<const char*>& files, const FileIdentity* archive, std::uint64_t* totalBytes) {
  bool good = true;
  *totalBytes = 0;
  // Entry name and path of the FILES that reach the end of the loop. One that was skipped by
  // `continue` takes no part in the search for duplicates below; an unreadable or too large one
  // still does. The path is kept for the message.
  std::vector<std::pair<std::string, const char*>> names;
  for (const char* path : files) {
    if (std::strlen(path) >= kPathSize) {
      ReportError("%s: path longer than %u characters", path, kPathSize - 1);
      good = false;
      continue;
    }
    if (HasWildcards(path)) {
      ReportError("%s: wildcards are not taken; name each file", path);
      good = false;
      continue;
    }
    if (std::strcmp(path, "-") == 0) {
      ReportError("-: standard input cannot be a FILE: an entry takes its name from a named file");
      good = false;
      continue;
    }
    // Asked before the file is opened, because opening a named pipe for reading can wait until
    // something writes to it.
    const InputKind kind = QueryInput(path);
    if (kind == InputKind::Pipe || kind == InputKind::Device) {
      ReportError("%s: is a %s, not a file: an entry is made from a named file", path,
                  kind == InputKind::Pipe ? "pipe" : "device");
      good = false;
      continue;
    }
    SearchEntry entry{};
    DirectorySearch* search = StartDirectorySearch(path, &entry);
    FileIdentity identity{};
    const FileLookup lookup = search == nullptr ? FileLookup::Missing : FindFileIdentity(path, &identity);
    if (lookup == FileLookup::Missing) {
      // The search may have succeeded although the file is missing, when only another case of the
      // name exists, so it has to be closed on this way out too.
      if (search != nullptr) CloseDirectorySearch(search);
      ReportError("%s: %s", path, kNoSuchFile);
      good = false;
      continue;
    }
    SearchEntry other{};
    const bool several = NextDirectoryEntry(search, &other);
    // Closed as soon as the second match was asked for, so the exits below have no search to
    // release.
    CloseDirectorySearch(search);
    if (several) {
      ReportError("%s: names more than one file when case is ignored", path);
      good = false;
      continue;
    }
    if ((entry.attributes & kAttributeDirectory) != 0) {
      ReportError("%s: is a directory", path);
      good = false;
      continue;
    }
    // On Linux "\" and ":" are parts of a file's name; an entry's name
    // takes neither: the game would read a path or a drive in it.
    if (std::strpbrk(entry.name, "\\:") != nullptr) {
      ReportError("%s: an entry's name takes no \\ or :", PrintableName(path).c_str());
      good = false;
      continue;
    }
    // Compares the files and not their paths, so "./a.qxf" is recognized as the archive "a.qxf".
    if (lookup == FileLookup::Found && archive != nullptr && SameFile(identity, *archive)) {
      ReportError("%s: is the archive itself", path);
      good = false;
      continue;
    }
    errno = 0;
    PlatformFile* file = lookup == FileLookup::Found ? FileOpen(path, FileMode::Read) : nullptr;
    std::uint64_t length = 0;
    if (file == nullptr || !FileLength(file, &length)) {
      ReportError("%s: cannot be read: %s", path, SystemReason(errno));
      good = false;
    } else if (length > 0xFFFFFFFFu) {
      ReportError("%s: larger than an archive entry can be (4 GiB - 1 bytes)", path);
      good = false;
    }
    *totalBytes += length;
    // Depends on the pointer and not on `good`: a file that is too large, or whose length could
    // not be read, was opened all the same.
    if (file != nullptr) FileClose(file);
    names.emplace_back(entry.name, path);
  }
  // Sorting with the comparison used for equality puts equal names side by side, so one pass over
  // neighbours finds them. Three FILES of one name give two reports.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return CompareEntryNames(a.first.c_str(), b.first.c_str()) < 0;
  });
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (CompareEntryNames(names[i - 1].first.c_str(), names[i].first.c_str()) == 0) {
      ReportError("%s and %s: both would be the entry %s", names[i - 1].second, names[i].second,
                  PrintableName(names[i - 1].first.c_str()).c_str());
      good = false;
    }
  }
  return good;
}

// The list is walked from the path queued last, so the last FILE goes first
// and the FILES are taken in the order given.
void QueueFiles(const std::vector<const char*>& files) {
  // FILES a, b, c are queued as c, b, a, and the walk meets a first.
  for (auto file = files.rbegin(); file != files.rend(); ++file) QueuePatchPath(*file);
}

}  // namespace

int ListArchive(const char* archive, ListFormat format) {
  OpenedArchive opened{};
  if (!OpenArchiveForReading(archive, &opened)) return kExitFailure;
  const QxfHeader header = GetHeader(opened.block);
  struct Row {
    std::string name;
    QxfEntry entry;
  };
  std::vector<Row> rows;
  // The smallest widths are the lengths of the headings "Name", "Size" and "Offset". All rows are
  // gathered before the first is printed, since a later one may still widen a column.
  std::size_t nameWidth = 4;
  int sizeWidth = 4;
  int offsetWidth = 6;
  for (std::uint32_t i = 0; i < header.entryCount; ++i) {
    Row row{PrintableName(opened.block->names[i]), GetEntry(opened.block, i)};
    // Measured on the escaped name, because that is what gets printed: a byte 0x01 takes the four
    // columns of \x01.
    nameWidth = std::max(nameWidth, row.name.size());
    sizeWidth = std::max(sizeWidth, Digits(row.entry.size));
    offsetWidth = std::max(offsetWidth, Digits(row.entry.dataOffset));
    rows.push_back(std::move(row));
  }
  if (format == ListFormat::Table)
    std::printf("%-*s  %*s  %-20s  %*s\n", static_cast<int>(nameWidth), "Name", sizeWidth, "Size", "Time",
                offsetWidth, "Offset");
  for (const Row& row : rows) {
    const auto size = static_cast<unsigned long>(row.entry.size);
    const auto offset = static_cast<unsigned long>(row.entry.dataOffset);
    if (format == ListFormat::Names)
      std::printf("%s\n", row.name.c_str());
    else if (format == ListFormat::Tabs)
      std::printf("%s\t%lu\t%lu\n", row.name.c_str(), size, offset);
    else
      std::printf("%-*s  %*lu  %-20s  %*lu\n", static_cast<int>(nameWidth), row.name.c_str(), sizeWidth, size,
                  FormatUtcTime(row.entry.time).c_str(), offsetWidth, offset);
  }
  FileClose(opened.file);
  FreeArchiveHeader(opened.block);
  return kExitOk;
}

namespace {

// One line a problem or note: ARCHIVE: [entry I: ][note: ]KIND: TEXT.
void PrintFinding(const char* archive, const ArchiveProblem& finding, bool note) {
  std::string where;
  // kHeaderProblem in place of an index marks a finding that belongs to no entry, so no number is
  // printed.
  if (finding.entry != kHeaderProblem) where = "entry " + std::to_string(finding.entry) + ": ";
  std::printf("%s: %s%s%s: %s\n", archive, where.c_str(), note ? "note: " : "", ArchiveProblemName(finding.kind),
              PrintableName(finding.text.c_str()).c_str());
}

}  // namespace

int VerifyArchiveFile(const char* archive) {
  PlatformFile* file = OpenArchiveInput(archive);
  if (file == nullptr) return kExitFailure;
  std::uint64_t length = 0;
  const std::vector<unsigned char> bytes = ReadHeaderBytes(file, archive, &length);
  // The check needs only the bytes in memory and the file's length, so the file can be closed
  // before it starts.
  FileClose(file);
  std::vector<ArchiveProblem> problems, notes;
  const bool sound = VerifyArchive(bytes.data(), bytes.size(), length, &problems, &notes);
  for (const ArchiveProblem& problem : problems) PrintFinding(archive, problem, false);
  for (const ArchiveProblem& note : notes) PrintFinding(archive, note, true);
  // The entry count is read from the bytes only after the archive was found sound. Notes are
  // printed either way but do not enter the problem count.
  if (sound) {
    std::printf("%s: ok, %lu entries, %llu bytes\n", archive,
                static_cast<unsigned long>(ReadQxfHeader(bytes.data()).entryCount), static_cast<unsigned long long>(length));
    return kExitOk;
  }
  // Standard output may be buffered; flushing it keeps the findings ahead of the summary when both
  // streams go to the same place.
  std::fflush(stdout);
  ReportError("%s: %lu problem%s found", archive, static_cast<unsigned long>(problems.size()),
              problems.size() == 1 ? "" : "s");
  return kExitFailure;
}

int CreateArchiveFrom(const char* archive, const std::vector<const char*>& files, std::uint32_t timeLimit) {
  if (FileExists(archive)) {
    ReportError("%s: exists already; rebuild changes an archive", archive);
    return kExitFailure;
  }
  std::uint64_t total = 0;
  // No archive exists yet, so there is no identity that a FILE could share. `total` becomes the
  // full length of the progress bar.
  if (!CheckFiles(files, nullptr, &total)) return kExitFailure;
  SetNewEntryTimeLimit(timeLimit);
  QueueFiles(files);
  CopyBar bar;
  StartCopyBar(&bar, "creating", total);
  CreateArchive(archive);
  EndCopyBar(&bar);
  return kExitOk;
}

int RebuildArchiveFrom(const char* archive, const std::vector<const char*>& files, std::uint32_t timeLimit) {
  const InputKind kind = QueryInput(archive);
  if (kind == InputKind::Pipe || kind == InputKind::Device) {
    ReportError("%s: is a %s, not a file: rebuild replaces ARCHIVE in place", archive,
                kind == InputKind::Pipe ? "pipe" : "device");
    return kExitFailure;
  }
  // A missing or damaged archive is reported once the FILES pass.
  FileIdentity identity{};
  // When the archive is not found, CheckFiles just skips the comparison with it; the open further
  // down deals with the archive itself.
  const bool found = FindFileIdentity(archive, &identity) == FileLookup::Found;
  std::uint64_t total = 0;
  if (!CheckFiles(files, found ? &identity : nullptr, &total)) return kExitFailure;
  OpenedArchive opened{};
  // Opened here to refuse a bad archive before the rebuild begins and to learn its size for the
  // bar.
  if (!OpenArchiveForReading(archive, &opened)) return kExitFailure;
  std::uint64_t length = 0;
  // Counts everything behind the header, also the entries that FILES will replace: 1000 bytes with
  // a header of 100 add 900, even if a 300-byte entry is replaced. The header size must be read
  // before the block is freed.
  if (FileLength(opened.file, &length)) total += length - GetHeader(opened.block).headerSize;  // at most
  // Closed before RebuildArchive, since on Windows an open handle can keep a file from being
  // replaced.
  FileClose(opened.file);
  FreeArchiveHeader(opened.block);
  SetNewEntryTimeLimit(timeLimit);
  QueueFiles(files);
  SetRebuildTargetPath(archive);
  CopyBar bar;
  StartCopyBar(&bar, "rebuilding", total);
  RebuildArchive();
  EndCopyBar(&bar);
  return kExitOk;
}
