// The structural checks of an archive's header block, from the outside in:
// fixed header, then table, then every name, then the entries' data against
// the file. They only read the bytes they are given and return a result, so
// that a reader can refuse a block and `qxf verify` can list every problem
// and every note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ArchiveProblemKind {
  FileTooShort,       // fewer than the 24 bytes of the fixed header
  BadMagic,           // magic is not "QXFs"
  BadVersion,         // version is not 65537
  HeaderTooSmall,     // headerSize below 24
  HeaderOutsideFile,  // headerSize beyond the file's length
  TableOutsideBlock,  // tableOffset + 16 x entryCount beyond headerSize
  NameOutsideBlock,   // nameOffset at or beyond headerSize
  NameUnterminated,   // no NUL between nameOffset and the end of the block
  DuplicateName,      // a note, never a problem: a name equal to another entry's
                      // (A to Z without regard to case), which the format allows
  DataOutsideFile,    // dataOffset + size beyond the file's length
  TotalSizeMismatch,  // totalSize differs from the file's length
  NamesOutOfOrder,    // a name sorts before the one ahead of it
  DataOverlapsHeader, // data bytes inside the header block
  DataOverlap,        // data bytes shared with an earlier entry's data
};

// The entry of a problem that concerns the fixed header or the whole file.
constexpr std::uint32_t kHeaderProblem = 0xFFFFFFFF;

struct ArchiveProblem {
  ArchiveProblemKind kind;
  std::uint32_t entry;  // index in the table, or kHeaderProblem
  std::string text;     // one line, without the archive's name
};

// The stable name of a kind, such as "BadMagic".
const char* ArchiveProblemName(ArchiveProblemKind kind);

// True when the header block holds its own table and names: headerSize >= 24,
// the table (tableOffset + 16 x entryCount, in 64 bits) ends within headerSize,
// and each of the first entryCount names starts inside the block with its NUL
// inside. Names that compare equal are allowed. `block` holds headerSize
// bytes (at least 24 when headerSize is). Magic and version are not tested
// here. Time is linear in headerSize.
// Every problem found is appended to `problems` when it is not null.
bool HeaderBlockHoldsItself(const unsigned char* block, std::uint32_t headerSize,
                            std::vector<ArchiveProblem>* problems);

// Every check of an archive: magic and version, the block's own structure,
// every entry's data inside the file, totalSize against the file's length, the
// name order and data that overlap the header block or each other. `block`
// holds the first `blockLength` bytes of a file of `fileLength` bytes; it must
// cover headerSize bytes, or the whole file when that is shorter. True when
// no problem was found; every problem is appended to `problems` when not null.
// Notes tell what the format allows but a publisher may want to know: for a
// block that holds its own table and names, each entry whose name equals
// that of an earlier entry in name order is a DuplicateName note naming the
// first entry of that name, appended to `notes` when not null. Time is linear
// in the block's size and n log n in entryCount, but for the names, which
// cost the prefix that neighbouring names share: more than the block's size
// only when names overlap in the pool.
bool VerifyArchive(const unsigned char* block, std::size_t blockLength, std::uint64_t fileLength,
                   std::vector<ArchiveProblem>* problems, std::vector<ArchiveProblem>* notes = nullptr);
