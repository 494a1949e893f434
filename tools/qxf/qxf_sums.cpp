// qxf sums and qxf check: a game directory against its checksum list, each
// file byte for byte and each archive entry by entry (sums_list.h).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/qxf_format.h"
#include "archive/validate.h"
#include "input_reason.h"
#include "output_file.h"
#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "qxf_commands.h"
#include "qxf_text.h"
#include "sums_list.h"

namespace {

// Checks a directory against a checksum list, and prints such a list for a directory. CheckSums
// parses the list, reads the directory once, hashes plain files whole and hands each listed
// archive to CheckArchive; the mismatches go through one Differences object, whose count decides
// the exit code. ListSums works the other way: a file that ReadArchiveItems accepts is listed
// entry by entry, any other as one plain file. Both directions hash through HashBytes, which seeks
// for itself, so the position an earlier read left in the file does not matter.
constexpr std::uint64_t kLargestList = std::uint64_t{64} << 20;
constexpr std::size_t kHashChunk = 64 * 1024;

// The flag lets callers pass over subdirectories, which are not searched, and lets the check say
// so when a listed name turns out to be one.
struct DirectoryName {
  std::string name;
  bool directory;
};

// Every entry of `directory` but "." and "..", as the file system spells it.
std::vector<DirectoryName> ReadDirectory(const char* directory) {
  std::vector<DirectoryName> names;
  SearchEntry entry{};
  DirectorySearch* search = StartDirectorySearch(FileInDirectory(directory, "*").c_str(), &entry);
  // A search that cannot start gives an empty result, so a check then reports each listed name as
  // missing.
  if (search == nullptr) return names;
  // StartDirectorySearch has already filled `entry` with the first name, so the body must run
  // before the first NextDirectoryEntry or that name would be lost.
  do {
    if (std::strcmp(entry.name, ".") != 0 && std::strcmp(entry.name, "..") != 0)
      names.push_back(DirectoryName{entry.name, (entry.attributes & kAttributeDirectory) != 0});
  } while (NextDirectoryEntry(search, &entry));
  CloseDirectorySearch(search);
  return names;
}

// The entry that `name` finds as Windows finds it, without regard to the
// case of A to Z; where the file system tells case apart and holds several,
// the one spelled alike. Null when there is none.
const DirectoryName* FindName(const std::vector<DirectoryName>& names, const std::string& name) {
  // The result points into `names`, which must outlive it unchanged; CheckSums also compares these
  // pointers to tell entries apart.
  const DirectoryName* found = nullptr;
  for (const DirectoryName& candidate : names) {
    // An exact spelling wins even after a looser match was found. With "DATA.QXF" and "data.qxf"
    // present, "data.qxf" gives the second, while "Data.qxf" has no exact match and gives the
    // first.
    if (candidate.name == name) return &candidate;
    if (found == nullptr && CompareEntryNames(candidate.name.c_str(), name.c_str()) == 0) found = &candidate;
  }
  return found;
}

// Two lowercase digits for each byte, so 0x0A gives "0a". The spelling matters because sums are
// compared as strings.
std::string Hex(const unsigned char* digest) {
  std::string hex;
  char pair[3];
  for (std::size_t i = 0; i < kSha256Bytes; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// The SHA-256 of `count` bytes of `file` from `offset`; false when they
// cannot all be read.
bool HashBytes(PlatformFile* file, std::uint64_t offset, std::uint64_t count, std::string* hex) {
  Sha256Hash* hash = Sha256Start();
  if (hash == nullptr) return false;
  std::vector<unsigned char> buffer(kHashChunk);
  bool read = FileSeek(file, offset);
  while (read && count > 0) {
    // The minimum is taken in 64 bits, before the cast, so the cast cannot lose bits: 100000 bytes
    // are read as 65536 and then 34464. A count of 0 reads nothing and yields the digest of no
    // bytes.
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    read = FileRead(file, buffer.data(), chunk) == chunk && Sha256Add(hash, buffer.data(), chunk);
    count -= chunk;
  }
  unsigned char digest[kSha256Bytes];
  // Runs after a failed read too, since this is the call that ends what Sha256Start began. `hex`
  // is set only when both the reading and the digest succeeded.
  const bool finished = Sha256Finish(hash, digest);
  if (read && finished) *hex = Hex(digest);
  return read && finished;
}

// The name is a copy, so items stay valid after the header block they were read from is gone.
struct ArchiveItem {
  std::string name;
  std::uint32_t size;
  std::uint64_t offset;
};

// The entries of the archive open in `file`, in table order. False with the
// reason in `problem` when it is not a sound archive or cannot be read.
bool ReadArchiveItems(PlatformFile* file, std::vector<ArchiveItem>* items, std::string* problem) {
  items->clear();
  // A failure that sets no errno then reads "reason unknown" instead of showing a stale reason
  // from earlier work.
  errno = 0;
  std::uint64_t length = 0;
  std::vector<unsigned char> block(kQxfHeaderBytes);
  // This read has no seek before it, so `file` must stand at offset 0; both callers pass one they
  // have just opened. A file shorter than the fixed header is not read at all and falls to the
  // next test.
  if (!FileLength(file, &length) || (length >= kQxfHeaderBytes && FileRead(file, block.data(), block.size()) != block.size())) {
    *problem = std::string("cannot be read: ") + SystemReason(errno);
    return false;
  }
  if (length < kQxfHeaderBytes || !IsQxfHeader(ReadQxfHeader(block.data()))) {
    *problem = "not a .qxf archive";
    return false;
  }
  // headerSize is still an unverified number from the file. Capping it at the file's length keeps
  // a huge value from asking for more memory than the file has bytes.
  block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, ReadQxfHeader(block.data()).headerSize)));
  if (!FileSeek(file, 0) || FileRead(file, block.data(), block.size()) != block.size()) {
    *problem = std::string("cannot be read: ") + SystemReason(errno);
    return false;
  }
  std::vector<ArchiveProblem> problems;
  // Taking front() relies on VerifyArchive adding at least one problem whenever it returns false.
  if (!VerifyArchive(block.data(), block.size(), length, &problems)) {
    *problem = "not a sound archive: " + std::string(ArchiveProblemName(problems.front().kind)) + ": " +
               problems.front().text;
    return false;
  }
  const QxfHeader header = ReadQxfHeader(block.data());
  // The table and name offsets index the block with no further test, so this loop must stay after
  // VerifyArchive has accepted the block.
  for (std::uint32_t i = 0; i < header.entryCount; ++i) {
    const QxfEntry slot = ReadQxfEntry(block.data() + header.tableOffset + kQxfSlotBytes * i);
    items->push_back(ArchiveItem{reinterpret_cast<const char*>(block.data() + slot.nameOffset), slot.size,
                                 slot.dataOffset});
  }
  return true;
}

struct Differences {
  unsigned count = 0;
  // Printing and counting are one step, so the total reported at the end equals the number of
  // differences printed.
  void Say(const std::string& where, const std::string& what) {
    std::printf("%s: %s\n", where.c_str(), what.c_str());
    ++count;
  }
};

// One archive of the list against the file open in `file`.
void CheckArchive(PlatformFile* file, const SumsArchive& listed, Differences* differences) {
  const std::string shown = PrintableName(listed.name.c_str());
  std::vector<ArchiveItem> items;
  std::string problem;
  if (!ReadArchiveItems(file, &items, &problem)) return differences->Say(shown, problem);
  // All entries are hashed before any is compared. One that cannot be read ends the check of this
  // archive with that single difference.
  std::vector<std::string> sums(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    errno = 0;
    if (!HashBytes(file, items[i].offset, items[i].size, &sums[i]))
      return differences->Say(shown, "entry " + PrintableName(items[i].name.c_str()) +
                                         ": cannot be read: " + SystemReason(errno));
  }
  // Entries of one name may repeat: each listed entry takes an equal one of
  // its name first, then any one of its name that is left.
  std::vector<bool> taken(items.size(), false);
  // Say the archive holds "a" with sums X and Y, and the list has "a" with Z, then X. Here Z stays
  // unmatched, X takes the first item, and the second pass pairs Z with Y: one difference. Pairing
  // by name alone would give Z the first item and X the second, and report two.
  std::vector<const SumsEntry*> unmatched;
  for (const SumsEntry& entry : listed.entries) {
    bool matched = false;
    for (std::size_t i = 0; i < items.size() && !matched; ++i) {
      matched = !taken[i] && CompareEntryNames(items[i].name.c_str(), entry.name.c_str()) == 0 &&
                items[i].size == entry.size && sums[i] == entry.sha256;
      if (matched) taken[i] = true;
    }
    if (!matched) unmatched.push_back(&entry);
  }
  for (const SumsEntry* entry : unmatched) {
    const std::string where = shown + ": entry " + PrintableName(entry->name.c_str());
    bool found = false;
    for (std::size_t i = 0; i < items.size() && !found; ++i) {
      found = !taken[i] && CompareEntryNames(items[i].name.c_str(), entry->name.c_str()) == 0;
      if (!found) continue;
      taken[i] = true;
      if (items[i].size != entry->size)
        differences->Say(where, "differs: " + std::to_string(items[i].size) + " bytes, listed " +
                                    std::to_string(entry->size));
      else
        differences->Say(where, "differs");
    }
    // Also reached when the archive has fewer entries of this name than the list, as each item can
    // be taken only once.
    if (!found) differences->Say(where, "missing");
  }
  // Items left over count as differences only if the list claims to be complete for this archive.
  for (std::size_t i = 0; i < items.size() && listed.complete; ++i)
    if (!taken[i]) differences->Say(shown + ": entry " + PrintableName(items[i].name.c_str()), "not in the list");
}

bool ReadList(const char* path, std::string* text) {
  errno = 0;
  PlatformFile* file = FileOpen(path, FileMode::Read);
  std::uint64_t length = 0;
  bool read = file != nullptr && FileLength(file, &length);
  // Tested before the resize, so the limit bounds the memory used.
  if (read && length > kLargestList) {
    ReportError("%s: larger than a checksum list can be (64 MiB)", path);
    FileClose(file);
    return false;
  }
  if (read) {
    text->resize(static_cast<std::size_t>(length));
    // An empty list is fine here: element 0 of an empty string may be addressed, and no bytes are
    // asked for.
    read = FileRead(file, &(*text)[0], text->size()) == text->size();
  }
  if (file != nullptr) FileClose(file);
  if (!read) ReportError("%s: cannot be read: %s", path, SystemReason(errno));
  return read;
}

}  // namespace

int CheckSums(const CheckRequest& request) {
  const InputKind kind = QueryInput(request.sums);
  if (const char* reason = NotAFileReason(kind)) {
    ReportError("%s: %s", request.sums, reason);
    return kExitFailure;
  }
  std::string text;
  if (!ReadList(request.sums, &text)) return kExitFailure;
  SumsList list;
  std::string error;
  if (!ParseSumsList(text, &list, &error)) {
    ReportError("%s: %s", request.sums, error.c_str());
    return kExitFailure;
  }
  const char* directory = request.directory;
  if (directory != nullptr && QueryInput(directory) != InputKind::Directory) {
    ReportError("%s: is not a directory", directory);
    return kExitFailure;
  }
  const std::vector<DirectoryName> names = ReadDirectory(directory);
  Differences differences;
  std::size_t entries = 0;
  // Opens a listed name; null after its line when it is missing or unreadable.
  const auto open = [&](const std::string& name) -> PlatformFile* {
    const std::string shown = PrintableName(name.c_str());
    // The file is opened below by the name found in the directory, not the listed one, so a list
    // saying "DATA.QXF" still opens "data.qxf" where the file system tells case apart.
    const DirectoryName* found = FindName(names, name);
    if (found == nullptr) {
      differences.Say(shown, "missing");
      return nullptr;
    }
    if (found->directory) {
      differences.Say(shown, "is a directory");
      return nullptr;
    }
    errno = 0;
    PlatformFile* file = FileOpen(FileInDirectory(directory, found->name).c_str(), FileMode::Read);
    if (file == nullptr) differences.Say(shown, std::string("cannot be read: ") + SystemReason(errno));
    return file;
  };
  for (const SumsFile& listed : list.files) {
    PlatformFile* file = open(listed.name);
    if (file == nullptr) continue;
    std::string sum;
    std::uint64_t length = 0;
    errno = 0;
    // The order of the tests matters: `sum` holds a digest only once HashBytes has succeeded.
    if (!FileLength(file, &length) || !HashBytes(file, 0, length, &sum))
      differences.Say(PrintableName(listed.name.c_str()), std::string("cannot be read: ") + SystemReason(errno));
    else if (sum != listed.sha256)
      differences.Say(PrintableName(listed.name.c_str()), "differs");
    FileClose(file);
  }
  for (const SumsArchive& listed : list.archives) {
    // Counted before the archive is opened, which does no harm: the total is printed only when
    // there was no difference, and so when each archive could be opened.
    entries += listed.entries.size();
    PlatformFile* file = open(listed.name);
    if (file == nullptr) continue;
    CheckArchive(file, listed, &differences);
    FileClose(file);
  }
  if (request.allFiles) {
    for (const DirectoryName& present : names) {
      if (present.directory) continue;
      // A file counts as named only if a listed name resolves to this very element. With "A" and
      // "a" both present and only "a" listed, "A" is reported.
      bool named = false;
      for (const SumsFile& listed : list.files)
        named = named || FindName(names, listed.name) == &present;
      for (const SumsArchive& listed : list.archives)
        named = named || FindName(names, listed.name) == &present;
      if (!named) differences.Say(PrintableName(present.name.c_str()), "not in the list");
    }
  }
  if (differences.count != 0) {
    // Pushes the difference lines out before the summary goes to standard error, so the two keep
    // their order when they share a terminal.
    std::fflush(stdout);
    ReportError("%s: %u difference%s", request.sums, differences.count, differences.count == 1 ? "" : "s");
    return kExitFailure;
  }
  std::printf("%s: every file and entry matches (%zu file%s, %zu entr%s in %zu archive%s)\n", request.sums,
              list.files.size(), list.files.size() == 1 ? "" : "s", entries, entries == 1 ? "y" : "ies",
              list.archives.size(), list.archives.size() == 1 ? "" : "s");
  return kExitOk;
}

int ListSums(const char* directory) {
  if (QueryInput(directory) != InputKind::Directory) {
    ReportError("%s: is not a directory", directory);
    return kExitFailure;
  }
  std::vector<DirectoryName> names = ReadDirectory(directory);
  std::sort(names.begin(), names.end(), [](const DirectoryName& a, const DirectoryName& b) {
    const int folded = CompareEntryNames(a.name.c_str(), b.name.c_str());
    // Names equal but for case fall back to byte order, so the list does not depend on the order
    // in which the directory gives them.
    return folded != 0 ? folded < 0 : a.name < b.name;
  });
  SumsList list;
  // A failure clears this flag and the loop goes on, so one run names the problems of all files.
  // The list itself is printed only if there were none.
  bool good = true;
  for (const DirectoryName& present : names) {
    if (present.directory) continue;
    const std::string path = FileInDirectory(directory, present.name);
    errno = 0;
    PlatformFile* file = FileOpen(path.c_str(), FileMode::Read);
    if (file == nullptr) {
      ReportError("%s: cannot be read: %s", path.c_str(), SystemReason(errno));
      good = false;
      continue;
    }
    std::vector<ArchiveItem> items;
    std::string problem;
    // Any refusal, a damaged archive included, makes the file a plain one hashed whole; the text
    // in `problem` is not shown.
    if (ReadArchiveItems(file, &items, &problem)) {
      SumsArchive archive{present.name, {}};
      for (const ArchiveItem& item : items) {
        SumsEntry entry{item.name, item.size, ""};
        if (!IsListableName(item.name)) {
          ReportError("%s: entry %s: a name with a line break or \"/\" cannot be listed", path.c_str(),
                      PrintableName(item.name.c_str()).c_str());
          good = false;
        } else if (!HashBytes(file, item.offset, item.size, &entry.sha256)) {
          ReportError("%s: entry %s: cannot be read: %s", path.c_str(), PrintableName(item.name.c_str()).c_str(),
                      SystemReason(errno));
          good = false;
        }
        // Added even when its sum could not be made, since `good` is then false and the list is
        // never printed.
        archive.entries.push_back(entry);
      }
      list.archives.push_back(archive);
    } else {
      std::uint64_t length = 0;
      SumsFile listed{present.name, ""};
      errno = 0;
      if (!IsListableName(present.name)) {
        ReportError("%s: a name with a line break cannot be listed", PrintableName(path.c_str()).c_str());
        good = false;
      } else if (!FileLength(file, &length) || !HashBytes(file, 0, length, &listed.sha256)) {
        ReportError("%s: cannot be read: %s", path.c_str(), SystemReason(errno));
        good = false;
      }
      list.files.push_back(listed);
    }
    FileClose(file);
  }
  if (!good) return kExitFailure;
  std::fputs(SumsListText(list).c_str(), stdout);
  return kExitOk;
}
