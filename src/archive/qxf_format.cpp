/*
 * Loads, builds, sorts and writes back the header block of a .qxf archive, kept as raw bytes with
 * an array of name pointers beside them. An opened block is checked first and then gets its
 * pointers from ResolveOffsets, while a new one starts with empty slots and a pool that AddString
 * fills. Sorting works on the pointers, and FlattenOffsets has to run before the bytes are written
 * to a file, because only then do the slots hold name offsets that match them. Failures go to
 * FatalError instead of coming back as a result.
 */
#include "archive/qxf_format.h"

#include <cstdlib>
#include <cstring>

#include "archive/validate.h"
#include "base/fatal_error.h"
#include "platform/files.h"
#include "platform/name_case.h"

namespace {

// Goes through `table`, so that reference must be set first; the index is not checked here.
unsigned char* SlotAt(const QxfHeaderBlock* block, std::uint32_t index) {
  return block->table + static_cast<std::size_t>(index) * kQxfSlotBytes;
}

void SwapSlots(QxfHeaderBlock* block, std::uint32_t a, std::uint32_t b) {
  unsigned char held[kQxfSlotBytes];
  std::memcpy(held, SlotAt(block, a), kQxfSlotBytes);
  // memcpy needs two separate slots: SiftDown passes a root and its child, SortEntryTable slot 0
  // and an `end` above 0.
  std::memcpy(SlotAt(block, a), SlotAt(block, b), kQxfSlotBytes);
  std::memcpy(SlotAt(block, b), held, kQxfSlotBytes);
  const char* name = block->names[a];
  block->names[a] = block->names[b];
  block->names[b] = name;
}

// Restores the max-heap below `root` within the first `count` slots, provided both subtrees are
// heaps already. Slots from `count` on are left alone, which keeps the sorted tail in place.
void SiftDown(QxfHeaderBlock* block, std::uint32_t root, std::uint32_t count) {
  for (;;) {
    // 64 bits, since twice a root of 2^31 or more would wrap.
    std::uint64_t child = 2 * static_cast<std::uint64_t>(root) + 1;
    if (child >= count) return;
    // The last parent may have a left child only: with count 4, root 1 has child 3 and no slot 4.
    if (child + 1 < count &&
        CompareEntryNames(block->names[child], block->names[child + 1]) < 0)
      child += 1;
    const auto pick = static_cast<std::uint32_t>(child);
    if (CompareEntryNames(block->names[root], block->names[pick]) >= 0) return;
    SwapSlots(block, root, pick);
    root = pick;
  }
}

QxfHeaderBlock* AllocateBlock(std::uint32_t length, std::uint32_t nameSlots) {
  auto* block = static_cast<QxfHeaderBlock*>(std::calloc(1, sizeof(QxfHeaderBlock)));
  if (block == nullptr) FatalError(kFatalHeaderAlloc, kMsgHeaderAlloc);
  // calloc left every pointer null, so the owner can free a block that is only partly built.
  HeaderBlockOwner owner(block);
  block->bytes = static_cast<unsigned char*>(std::calloc(length, 1));
  // At least one element, because calloc may return null for a size of zero and that would pass
  // for a lack of memory.
  block->names = static_cast<const char**>(std::calloc(nameSlots == 0 ? 1 : nameSlots, sizeof(const char*)));
  if (block->bytes == nullptr || block->names == nullptr) FatalError(kFatalHeaderAlloc, kMsgHeaderAlloc);
  block->table = block->bytes + kQxfHeaderBytes;
  block->nameSlots = nameSlots;
  return owner.release();
}

}  // namespace

// The values are given in the order of QxfHeader's members, so moving a member would break the
// reading here, while WriteQxfHeader goes by name.
QxfHeader ReadQxfHeader(const unsigned char* b) {
  return QxfHeader{ReadLittleEndian32(b), ReadLittleEndian32(b + 4), ReadLittleEndian32(b + 8),
                   ReadLittleEndian32(b + 12), ReadLittleEndian32(b + 16), ReadLittleEndian32(b + 20)};
}

void WriteQxfHeader(unsigned char* b, const QxfHeader& header) {
  WriteLittleEndian32(b, header.magic);
  WriteLittleEndian32(b + 4, header.version);
  WriteLittleEndian32(b + 8, header.totalSize);
  WriteLittleEndian32(b + 12, header.entryCount);
  WriteLittleEndian32(b + 16, header.headerSize);
  WriteLittleEndian32(b + 20, header.tableOffset);
}

QxfEntry ReadQxfEntry(const unsigned char* s) {
  return QxfEntry{ReadLittleEndian32(s), ReadLittleEndian32(s + 4), ReadLittleEndian32(s + 8), ReadLittleEndian32(s + 12)};
}

void WriteQxfEntry(unsigned char* s, const QxfEntry& entry) {
  WriteLittleEndian32(s, entry.nameOffset);
  WriteLittleEndian32(s + 4, entry.size);
  WriteLittleEndian32(s + 8, entry.time);
  WriteLittleEndian32(s + 12, entry.dataOffset);
}

bool HasQxfMagic(const QxfHeader& header) { return header.magic == ReadLittleEndian32(kQxfMagic); }

bool IsQxfHeader(const QxfHeader& header) { return HasQxfMagic(header) && header.version == kQxfVersion; }

QxfHeader GetHeader(const QxfHeaderBlock* block) { return ReadQxfHeader(block->bytes); }

void PutHeader(QxfHeaderBlock* block, const QxfHeader& header) { WriteQxfHeader(block->bytes, header); }

QxfEntry GetEntry(const QxfHeaderBlock* block, std::uint32_t index) { return ReadQxfEntry(SlotAt(block, index)); }

void PutEntry(QxfHeaderBlock* block, std::uint32_t index, const QxfEntry& entry) {
  WriteQxfEntry(SlotAt(block, index), entry);
}

OpenedArchive OpenArchive(const char* path) {
  PlatformFile* file = FileOpen(path, FileMode::Read);
  if (file == nullptr) FatalError(kFatalOpen, kMsgOpen, path);
  return OpenArchiveFile(file, path);
}

OpenedArchive OpenArchiveFile(PlatformFile* file, const char* path) {
  unsigned char fixed[kQxfHeaderBytes];
  if (FileRead(file, fixed, sizeof fixed) != sizeof fixed) FatalError(kFatalRead, kMsgRead, path);
  if (!IsQxfHeader(ReadQxfHeader(fixed))) FatalError(kFatalInvalid, kMsgInvalid, path);
  const std::uint32_t headerSize = ReadQxfHeader(fixed).headerSize;
  if (headerSize < kQxfHeaderBytes) FatalError(kFatalInvalid, kMsgInvalid, path);
  std::uint64_t length = 0;
  // Checked before the allocation, so a false headerSize cannot ask for more memory than the file
  // has bytes.
  if (!FileLength(file, &length) || headerSize > length) FatalError(kFatalRead, kMsgRead, path);

  // No name slots yet: entryCount can't be relied on until the block has been checked.
  HeaderBlockOwner owner(AllocateBlock(headerSize, 0));
  QxfHeaderBlock* block = owner.get();
  // Reads the fixed header again with the rest, so `bytes` mirrors the file from offset 0 and the
  // file ends up at headerSize.
  if (!FileSeek(file, 0) || FileRead(file, block->bytes, headerSize) != headerSize)
    FatalError(kFatalRead, kMsgRead, path);
  if (!HeaderBlockHoldsItself(block->bytes, headerSize, nullptr)) FatalError(kFatalInvalid, kMsgInvalid, path);
  // The table lies inside the block now, so entryCount is bounded by its size.
  const std::uint32_t entryCount = GetHeader(block).entryCount;
  std::free(block->names);
  block->names = static_cast<const char**>(std::calloc(entryCount == 0 ? 1 : entryCount, sizeof(const char*)));
  if (block->names == nullptr) FatalError(kFatalHeaderAlloc, kMsgHeaderAlloc);
  // Must be set before ResolveOffsets, whose loop stops at nameSlots.
  block->nameSlots = entryCount;
  ResolveOffsets(block);
  return OpenedArchive{file, owner.release()};
}

QxfHeaderBlock* NewArchiveHeader(std::uint32_t slotCount, std::uint32_t poolBytes, StringResource** pool) {
  // Summed in 64 bits so that the limit can be tested: 3 slots and 40 pool bytes give 24 + 48 + 40
  // = 112.
  const std::uint64_t length = kQxfHeaderBytes + std::uint64_t{kQxfSlotBytes} * slotCount + poolBytes;
  // The pool has the lower limit because its capacity is a signed 32-bit number.
  if (length > 0xFFFFFFFFu || poolBytes > 0x7FFFFFFFu) FatalError(kFatalHeaderAlloc, kMsgHeaderAlloc);
  const auto blockLength = static_cast<std::uint32_t>(length);
  HeaderBlockOwner owner(AllocateBlock(blockLength, slotCount));
  QxfHeaderBlock* block = owner.get();
  QxfHeader header{};
  header.magic = ReadLittleEndian32(kQxfMagic);
  header.version = kQxfVersion;
  // Covers the header block alone; WriteArchive later puts in the size with the data, and lowers
  // entryCount to the slots it filled.
  header.totalSize = blockLength;
  header.entryCount = slotCount;
  header.headerSize = blockLength;
  header.tableOffset = kQxfHeaderBytes;
  PutHeader(block, header);
  block->table = block->bytes + kQxfHeaderBytes;
  char* poolStart = reinterpret_cast<char*>(block->table) + std::size_t{kQxfSlotBytes} * slotCount;
  block->pool = NewStringResource(static_cast<std::int32_t>(poolBytes), poolStart);
  if (pool != nullptr) *pool = block->pool;
  return owner.release();
}

// Allocates only the record; the bytes from `start` on belong to the caller.
StringResource* NewStringResource(std::int32_t capacity, char* start) {
  auto* resource = static_cast<StringResource*>(std::calloc(1, sizeof(StringResource)));
  if (resource == nullptr) FatalError(kFatalPoolAlloc, kMsgPoolAlloc, capacity);
  resource->capacity = capacity;
  resource->used = 0;
  resource->start = start;
  resource->end = start + capacity;
  resource->next = start;
  return resource;
}

const char* AddString(StringResource* resource, const char* name) {
  // The NUL counts, so "a.txt" takes 6 bytes; a name that fills the pool exactly still fits.
  const std::size_t needed = std::strlen(name) + 1;
  if (needed > static_cast<std::size_t>(resource->end - resource->next))
    FatalError(kFatalPoolFull, kMsgPoolFull, static_cast<void*>(resource), name);
  char* copy = resource->next;
  std::memcpy(copy, name, needed);
  resource->used += static_cast<std::int32_t>(needed);
  resource->next += needed;
  return copy;
}

void FreeArchiveHeader(QxfHeaderBlock* block) {
  if (block == nullptr) return;
  // Frees the pool's record only, as its characters lie inside `bytes`, like the table.
  std::free(block->pool);
  std::free(block->bytes);
  std::free(block->names);
  std::free(block);
}

void FreeStringResource(StringResource* resource) { std::free(resource); }

std::uint32_t CountNameBytes(const QxfHeaderBlock* block) {
  const std::uint32_t count = GetHeader(block).entryCount;
  std::uint64_t bytes = 0;
  for (std::uint32_t i = 0; i < count && i < block->nameSlots; ++i)
    if (block->names[i] != nullptr) bytes += std::strlen(block->names[i]) + 1;
  if (bytes > 0xFFFFFFFFu) FatalError(kFatalHeaderAlloc, kMsgHeaderAlloc);
  return static_cast<std::uint32_t>(bytes);
}

// Does no range checks: the offsets must have been verified, as OpenArchiveFile does. The slots
// keep their nameOffset, from which LoadedName still finds a name after its pointer is set to
// null.
void ResolveOffsets(QxfHeaderBlock* block) {
  const QxfHeader header = GetHeader(block);
  block->table = block->bytes + header.tableOffset;
  for (std::uint32_t i = 0; i < header.entryCount && i < block->nameSlots; ++i)
    block->names[i] = reinterpret_cast<const char*>(block->bytes + GetEntry(block, i).nameOffset);
}

void FlattenOffsets(QxfHeaderBlock* block) {
  QxfHeader header = GetHeader(block);
  for (std::uint32_t i = 0; i < header.entryCount && i < block->nameSlots; ++i) {
    QxfEntry entry = GetEntry(block, i);
    const char* name = block->names[i];
    // The distance from the block's start, so the name must lie inside `bytes`, as AddString's
    // copies do. With the pool at 72, a name stored after "a.txt" gets 78.
    entry.nameOffset = name == nullptr ? 0 : static_cast<std::uint32_t>(reinterpret_cast<const unsigned char*>(name) - block->bytes);
    PutEntry(block, i, entry);
  }
  header.tableOffset = static_cast<std::uint32_t>(block->table - block->bytes);
  PutHeader(block, header);
}

int CompareEntryNames(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    const unsigned char p = FoldNameLetter(*x);
    const unsigned char q = FoldNameLetter(*y);
    if (p != q) return p < q ? -1 : 1;
    // Both names end here, since p equals q. "File1" against "file10" was decided one step
    // earlier, NUL against "0", giving -1.
    if (p == '\0') return 0;
  }
}

// Heap sort: in place, with no allocation, and a slot moves with its name.
void SortEntryTable(QxfHeaderBlock* block) {
  std::uint32_t count = GetHeader(block).entryCount;
  if (count > block->nameSlots) count = block->nameSlots;
  // Also keeps `count - 1` below from wrapping when the table is empty.
  if (count < 2) return;
  // Starts at the last parent, as later slots have no children: for 5 slots the roots are 1 and 0.
  for (std::uint32_t root = count / 2; root-- > 0;) SiftDown(block, root, count);
  for (std::uint32_t end = count - 1; end > 0; --end) {
    // Slot 0 holds the largest remaining name, which goes to the end of the unsorted part; the
    // heap then shrinks by one.
    SwapSlots(block, 0, end);
    SiftDown(block, 0, end);
  }
}
