/*
 * Decides whether the installed game is the one that the update was made from, by its version
 * string and by the contents of its archives. Both checks rest on RecordedBase, which is read anew
 * at each call, so replacing it changes what is accepted. The record of kept entries found for a
 * rebuild is what an opened archive is then matched against. A mismatch shows a box and returns
 * false, while an unreadable archive ends the process.
 */
#include "actions/installed_base.h"

#include <algorithm>
#include <cstring>

#include "actions/update_version.h"
#include "archive/qxf_format.h"
#include "base/fatal_error.h"
#include "codec/checksum.h"
#include "platform/files.h"
#include "ui/message_box.h"

// Neither list carries a count: the versions end at a null pointer and the rebuilds at an element
// whose kept is null, so a replacement needs both terminators.
InstalledBase RecordedBase = {BaseVersions, RebuildBases};

namespace {

// "1.1.0", "1.0.9 or 1.1.0", "1.0.8, 1.0.9 or 1.1.0".
std::string VersionsText(const char* const* versions) {
  std::string text;
  for (std::size_t i = 0; versions[i] != nullptr; ++i) {
    // Looks one element ahead, which is at most the terminator. With three versions, the second
    // gets ", " before it and the third " or ".
    if (i > 0) text += versions[i + 1] == nullptr ? " or " : ", ";
    text += versions[i];
  }
  return text;
}

// The box of an archive that is not the base; false.
bool ShowNotTheBase(const char* name) {
  const std::string versions = VersionsText(RecordedBase.versions);
  const std::string release = versions.empty() ? std::string() : " of Quorvelle " + versions;
  const std::string text = std::string(name) + " is not the one" + release +
                           " that this update patches: reinstall the game's files, then run the update again.";
  ShowErrorBox(text.c_str());
  return false;
}

// The CRC-32 of `size` bytes at `offset`; ends the process when they cannot
// be read, as the rebuild's copy of them would.
std::uint32_t EntryCrc(PlatformFile* file, const char* path, std::uint64_t offset, std::uint32_t size) {
  constexpr std::size_t kChunk = 64 * 1024;
  static unsigned char chunk[kChunk];
  if (!FileSeek(file, offset)) FatalError(kFatalRead, kMsgRead, path);
  std::uint32_t crc = 0;
  while (size > 0) {
    const std::size_t want = size < kChunk ? size : kChunk;
    // A short read counts as a failure. An entry of 100,000 bytes is read as 65,536 and then
    // 34,464.
    if (FileRead(file, chunk, want) != want) FatalError(kFatalRead, kMsgRead, path);
    crc = UpdateCrc32(crc, chunk, want);
    size -= static_cast<std::uint32_t>(want);
  }
  return crc;
}

bool IsReplaced(const char* name, const std::vector<std::string>& replaced) {
  for (const std::string& patch : replaced)
    if (CompareEntryNames(name, patch.c_str()) == 0) return true;
  return false;
}

}  // namespace

bool CheckInstalledVersion() {
  const char* const* versions = RecordedBase.versions;
  // An empty list accepts every installed version.
  if (versions[0] == nullptr) return true;
  for (const char* const* version = versions; *version != nullptr; ++version)
    if (std::strcmp(*version, InstalledVersion) == 0) return true;
  const std::string text = "This update is for Quorvelle " + VersionsText(versions) +
                           "; the installed version is " + InstalledVersion + ".";
  ShowErrorBox(text.c_str());
  return false;
}

// A null result means that no base is recorded for this index.
const BaseEntry* KeptEntries(std::uint32_t index) {
  for (const RebuildBase* base = RecordedBase.rebuilds; base->kept != nullptr; ++base)
    if (base->entry == index) return base->kept;
  return nullptr;
}

bool MatchesBase(const char* name, const char* path, PlatformFile* file, const QxfHeaderBlock* block,
                 const BaseEntry* kept, const std::vector<std::string>& replaced) {
  // The kept entries by name; entries of one name pair in table order, as
  // the rebuild keeps them.
  std::vector<std::uint32_t> byName;
  for (std::uint32_t k = 0; kept[k].name != nullptr; ++k) byName.push_back(k);
  std::stable_sort(byName.begin(), byName.end(), [kept](std::uint32_t a, std::uint32_t b) {
    return CompareEntryNames(kept[a].name, kept[b].name) < 0;
  });
  // Indexed by position in kept, not in byName, hence found[*at] below.
  std::vector<bool> found(byName.size(), false);
  std::uint64_t length = 0;
  if (!FileLength(file, &length)) FatalError(kFatalRead, kMsgRead, path);
  const QxfHeader header = GetHeader(block);
  for (std::uint32_t i = 0; i < header.entryCount; ++i) {
    const char* entryName = block->names[i];
    if (entryName == nullptr || IsReplaced(entryName, replaced)) continue;
    // Finds the first kept entry of this name; the loop after it steps over those already paired.
    // With two kept entries of one name, the archive's second such entry gets the second.
    auto at = std::lower_bound(byName.begin(), byName.end(), entryName, [kept](std::uint32_t k, const char* wanted) {
      return CompareEntryNames(kept[k].name, wanted) < 0;
    });
    while (at != byName.end() && found[*at] && CompareEntryNames(kept[*at].name, entryName) == 0) ++at;
    // An entry that the base does not have, or has fewer times.
    if (at == byName.end() || CompareEntryNames(kept[*at].name, entryName) != 0) return ShowNotTheBase(name);
    found[*at] = true;
    const QxfEntry entry = GetEntry(block, i);
    if (entry.size != kept[*at].size) return ShowNotTheBase(name);
    // Added in 64 bits, because a 32-bit sum could wrap: 0xFFFFFF00 + 0x200 would become 0x100 and
    // pass.
    if (std::uint64_t{entry.dataOffset} + entry.size > length) FatalError(kFatalRead, kMsgRead, path);
    if (EntryCrc(file, path, entry.dataOffset, entry.size) != kept[*at].crc) return ShowNotTheBase(name);
  }
  // A kept entry that is missing.
  for (const bool was : found)
    if (!was) return ShowNotTheBase(name);
  return true;
}
