#include "payload_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/validate.h"
#include "codec/checksum.h"
#include "codec/decoder.h"

namespace {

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

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes) {
  std::error_code failure;
  if (!std::filesystem::is_regular_file(path, failure)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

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

bool CheckPayload(UpdateDescription* description, std::string* error) {
  const auto refuse = [&](const DescribedEntry& entry, const std::string& what) {
    *error = description->path + ": " + EntryLabel(entry) + ": " + what;
    return false;
  };
  std::uint64_t patches = 0;
  for (DescribedEntry& entry : description->entries) {
    if (entry.kind == EntryKind::Rebuild && !entry.base.empty()) {
      std::vector<unsigned char> bytes;
      if (entry.basePath.empty() || !ReadWholeFile(entry.basePath, &bytes))
        return refuse(entry, "base " + entry.base + " is missing or cannot be read");
      std::vector<ArchiveProblem> problems;
      if (!VerifyArchive(bytes.data(), bytes.size(), bytes.size(), &problems))
        return refuse(entry, "base " + entry.base + " is not a sound archive: " +
                                 (problems.empty() ? std::string("qxf verify refuses it") : problems.front().text));
      if (entry.archiveSize != 0 && entry.archiveSize != bytes.size())
        return refuse(entry, "archive_size " + ByteText(entry.archiveSize) + " is not the " + ByteText(bytes.size()) +
                                 " of base " + entry.base);
      entry.archiveSize = bytes.size();
    }
    if (entry.kind == EntryKind::Rebuild && !description->freeSpaceGiven && entry.archiveSize == 0)
      return refuse(entry, "free_space is left out, so the rebuild needs archive_size, the bytes of the installed " +
                               entry.name);
    if (entry.kind == EntryKind::Rebuild) {
      if (Add(entry.archiveSize, patches) > kLargestCount)
        return refuse(entry, "the archive and the patch files queued for it come to " +
                                 ByteText(Add(entry.archiveSize, patches)) + ", above the " + ByteText(kLargestCount) +
                                 " that an archive's 32-bit offsets reach");
      patches = 0;
    }
    if (!WritesResource(entry) || !entry.carried) continue;
    if (entry.sourcePath.empty())
      return refuse(entry, entry.source + " is made by the build from demo/; give your own files with --payload DIR");
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(entry.sourcePath, &bytes))
      return refuse(entry, "source " + SourceText(entry) + " is missing or cannot be read");
    entry.sourceSize = bytes.size();
    entry.sourceCrc = UpdateCrc32(0, bytes.data(), bytes.size());
    if (bytes.size() > kLargestCount)
      return refuse(entry, "source " + entry.source + " of " + ByteText(bytes.size()) + " is above the " +
                               ByteText(kLargestCount) + " that a 32-bit size holds");
    if (IsQueued(entry)) patches = Add(patches, entry.sourceSize);
    if (EndsWithQxf(entry.name) || EndsWithQxf(entry.source)) {
      std::vector<ArchiveProblem> problems;
      if (!VerifyArchive(bytes.data(), bytes.size(), bytes.size(), &problems))
        return refuse(entry, "source " + SourceText(entry) + " is not a sound archive: " +
                                 (problems.empty() ? std::string("qxf verify refuses it") : problems.front().text));
    }
  }
  const std::uint64_t needs = PayloadNeeds(*description);
  const std::uint64_t derived = Add(needs, kFreeSpaceMargin);
  if (derived > kLargestCount) {
    *error = description->path + ": the update writes " + ByteText(needs) +
             " (every file and the largest rebuild), so the threshold with its 1 MiB of room is above the " +
             ByteText(kLargestCount) + " that a 32-bit count holds";
    return false;
  }
  description->derivedFreeSpace = derived;
  if (!description->freeSpaceGiven) {
    description->freeSpace = derived;
  } else if (description->freeSpace < derived && !description->freeSpaceUnchecked) {
    *error = description->path + ": free_space " + ByteText(description->freeSpace) + " is below the " +
             ByteText(derived) + " derived from the payload (" + ByteText(needs) +
             " written and 1 MiB of room): a drive with less would be found full half way";
    return false;
  }
  return true;
}

bool CheckResource(const UpdateDescription& description, const DescribedEntry& entry,
                   const std::string& resourcePath, std::string* error) {
  std::vector<unsigned char> source, resource, decoded;
  const auto refuse = [&](const std::string& what) {
    *error = description.path + ": " + EntryLabel(entry) + ": " + what;
    return false;
  };
  if (!ReadWholeFile(entry.sourcePath, &source)) return refuse("source " + entry.source + " cannot be read");
  if (!ReadWholeFile(resourcePath, &resource)) return refuse("its resource " + resourcePath + " cannot be read");
  if (!IsCompressed(entry)) {
    if (resource != source) return refuse("its stored resource differs from source " + entry.source);
    return true;
  }
  const DecodeResult result = DecodePayloadToMemory(resource.data(), resource.size(), &decoded);
  if (result != DecodeResult::Ok)
    return refuse("its compressed resource does not decode (" + std::string(DecodeResultName(result)) + ")");
  if (decoded != source)
    return refuse("its compressed resource does not decode back to source " + entry.source + " byte for byte");
  return true;
}
