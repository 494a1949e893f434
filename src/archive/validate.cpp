/*
 * Checks an archive's header block held in memory and describes what is wrong with it as a list of
 * problems. CheckBlock is the core, shared by the quick test HeaderBlockHoldsItself and the full
 * VerifyArchive: it proves that the table and names lie inside the block. Its per-entry flags then
 * tell VerifyArchive which names may be read. Order matters, since the slot and name readers do no
 * bounds checks of their own and rely on the earlier steps. Findings go through Report, and the
 * checks carry on past a problem wherever the remaining fields can still be read.
 */
#include "archive/validate.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "archive/qxf_format.h"

namespace {

// Only for a slot of a table already known to lie inside the block.
QxfEntry ReadSlot(const unsigned char* block, std::uint32_t tableOffset, std::uint32_t index) {
  return ReadQxfEntry(block + tableOffset + std::size_t{kQxfSlotBytes} * index);
}

// Every number is passed as unsigned long long and printed with %llu or %llX.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  // vsnprintf cuts longer text at 255 characters and still terminates it.
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// A variadic call does not convert its arguments to the type the format names, so a bare 32-bit
// value under %llu would be undefined behaviour.
unsigned long long Wide(std::uint64_t value) { return value; }

// With a null list the finding is dropped, but callers still clear their own result flag, so the
// verdict is the same with or without a list.
void Report(std::vector<ArchiveProblem>* problems, ArchiveProblemKind kind, std::uint32_t entry,
            std::string text) {
  if (problems != nullptr) problems->push_back({kind, entry, std::move(text)});
}

// A note for every entry whose name equals that of an earlier entry in name
// order, naming the first entry of that name. Only for a block whose names
// are all inside it.
void NoteEqualNames(const unsigned char* block, const QxfHeader& header, std::vector<ArchiveProblem>* notes) {
  std::vector<std::uint32_t> order(header.entryCount);
  for (std::uint32_t i = 0; i < header.entryCount; ++i) order[i] = i;
  // Two entries may point at the same name bytes. The pointer comparisons below settle that case
  // without walking the name.
  auto name = [&](std::uint32_t i) {
    return reinterpret_cast<const char*>(block) + ReadSlot(block, header.tableOffset, i).nameOffset;
  };
  auto equal = [&](std::uint32_t a, std::uint32_t b) {
    return name(a) == name(b) || CompareEntryNames(name(a), name(b)) == 0;
  };
  // Ties fall back to the index, so each run of equal names begins with its lowest entry. If
  // entries 2, 5 and 7 share a name, 5 and 7 each get a note that names entry 2.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int compared = name(a) == name(b) ? 0 : CompareEntryNames(name(a), name(b));
    return compared != 0 ? compared < 0 : a < b;
  });
  std::size_t first = 0;
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (!equal(order[first], order[k])) {
      first = k;
      continue;
    }
    Report(notes, ArchiveProblemKind::DuplicateName, order[k],
           Format("name \"%s\" is also the name of entry %llu", name(order[k]), Wide(order[first])));
  }
}

// The block's own structure. Fills `nameGood` (one flag per entry) when the
// table lies inside the block; returns false on any problem.
bool CheckBlock(const unsigned char* block, std::uint32_t headerSize,
                std::vector<ArchiveProblem>* problems, std::vector<bool>* nameGood) {
  // Must precede ReadQxfHeader, because the block holds only headerSize bytes and a smaller one
  // has no complete fixed header to read.
  if (headerSize < kQxfHeaderBytes) {
    Report(problems, ArchiveProblemKind::HeaderTooSmall, kHeaderProblem,
           Format("headerSize %llu is below the 24 bytes of the fixed header", Wide(headerSize)));
    return false;
  }
  const QxfHeader header = ReadQxfHeader(block);
  // Summed in 64 bits because the product can pass 32: 268435456 entries of 16 bytes with the
  // table at 24 end at 4294967320, which would wrap to 24 and seem to fit.
  const std::uint64_t tableEnd =
      std::uint64_t{header.tableOffset} + std::uint64_t{kQxfSlotBytes} * header.entryCount;
  if (tableEnd > headerSize) {
    Report(problems, ArchiveProblemKind::TableOutsideBlock, kHeaderProblem,
           Format("the table of %llu entries at %llu ends at %llu, beyond the header block's "
                  "%llu bytes",
                  Wide(header.entryCount), Wide(header.tableOffset), Wide(tableEnd),
                  Wide(headerSize)));
    return false;
  }
  // A name is terminated inside the block exactly when it starts at or before
  // the block's last NUL, so one pass from the end serves every entry.
  std::uint64_t lastNul = headerSize;  // none
  // With 30 bytes and the last NUL at 27, a name at 27 is a valid empty name, one at 28 is
  // unterminated and one at 30 is outside. Counting i down to 1 and testing i - 1 keeps the
  // unsigned index from wrapping.
  for (std::uint32_t i = headerSize; i > 0; --i) {
    if (block[i - 1] == 0) {
      lastNul = i - 1;
      break;
    }
  }
  bool good = true;
  // Sized only once the table is known to fit; the returns above leave it as it came, which
  // VerifyArchive detects by its size.
  nameGood->assign(header.entryCount, false);
  for (std::uint32_t i = 0; i < header.entryCount; ++i) {
    const QxfEntry slot = ReadSlot(block, header.tableOffset, i);
    if (slot.nameOffset >= headerSize) {
      Report(problems, ArchiveProblemKind::NameOutsideBlock, i,
             Format("name at %llu lies outside the header block of %llu bytes",
                    Wide(slot.nameOffset), Wide(headerSize)));
      good = false;
    } else if (lastNul == headerSize || slot.nameOffset > lastNul) {
      Report(problems, ArchiveProblemKind::NameUnterminated, i,
             Format("name at %llu has no NUL before the end of the header block at %llu",
                    Wide(slot.nameOffset), Wide(headerSize)));
      good = false;
    } else {
      (*nameGood)[i] = true;
    }
  }
  return good;
}

// A non-empty, half-open span of file bytes: `end` is the first byte after the data, in 64 bits
// because offset plus size can exceed 32.
struct DataRange {
  std::uint64_t start;
  std::uint64_t end;
  std::uint32_t entry;
};

}  // namespace

const char* ArchiveProblemName(ArchiveProblemKind kind) {
  switch (kind) {
    case ArchiveProblemKind::FileTooShort: return "FileTooShort";
    case ArchiveProblemKind::BadMagic: return "BadMagic";
    case ArchiveProblemKind::BadVersion: return "BadVersion";
    case ArchiveProblemKind::HeaderTooSmall: return "HeaderTooSmall";
    case ArchiveProblemKind::HeaderOutsideFile: return "HeaderOutsideFile";
    case ArchiveProblemKind::TableOutsideBlock: return "TableOutsideBlock";
    case ArchiveProblemKind::NameOutsideBlock: return "NameOutsideBlock";
    case ArchiveProblemKind::NameUnterminated: return "NameUnterminated";
    case ArchiveProblemKind::DuplicateName: return "DuplicateName";
    case ArchiveProblemKind::DataOutsideFile: return "DataOutsideFile";
    case ArchiveProblemKind::TotalSizeMismatch: return "TotalSizeMismatch";
    case ArchiveProblemKind::NamesOutOfOrder: return "NamesOutOfOrder";
    case ArchiveProblemKind::DataOverlapsHeader: return "DataOverlapsHeader";
    case ArchiveProblemKind::DataOverlap: return "DataOverlap";
  }
  // Reached only by a value that is none of the enumerators.
  return "Unknown";
}

bool HeaderBlockHoldsItself(const unsigned char* block, std::uint32_t headerSize,
                            std::vector<ArchiveProblem>* problems) {
  std::vector<bool> nameGood;
  return CheckBlock(block, headerSize, problems, &nameGood);
}

bool VerifyArchive(const unsigned char* block, std::size_t blockLength, std::uint64_t fileLength,
                   std::vector<ArchiveProblem>* problems, std::vector<ArchiveProblem>* notes) {
  if (blockLength < kQxfHeaderBytes) {
    Report(problems, ArchiveProblemKind::FileTooShort, kHeaderProblem,
           Format("the file holds %llu bytes, fewer than the 24 of the fixed header",
                  Wide(std::min<std::uint64_t>(blockLength, fileLength))));
    return false;
  }
  const QxfHeader header = ReadQxfHeader(block);
  bool good = true;
  // Magic and version are both tested before giving up, so one run can report both.
  if (!HasQxfMagic(header)) {
    Report(problems, ArchiveProblemKind::BadMagic, kHeaderProblem,
           Format("magic is %02llX %02llX %02llX %02llX, not \"QXFs\"", Wide(block[0]),
                  Wide(block[1]), Wide(block[2]), Wide(block[3])));
    good = false;
  }
  if (header.version != kQxfVersion) {
    Report(problems, ArchiveProblemKind::BadVersion, kHeaderProblem,
           Format("version is %llu, not 65537", Wide(header.version)));
    good = false;
  }
  if (!good) return false;  // another format: its fields mean nothing here

  // The blockLength half keeps later reads inside the bytes in memory, since CheckBlock takes
  // headerSize as the length of the block.
  if (header.headerSize > fileLength || header.headerSize > blockLength) {
    Report(problems, ArchiveProblemKind::HeaderOutsideFile, kHeaderProblem,
           Format("headerSize %llu is beyond the file's %llu bytes", Wide(header.headerSize),
                  Wide(fileLength)));
    return false;
  }
  std::vector<bool> nameGood;
  good = CheckBlock(block, header.headerSize, problems, &nameGood);
  // When both sizes are 0 the checks go on even after a failed CheckBlock: the loops have nothing
  // to read, totalSize is still compared, and `good` stays false.
  if (nameGood.size() != header.entryCount) return false;  // the table is outside the block
  // Here `good` covers only the block's structure, so problems found further down do not suppress
  // the notes.
  if (good && notes != nullptr) NoteEqualNames(block, header, notes);

  std::vector<DataRange> ranges;
  ranges.reserve(header.entryCount);
  for (std::uint32_t i = 0; i < header.entryCount; ++i) {
    const QxfEntry slot = ReadSlot(block, header.tableOffset, i);
    const std::uint64_t end = std::uint64_t{slot.dataOffset} + slot.size;
    // Tested before empty entries are skipped, so an empty entry placed beyond the end of the file
    // is still reported, while one exactly at the end passes.
    if (end > fileLength) {
      Report(problems, ArchiveProblemKind::DataOutsideFile, i,
             Format("data at %llu of %llu bytes end at %llu, beyond the file's %llu bytes",
                    Wide(slot.dataOffset), Wide(slot.size), Wide(end), Wide(fileLength)));
      good = false;
    }
    if (slot.size == 0) continue;  // an empty range shares no byte
    if (slot.dataOffset < header.headerSize) {
      Report(problems, ArchiveProblemKind::DataOverlapsHeader, i,
             Format("data at %llu start inside the header block of %llu bytes",
                    Wide(slot.dataOffset), Wide(header.headerSize)));
      good = false;
    }
    ranges.push_back({slot.dataOffset, end, i});
  }

  if (header.totalSize != fileLength) {
    Report(problems, ArchiveProblemKind::TotalSizeMismatch, kHeaderProblem,
           Format("totalSize %llu differs from the file's %llu bytes", Wide(header.totalSize),
                  Wide(fileLength)));
    good = false;
  }

  // Names that failed CheckBlock are skipped, and each good one is compared with the good one
  // before it. Equal names pass. For B, A, C only A is reported, because C is then compared with
  // A.
  const char* previous = nullptr;
  for (std::uint32_t i = 0; i < header.entryCount; ++i) {
    if (!nameGood[i]) continue;
    const char* name = reinterpret_cast<const char*>(block) +
                       ReadSlot(block, header.tableOffset, i).nameOffset;
    if (previous != nullptr && previous != name && CompareEntryNames(previous, name) > 0) {
      // Joined as strings instead of through Format, whose fixed buffer could cut two long names.
      Report(problems, ArchiveProblemKind::NamesOutOfOrder, i,
             "name \"" + std::string(name) + "\" sorts before \"" + previous +
                 "\", the name ahead of it");
      good = false;
    }
    previous = name;
  }

  std::sort(ranges.begin(), ranges.end(), [](const DataRange& a, const DataRange& b) {
    return a.start != b.start ? a.start < b.start : a.entry < b.entry;
  });
  // Comparing with the direct neighbour would miss overlaps. With entry 0 at 100 to 200, entry 1
  // at 120 to 130 and entry 2 at 150 to 160, entry 2 is clear of entry 1 but lies within entry 0,
  // which is still the furthest-reaching. A range starting at 200 passes. The pointer stays valid
  // because `ranges` no longer changes.
  const DataRange* reaching = nullptr;  // the range seen so far that ends last
  for (const DataRange& range : ranges) {
    if (reaching != nullptr && range.start < reaching->end) {
      Report(problems, ArchiveProblemKind::DataOverlap, range.entry,
             Format("data at %llu of %llu bytes overlap those of entry %llu",
                    Wide(range.start), Wide(range.end - range.start), Wide(reaching->entry)));
      good = false;
    }
    if (reaching == nullptr || range.end > reaching->end) reaching = &range;
  }
  return good;
}
