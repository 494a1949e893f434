#include "archive/rebuild.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/qxf_format.h"
#include "base/fatal_error.h"
#include "base/paths.h"
#include "base/temporary_file.h"
#include "platform/dir_search.h"
#include "platform/files.h"

FileProcessNode* FileProcessList = nullptr;

namespace {

constexpr std::uint32_t kCopyBufferSize = 8192;

unsigned char CopyBuffer[kCopyBufferSize];

const char* RebuildTarget = nullptr;
bool RebuildTargetIsPath = false;
std::uint32_t NewEntryTimeLimit = 0xFFFFFFFFu;
const CopyProgress* Progress = nullptr;

// A directory search, closed when it goes out of scope.
class SearchOwner {
 public:
  explicit SearchOwner(DirectorySearch* search) : search_(search) {}
  ~SearchOwner() {
    if (search_ != nullptr) CloseDirectorySearch(search_);
  }
  SearchOwner(const SearchOwner&) = delete;
  SearchOwner& operator=(const SearchOwner&) = delete;
  DirectorySearch* get() const { return search_; }

 private:
  DirectorySearch* search_;
};

// An array on the heap, freed when it goes out of scope; empty until
// Allocate, which ends the rebuild with 10 when memory runs out.
template <typename T>
class HeapArray {
 public:
  HeapArray() = default;
  ~HeapArray() { std::free(items_); }
  HeapArray(const HeapArray&) = delete;
  HeapArray& operator=(const HeapArray&) = delete;
  void Allocate(std::size_t count) {
    items_ = static_cast<T*>(std::malloc(sizeof(T) * (count == 0 ? 1 : count)));
    if (items_ == nullptr) FatalError(kFatalHeaderAlloc, kMsgHeaderAlloc);
  }
  T* get() const { return items_; }

 private:
  T* items_ = nullptr;
};

bool SamePath(const char* a, const char* b) { return CompareEntryNames(a, b) == 0; }

// The old archive that a rebuild reads: the one on disk, or for a new archive
// an empty block with no file.
struct OldArchive {
  PlatformFile* file;
  QxfHeaderBlock* block;
  std::uint64_t length;
  std::uint64_t position;
  std::uint32_t count;
  HeapArray<std::uint32_t> byName;  // the entries' indexes by name, made on first use
};

// Where `name` stands among the `taken` names; `*found` when it is there.
const char** FindTaken(const char** takenByName, const char* name, std::uint32_t taken, bool* found) {
  const char** end = takenByName + taken;
  const char** at = std::lower_bound(takenByName, end, name, [](const char* have, const char* wanted) {
    return CompareEntryNames(have, wanted) < 0;
  });
  *found = at != end && CompareEntryNames(*at, name) == 0;
  return at;
}

// The name that entry `index` had when loaded, also once it is marked as replaced.
const char* LoadedName(const OldArchive& old, std::uint32_t index) {
  return reinterpret_cast<const char*>(old.block->bytes + GetEntry(old.block, index).nameOffset);
}

// Marks every old entry of `name` as replaced, so that no stale entry of that
// name survives beside the patch file: which of two entries of one name a
// reader finds is undefined. Without a scan of the table for every patch file.
void ReplaceOldEntries(OldArchive* old, const char* name) {
  if (old->count == 0) return;
  if (old->byName.get() == nullptr) {
    old->byName.Allocate(old->count);
    std::uint32_t* byName = old->byName.get();
    for (std::uint32_t i = 0; i < old->count; ++i) byName[i] = i;
    std::sort(byName, byName + old->count, [old](std::uint32_t a, std::uint32_t b) {
      return CompareEntryNames(LoadedName(*old, a), LoadedName(*old, b)) < 0;
    });
  }
  const std::uint32_t* begin = old->byName.get();
  const std::uint32_t* end = begin + old->count;
  const std::uint32_t* at = std::lower_bound(begin, end, name, [old](std::uint32_t index, const char* wanted) {
    return CompareEntryNames(LoadedName(*old, index), wanted) < 0;
  });
  for (; at != end && CompareEntryNames(LoadedName(*old, *at), name) == 0; ++at) old->block->names[*at] = nullptr;
}

// The archive being written and where the rebuild stands in it.
struct NewArchive {
  char path[kPathSize];  // P
  int tempIndex;
  PlatformFile* file;
  QxfHeaderBlock* block;
  StringResource* pool;
  std::uint32_t slots;
  std::uint32_t patchSlots;  // the patch files counted
  std::uint32_t taken;
  std::uint32_t cursor;
  std::uint64_t offset;
  HeapArray<const char*> takenByName;  // the names that patch files have taken, sorted
};

// What to name in the message when the temporary path does not fit: the
// target with ".tmp" for its extension, however long that gets; the
// extension is found by whole characters, as the temporary's name is made.
void DescribeTempName(const char* target, char* text, std::size_t size) {
  std::snprintf(text, size, "%.*s.tmp", static_cast<int>(ExtensionStart(target)), target);
}

// Registers and creates the temporary archive beside `target`, then writes
// the block's headerSize bytes as a placeholder.
void CreateTemporaryArchive(const char* target, NewArchive* out) {
  out->file = CreateTemporaryBeside(target, out->path, TemporaryUse::Registered, &out->tempIndex);
  if (out->file == nullptr && out->path[0] == '\0') {
    char text[2 * kPathSize + 8];
    DescribeTempName(target, text, sizeof text);
    FatalError(kFatalCreate, kMsgCreate, text);
  }
  if (out->file == nullptr) FatalError(kFatalCreate, kMsgCreate, out->path);
  const std::uint32_t headerSize = GetHeader(out->block).headerSize;
  if (FileWrite(out->file, out->block->bytes, headerSize) != headerSize) FatalError(kFatalWrite, kMsgWrite, out->path);
}

// Data that would end beyond the 32-bit offsets of the format end the
// rebuild with a write error: the archive cannot hold them.
void EndUnlessOffsetsHold(const NewArchive& archive, std::uint64_t size) {
  if (size > kLargestArchiveOffset || archive.offset + size > kLargestArchiveOffset)
    FatalError(kFatalWrite, kMsgWrite, archive.path);
}

void FillSlot(NewArchive* archive, const char* name, std::uint32_t size, std::uint32_t time) {
  assert(archive->cursor < archive->slots);
  const char* copy = AddString(archive->pool, name);
  archive->block->names[archive->cursor] = copy;
  PutEntry(archive->block, archive->cursor,
           QxfEntry{0, size, time, static_cast<std::uint32_t>(archive->offset)});
}

void Copy(PlatformFile* source, const char* sourcePath, NewArchive* archive, std::uint32_t size) {
  switch (CopyBytes(source, archive->file, size)) {
    case CopyResult::ReadFailed: FatalError(kFatalRead, kMsgRead, sourcePath);
    case CopyResult::WriteFailed: FatalError(kFatalWrite, kMsgWrite, archive->path);
    case CopyResult::Done: break;
  }
  archive->offset += size;
  archive->cursor += 1;
}

// Takes one file that the search found for a queued path. A file that was
// found but cannot be opened, or one beyond the number that the counting pass
// made room for (the directory changed in between), ends the rebuild: no
// patch is left out silently, and the old archive stays as it was. The slot
// check comes before any old entry is marked as replaced.
//
// The entry's size is the one the search reported. A file whose length is
// another at its open or once its data are copied is being changed under the
// rebuild (grown, cut, or read from a stale buffer) and ends it with a read
// error naming it, so that an entry always records the data it holds.
//
// A patch file replaces every old entry of its name. A second file of a
// name already taken (one path queued twice) is passed over and its slot
// stays spare, so that a rebuild never makes two entries of one name itself.
void TakePatchFile(const char* filePath, const SearchEntry& found, OldArchive* old,
                   NewArchive* archive) {
  bool taken = false;
  const char** takenByName = archive->takenByName.get();
  const char** at = FindTaken(takenByName, found.name, archive->taken, &taken);
  if (taken) return;
  if (archive->taken >= archive->patchSlots) FatalError(kFatalRead, kMsgRead, filePath);
  PlatformFile* file = FileOpen(filePath, FileMode::Read);
  if (file == nullptr) FatalError(kFatalRead, kMsgRead, filePath);
  std::uint64_t length = 0;
  if (!FileLength(file, &length)) FatalError(kFatalRead, kMsgRead, filePath);
  EndUnlessOffsetsHold(*archive, length);
  if (length != found.size) FatalError(kFatalRead, kMsgRead, filePath);

  ReplaceOldEntries(old, found.name);
  const std::uint32_t time = found.lastWriteTime < NewEntryTimeLimit ? found.lastWriteTime : NewEntryTimeLimit;
  const auto size = static_cast<std::uint32_t>(length);
  FillSlot(archive, found.name, size, time);
  std::memmove(at + 1, at, sizeof(const char*) * static_cast<std::size_t>(takenByName + archive->taken - at));
  *at = archive->block->names[archive->cursor];
  archive->taken += 1;
  Copy(file, filePath, archive, size);
  if (!FileLength(file, &length) || length != size) FatalError(kFatalRead, kMsgRead, filePath);
  FileClose(file);
}

void PatchPass(const char* target, OldArchive* old, NewArchive* archive) {
  archive->takenByName.Allocate(std::size_t{archive->patchSlots} + 1);
  for (FileProcessNode* node = FileProcessList; node != nullptr; node = node->next) {
    char drive[kDriveSize], directory[kPathPartSize];
    const bool whole = SplitPath(node->path, drive, directory, nullptr, nullptr);
    SearchEntry found;
    const SearchOwner search(StartDirectorySearch(node->path, &found));
    if (search.get() == nullptr) continue;
    do {
      if ((found.attributes & kAttributeDirectory) != 0) continue;
      char filePath[kPathSize];
      if (!whole || !JoinPath(drive, directory, found.name, nullptr, filePath))
        FatalError(kFatalRead, kMsgRead, node->path);
      if (SamePath(filePath, target) || SamePath(filePath, archive->path)) continue;
      TakePatchFile(filePath, found, old, archive);
    } while (NextDirectoryEntry(search.get(), &found));
  }
}

void OldPass(const char* target, OldArchive* old, NewArchive* archive) {
  for (std::uint32_t i = 0; i < old->count; ++i) {
    const char* name = old->block->names[i];
    if (name == nullptr) continue;
    const QxfEntry entry = GetEntry(old->block, i);
    if (std::uint64_t{entry.dataOffset} + entry.size > old->length) FatalError(kFatalRead, kMsgRead, target);
    EndUnlessOffsetsHold(*archive, entry.size);
    FillSlot(archive, name, entry.size, entry.time);
    if (old->position != entry.dataOffset && !FileSeek(old->file, entry.dataOffset))
      FatalError(kFatalRead, kMsgRead, target);
    Copy(old->file, target, archive, entry.size);
    old->position = std::uint64_t{entry.dataOffset} + entry.size;
  }
}

// Steps shared by a rebuild and a new archive, from the old archive on.
void WriteArchive(const char* target, OldArchive* old, std::uint32_t counted, std::uint64_t nameBytes) {
  const std::uint64_t slots = std::uint64_t{old->count} + counted;
  const std::uint64_t poolBytes = std::uint64_t{CountNameBytes(old->block)} + nameBytes;
  if (slots > 0xFFFFFFFFu || poolBytes > 0xFFFFFFFFu) FatalError(kFatalHeaderAlloc, kMsgHeaderAlloc);

  NewArchive archive{};
  archive.slots = static_cast<std::uint32_t>(slots);
  archive.patchSlots = counted;
  const HeaderBlockOwner block(NewArchiveHeader(archive.slots, static_cast<std::uint32_t>(poolBytes), &archive.pool));
  archive.block = block.get();
  CreateTemporaryArchive(target, &archive);
  archive.offset = GetHeader(archive.block).headerSize;

  PatchPass(target, old, &archive);
  OldPass(target, old, &archive);

  QxfHeader header = GetHeader(archive.block);
  header.entryCount = archive.cursor;
  header.totalSize = static_cast<std::uint32_t>(archive.offset);
  PutHeader(archive.block, header);
  SortEntryTable(archive.block);
  FlattenOffsets(archive.block);

  const std::uint32_t headerSize = header.headerSize;
  if (!FileSeek(archive.file, 0) || FileWrite(archive.file, archive.block->bytes, headerSize) != headerSize)
    FatalError(kFatalWrite, kMsgWrite, archive.path);
  // The new file is closed first, then the old one; only then can the new
  // one take the old one's name.
  const CommitStep closed = CloseTemporary(archive.file, archive.path, true).failed;
  archive.file = nullptr;
  if (closed != CommitStep::Done) FatalError(kFatalWrite, kMsgWrite, archive.path);
  if (old->file != nullptr) FileClose(old->file);
  old->file = nullptr;
  if (PlaceTemporary(archive.path, target, ReplaceRule::Swap).failed != CommitStep::Done)
    FatalError(kFatalCreate, kMsgCreate, target);
  MarkTempFileFinished(archive.tempIndex);
  ClearFileProcessList();
}

}  // namespace

const char* QueuePatchPath(const char* path) {
  auto* node = static_cast<FileProcessNode*>(std::calloc(1, sizeof(FileProcessNode)));
  if (node == nullptr) FatalError(kFatalListAlloc, kMsgListAlloc);
  const std::size_t length = std::strlen(path) + 1;
  node->path = static_cast<char*>(std::malloc(length));
  if (node->path == nullptr) FatalError(kFatalListAlloc, kMsgListAlloc);
  std::memcpy(node->path, path, length);
  node->next = FileProcessList;
  FileProcessList = node;
  return node->path;
}

const char* QueuePatchFile(const char* name) {
  char path[kPathSize];
  if (!GamePath(name, path)) return nullptr;
  return QueuePatchPath(path);
}

void ClearFileProcessList() {
  while (FileProcessList != nullptr) {
    FileProcessNode* node = FileProcessList;
    FileProcessList = node->next;
    std::free(node->path);
    std::free(node);
  }
}

void SetRebuildTarget(const char* name) {
  RebuildTarget = name;
  RebuildTargetIsPath = false;
}

void SetRebuildTargetPath(const char* path) {
  RebuildTarget = path;
  RebuildTargetIsPath = true;
}

bool RebuildTargetPath(char* result) {
  result[0] = '\0';
  if (RebuildTarget == nullptr) return false;
  if (!RebuildTargetIsPath) return GamePath(RebuildTarget, result);
  const std::size_t length = std::strlen(RebuildTarget);
  if (length >= kPathSize) return false;
  std::memcpy(result, RebuildTarget, length + 1);
  return true;
}

std::uint32_t CountPatchFiles(std::uint64_t* nameBytes) {
  std::uint32_t count = 0;
  std::uint64_t bytes = 0;
  for (FileProcessNode* node = FileProcessList; node != nullptr; node = node->next) {
    SearchEntry found;
    const SearchOwner search(StartDirectorySearch(node->path, &found));
    if (search.get() == nullptr) continue;
    do {
      if ((found.attributes & kAttributeDirectory) != 0) continue;
      count += 1;
      bytes += std::strlen(found.name) + 1;
    } while (NextDirectoryEntry(search.get(), &found));
  }
  if (nameBytes != nullptr) *nameBytes = bytes;
  return count;
}

CopyResult CopyBytes(PlatformFile* source, PlatformFile* target, std::uint32_t count) {
  while (count != 0) {
    const std::uint32_t chunk = count < kCopyBufferSize ? count : kCopyBufferSize;
    if (FileRead(source, CopyBuffer, chunk) != chunk) return CopyResult::ReadFailed;
    if (FileWrite(target, CopyBuffer, chunk) != chunk) return CopyResult::WriteFailed;
    if (Progress != nullptr) Progress->report(Progress->context, chunk);
    count -= chunk;
  }
  return CopyResult::Done;
}

void RebuildArchive() {
  char target[kPathSize];
  const bool named = RebuildTargetPath(target);
  std::uint64_t nameBytes = 0;
  const std::uint32_t counted = CountPatchFiles(&nameBytes);
  if (counted == 0) return;
  if (!named) FatalError(kFatalOpen, kMsgOpen, RebuildTarget != nullptr ? RebuildTarget : "");

  const OpenedArchive opened = OpenArchive(target);
  const HeaderBlockOwner block(opened.block);
  const QxfHeader header = GetHeader(opened.block);
  const std::uint32_t count = header.entryCount < opened.block->nameSlots ? header.entryCount : opened.block->nameSlots;
  OldArchive old{opened.file, opened.block, 0, header.headerSize, count, {}};
  if (!FileLength(old.file, &old.length)) FatalError(kFatalRead, kMsgRead, target);
  WriteArchive(target, &old, counted, nameBytes);
}

void CreateArchive(const char* path) {
  if (std::strlen(path) >= kPathSize) FatalError(kFatalCreate, kMsgCreate, path);
  std::uint64_t nameBytes = 0;
  const std::uint32_t counted = CountPatchFiles(&nameBytes);
  const HeaderBlockOwner block(NewArchiveHeader(0, 0, nullptr));
  OldArchive old{nullptr, block.get(), 0, 0, 0, {}};
  WriteArchive(path, &old, counted, nameBytes);
}

void SetNewEntryTimeLimit(std::uint32_t limit) { NewEntryTimeLimit = limit; }

void StopRebuildPastOffsets(const char* target) {
  char path[kPathSize];
  if (MakeTemporaryName(target, path)) FatalError(kFatalWrite, kMsgWrite, path);
  char text[2 * kPathSize + 8];
  DescribeTempName(target, text, sizeof text);
  FatalError(kFatalCreate, kMsgCreate, text);
}

void SetCopyProgress(const CopyProgress* progress) { Progress = progress; }
