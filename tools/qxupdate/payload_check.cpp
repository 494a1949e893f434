/*
 * Reads the payload's sources and base archives in table order, refuses at the first entry whose
 * payload fails, and writes what it learns back into the description. CheckPayload fills the sizes
 * first and only then calls PayloadNeeds, which adds up those same fields, so the order matters.
 * ResourceProblem holds the proof of one resource: CheckPayload runs it on bytes already in
 * memory, while CheckResource opens the source itself.
 */
#include "payload_check.h"

#include <algorithm>
#include <cstring>

#include "codec/checksum.h"
#include "codec/decoder.h"
#include "file_bytes.h"

namespace {

// Folds ASCII letters by hand so that the locale plays no part: DATA.QXF and data.qxf both match.
bool EndsWithQxf(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return tail == ".qxf";
}

// Sums that stop at the largest value rather than wrap: a threshold that
// wrapped would pass every drive.
std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The source as the description names it, and where it was looked for when
// the build chose the directory (@demo/).
std::string SourceText(const DescribedEntry& entry) {
  if (entry.source.rfind("@demo/", 0) != 0 || entry.sourcePath.empty()) return entry.source;
  return entry.source + " (" + entry.sourcePath + ")";
}

// The proof of a resource against the bytes of its source; "" when it holds.
// A compressed one that holds gives `proved` (when not null) the size and
// CRC-32 of its bytes, which the installer proves it by.
std::string ResourceProblem(const DescribedEntry& entry, const unsigned char* source, std::size_t sourceSize,
                            const std::string& resourcePath, DescribedEntry* proved = nullptr) {
  FileBytes resource;
  if (!resource.Open(resourcePath)) return "its resource " + resourcePath + " cannot be read";
  if (!IsCompressed(entry)) {
    // memcmp needs valid pointers even for a count of 0, so an empty source is settled by the
    // sizes alone.
    const bool same =
        resource.size() == sourceSize && (sourceSize == 0 || std::memcmp(resource.data(), source, sourceSize) == 0);
    return same ? "" : "its stored resource differs from source " + entry.source;
  }
  bool same = false;
  const DecodeResult result = ComparePayloadResource(resource.data(), resource.size(), source, sourceSize, &same);
  if (result != DecodeResult::Ok)
    return "its compressed resource does not decode (" + std::string(DecodeResultName(result)) + ")";
  if (!same) return "its compressed resource does not decode back to source " + entry.source + " byte for byte";
  // Reached only once the proof holds, so a resource that fails leaves the entry's resourceSize
  // and resourceCrc as they were.
  if (proved != nullptr) {
    proved->resourceSize = resource.size();
    proved->resourceCrc = UpdateCrc32(0, resource.data(), resource.size());
  }
  return "";
}

}  // namespace

// Queued patch sizes gather until the next rebuild, which uses them up; the largest such copy
// counts, not their sum. With patches of 10 and 20 bytes before a 100-byte archive, and then a
// rebuild of 120 alone, the copies are 130 and 120, so 130 is added to what is written.
std::uint64_t PayloadNeeds(const UpdateDescription& description) {
  std::uint64_t written = 0, largestCopy = 0, patches = 0;
  for (const DescribedEntry& entry : description.entries) {
    if (WritesResource(entry)) written = Add(written, entry.sourceSize);
    if (IsQueued(entry)) patches = Add(patches, entry.sourceSize);
    if (entry.kind == EntryKind::Rebuild) {
      largestCopy = std::max(largestCopy, Add(entry.archiveSize, patches));
      patches = 0;
    }
  }
  return Add(written, largestCopy);
}

bool CheckPayload(UpdateDescription* description, std::string* error, PayloadFiles* files,
                  const std::string* resourceDirectory) {
  PayloadFiles own(PayloadPass::Check);
  if (files == nullptr) files = &own;
  const auto refuse = [&](const DescribedEntry& entry, const std::string& what) {
    *error = description->path + ": " + EntryLabel(entry) + ": " + what;
    return false;
  };
  const auto unsound = [](const FileFacts& facts) {
    return facts.problem.empty() ? std::string("qxf verify refuses it") : facts.problem;
  };
  std::string resourceRefusal;  // the first resource that fails, said once the payload passes
  std::uint64_t patches = 0;
  for (std::size_t index = 0; index < description->entries.size(); ++index) {
    DescribedEntry& entry = description->entries[index];
    // An archive_size of 0 stands for not given: the base's own size is taken, while a given one
    // has to agree with it.
    if (entry.kind == EntryKind::Rebuild && !entry.base.empty()) {
      const FileFacts* base = entry.basePath.empty() ? nullptr : files->Base(entry.basePath);
      if (base == nullptr) return refuse(entry, "base " + entry.base + " is missing or cannot be read");
      if (!base->sound) return refuse(entry, "base " + entry.base + " is not a sound archive: " + unsound(*base));
      if (entry.archiveSize != 0 && entry.archiveSize != base->size)
        return refuse(entry, "archive_size " + ByteText(entry.archiveSize) + " is not the " + ByteText(base->size) +
                                 " of base " + entry.base);
      entry.archiveSize = base->size;
    }
    // Comes after the base block, which may have just filled archiveSize. With free_space given,
    // an unknown size passes and counts as 0 bytes.
    if (entry.kind == EntryKind::Rebuild && !description->freeSpaceGiven && entry.archiveSize == 0)
      return refuse(entry, "free_space is left out, so the rebuild needs archive_size, the bytes of the installed " +
                               entry.name);
    if (entry.kind == EntryKind::Rebuild) {
      if (Add(entry.archiveSize, patches) > kLargestCount)
        return refuse(entry, "the archive and the patch files queued for it come to " +
                                 ByteText(Add(entry.archiveSize, patches)) + ", above the " + ByteText(kLargestCount) +
                                 " that an archive's 32-bit offsets reach");
      // The next rebuild starts with an empty queue of its own, as in PayloadNeeds.
      patches = 0;
    }
    if (!BindsResource(entry)) continue;
    if (entry.sourcePath.empty())
      return refuse(entry, entry.source + " is made by the build from demo/; give your own files with --payload DIR");
    // Left empty without a resource directory; an empty function tests false, which lets the file
    // be answered from what was already read.
    PayloadFiles::Use prove;
    if (resourceDirectory != nullptr)
      prove = [&](const unsigned char* bytes, std::size_t size) {
        const std::string problem = ResourceProblem(
            entry, bytes, size, ResourceFile(*resourceDirectory, entry), &entry);
        if (!problem.empty() && resourceRefusal.empty())
          resourceRefusal = description->path + ": " + EntryLabel(entry) + ": " + problem;
      };
    // The callback runs inside this call, while the bytes are open, so what it captures by
    // reference is still there, and the sums of a compressed resource that holds are filled on
    // return.
    const FileFacts* source = files->Source(entry.sourcePath, RebuiltLater(*description, index), prove);
    if (source == nullptr) return refuse(entry, "source " + SourceText(entry) + " is missing or cannot be read");
    entry.sourceSize = source->size;
    entry.sourceCrc = source->crc;
    if (source->size > kLargestCount)
      return refuse(entry, "source " + entry.source + " of " + ByteText(source->size) + " is above the " +
                               ByteText(kLargestCount) + " that a 32-bit size holds");
    if (IsQueued(entry)) patches = Add(patches, entry.sourceSize);
    // The reader tries each file as an archive, so sound can be false for ordinary files too; it
    // counts only where the name or the source ends in .qxf.
    if ((EndsWithQxf(entry.name) || EndsWithQxf(entry.source)) && !source->sound)
      return refuse(entry, "source " + SourceText(entry) + " is not a sound archive: " + unsound(*source));
  }
  const std::uint64_t needs = PayloadNeeds(*description);
  // A need of 5,000,000 bytes gives 5,000,000 + 1,048,576 = 6,048,576. A sum that stopped at the
  // top of Add is refused just below.
  const std::uint64_t derived = Add(needs, kFreeSpaceMargin);
  if (derived > kLargestCount) {
    *error = description->path + ": the update writes " + ByteText(needs) +
             " (every file and the largest rebuild), so the threshold with its 1 MiB of room is above the " +
             ByteText(kLargestCount) + " that a 32-bit count holds";
    return false;
  }
  description->derivedFreeSpace = derived;
  // A given threshold may equal the derived one or exceed it; freeSpaceUnchecked lets a lower one
  // stand.
  if (!description->freeSpaceGiven) {
    description->freeSpace = derived;
  } else if (description->freeSpace < derived && !description->freeSpaceUnchecked) {
    *error = description->path + ": free_space " + ByteText(description->freeSpace) + " is below the " +
             ByteText(derived) + " derived from the payload (" + ByteText(needs) +
             " written and 1 MiB of room): a drive with less would be found full half way";
    return false;
  }
  if (!resourceRefusal.empty()) {
    *error = resourceRefusal;
    return false;
  }
  return true;
}

bool CheckResource(const UpdateDescription& description, const DescribedEntry& entry,
                   const std::string& resourcePath, std::string* error) {
  const auto refuse = [&](const std::string& what) {
    *error = description.path + ": " + EntryLabel(entry) + ": " + what;
    return false;
  };
  FileBytes source;
  if (!source.Open(entry.sourcePath)) return refuse("source " + entry.source + " cannot be read");
  // No entry is passed to be filled, so the description stays as it was.
  const std::string problem = ResourceProblem(entry, source.data(), source.size(), resourcePath);
  return problem.empty() || refuse(problem);
}
