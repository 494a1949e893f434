// The .qxf archive: a header block (fixed header, entry table, name pool)
// followed by the entries' data. Integers are unsigned 32-bit little-endian
// and are read and written byte by byte, so no field needs to be aligned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/little_endian.h"

struct PlatformFile;

constexpr unsigned char kQxfMagic[4] = {'Q', 'X', 'F', 's'};
constexpr std::uint32_t kQxfVersion = 0x10001;
constexpr std::uint32_t kQxfHeaderBytes = 24;  // the fixed header
constexpr std::uint32_t kQxfSlotBytes = 16;    // one table slot

struct QxfHeader {
  std::uint32_t magic;  // the four bytes "QXFs" read as a little-endian word
  std::uint32_t version;
  std::uint32_t totalSize;
  std::uint32_t entryCount;
  std::uint32_t headerSize;
  std::uint32_t tableOffset;
};

struct QxfEntry {
  std::uint32_t nameOffset;
  std::uint32_t size;
  std::uint32_t time;
  std::uint32_t dataOffset;
};

// One header block in memory: `bytes` holds it exactly as in the file, in one
// piece. In memory form the table is reached through `table` and the name of
// entry i through names[i] (null: the entry counts as absent); both live
// beside the bytes, and names[i] moves with its slot when the table is
// sorted. FlattenOffsets turns the references back into the file's offsets.
struct StringResource;
struct QxfHeaderBlock {
  unsigned char* bytes;
  unsigned char* table;
  const char** names;         // one per slot that can be an entry
  std::uint32_t nameSlots;    // room of `names`
  StringResource* pool;       // owned; the pool of a block that NewArchiveHeader built
};

// A bounded pool of names: the tail of the block that NewArchiveHeader built.
struct StringResource {
  std::int32_t capacity;
  std::int32_t used;
  char* start;
  char* end;
  char* next;
};

// The one place that knows where each field lies: the fixed header from its
// 24 bytes and back, one table slot from its 16 bytes and back.
QxfHeader ReadQxfHeader(const unsigned char* bytes);
void WriteQxfHeader(unsigned char* bytes, const QxfHeader& header);
QxfEntry ReadQxfEntry(const unsigned char* slot);
void WriteQxfEntry(unsigned char* slot, const QxfEntry& entry);
bool HasQxfMagic(const QxfHeader& header);  // "QXFs"
// The magic and the version: an archive of this format, whose other fields
// mean what they say here.
bool IsQxfHeader(const QxfHeader& header);

QxfHeader GetHeader(const QxfHeaderBlock* block);
void PutHeader(QxfHeaderBlock* block, const QxfHeader& header);
// Slot `index` of the table (through the table reference).
QxfEntry GetEntry(const QxfHeaderBlock* block, std::uint32_t index);
void PutEntry(QxfHeaderBlock* block, std::uint32_t index, const QxfEntry& entry);

struct OpenedArchive {
  PlatformFile* file;  // open for reading, positioned at headerSize
  QxfHeaderBlock* block;
};

// Opens the archive at `path` and loads its header block in memory form.
// Failures end the process: 14 not opened, 15 not read (also a headerSize
// beyond the file's length), 16 not an archive (magic, version, headerSize
// below 24, or a block that does not hold its own table and names), 10 no
// memory. Nothing is allocated before the block is known to fit the file.
OpenedArchive OpenArchive(const char* path);
// The same for `file`, open for reading at offset 0 (a stream read whole,
// say); `path` names it in the messages.
OpenedArchive OpenArchiveFile(PlatformFile* file, const char* path);

// A new block of 24 + 16 x slotCount + poolBytes bytes, every slot counted as
// an entry and zero, and its pool over the last poolBytes bytes (owned by the
// block; `pool` may be null). 10 when the length passes 32 bits or cannot be
// allocated, 5 when the pool cannot.
QxfHeaderBlock* NewArchiveHeader(std::uint32_t slotCount, std::uint32_t poolBytes,
                                 StringResource** pool);
StringResource* NewStringResource(std::int32_t capacity, char* start);
// Copies `name` and its NUL into the pool; 4 when they do not fit.
const char* AddString(StringResource* resource, const char* name);

void FreeArchiveHeader(QxfHeaderBlock* block);  // with its pool

// Frees the block it holds when it goes out of scope: at the end of the code
// that uses it, and when a test stops a fatal exit and unwinds. The installer's
// fatal exit ends the process at once and frees nothing.
class HeaderBlockOwner {
 public:
  explicit HeaderBlockOwner(QxfHeaderBlock* block = nullptr) : block_(block) {}
  ~HeaderBlockOwner() { FreeArchiveHeader(block_); }
  HeaderBlockOwner(const HeaderBlockOwner&) = delete;
  HeaderBlockOwner& operator=(const HeaderBlockOwner&) = delete;
  QxfHeaderBlock* get() const { return block_; }
  // Gives the block up to the caller.
  QxfHeaderBlock* release() {
    QxfHeaderBlock* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  QxfHeaderBlock* block_;
};
void FreeStringResource(StringResource* resource);  // one that no block owns

// The bytes of the names of the first entryCount entries, each length + 1,
// absent entries skipped; 10 when the sum passes 32 bits.
std::uint32_t CountNameBytes(const QxfHeaderBlock* block);

void ResolveOffsets(QxfHeaderBlock* block);
void FlattenOffsets(QxfHeaderBlock* block);

// -1, 0 or +1: bytes compared unsigned, with only "A".."Z" folded to
// "a".."z", whatever the code page; a prefix sorts first.
int CompareEntryNames(const char* a, const char* b);

// Sorts the first entryCount slots by their names (all present), moving each
// 16-byte slot with its name reference. Runs in memory form.
void SortEntryTable(QxfHeaderBlock* block);
