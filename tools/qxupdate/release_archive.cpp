/*
 * Decides whether a changed archive travels as patch files or whole. ChooseArchiveForm reads both
 * entry tables, indexes them by folded name, makes a patch of each new or differing entry, and
 * turns to the whole archive when a rebuild could not give the new one or a patch file could not
 * be written. The compressed sizes are compared last, once both forms are known to be possible.
 * The caller must have checked that the new archive is sound.
 */
#include "release_archive.h"

#include <cstring>
#include <map>

#include "codec/encoder.h"
#include "rebuild_result.h"
#include "release_files.h"
#include "update_description.h"

namespace {

// "8,012,345": ByteText without its unit.
std::string Count(std::uint64_t value) {
  const std::string text = ByteText(value);
  // The unit is " bytes", six characters: "8,012,345 bytes" becomes "8,012,345".
  return text.substr(0, text.size() - 6);
}

// The entries of an archive by folded name; false when two share one (the
// first such name in `twice`).
bool EntriesByName(const std::vector<ArchiveEntryData>& entries, std::map<std::string, const ArchiveEntryData*>* byName,
                   std::string* twice) {
  // The map points into `entries`, so the vector must not grow or go away while the map is in use.
  for (const ArchiveEntryData& entry : entries) {
    if (!byName->emplace(FoldedName(entry.name), &entry).second) {
      *twice = entry.name;
      return false;
    }
  }
  return true;
}

bool SameBytes(const FileBytes& first, const ArchiveEntryData& a, const FileBytes& second, const ArchiveEntryData& b) {
  // Each offset counts from the start of its own archive, so an entry that only moved still
  // compares equal. The sizes are tested first, so one length serves both sides.
  return a.size == b.size &&
         (a.size == 0 || std::memcmp(first.data() + a.offset, second.data() + b.offset, a.size) == 0);
}

}  // namespace

std::uint64_t CompressedSize(const unsigned char* bytes, std::size_t count) {
  std::vector<unsigned char> resource;
  if (!EncodePayload(bytes, count, kMaxEncodeLevel, &resource)) return UINT64_MAX;
  return resource.size();
}

ArchiveChoice ChooseArchiveForm(const std::string& name, const FileBytes& oldBytes, const FileBytes& newBytes,
                                const std::set<std::string>& releaseNames, const ReleaseVersions& versions) {
  ArchiveChoice choice;
  // Patches may already have been collected when this is called, so they are cleared: a Whole
  // choice carries none. The reason is built before the call, so it can still quote the patch that
  // is dropped here.
  const auto whole = [&](const std::string& why) {
    choice.form = ArchiveForm::Whole;
    choice.patches.clear();
    choice.line = name + ": the whole archive, " + Count(CompressedSize(newBytes.data(), newBytes.size())) +
                  " bytes compressed: " + why;
    return choice;
  };
  std::vector<ArchiveEntryData> oldEntries, newEntries;
  if (!ReadArchiveEntries(oldBytes.data(), oldBytes.size(), &oldEntries))
    return whole(versions.installed + "'s is not a sound archive");
  ReadArchiveEntries(newBytes.data(), newBytes.size(), &newEntries);
  std::map<std::string, const ArchiveEntryData*> oldByName, newByName;
  std::string twice;
  if (!EntriesByName(oldEntries, &oldByName, &twice))
    return whole(versions.installed + "'s holds two entries named \"" + twice + "\"");
  if (!EntriesByName(newEntries, &newByName, &twice))
    return whole(versions.version + "'s holds two entries named \"" + twice + "\"");
  // Looks from the old side, since the loop over the new entries below would not notice a missing
  // one.
  for (const ArchiveEntryData& old : oldEntries)
    if (newByName.count(FoldedName(old.name)) == 0)
      return whole("the entry \"" + old.name + "\" is gone from " + versions.version +
                   ", and a rebuild cannot remove one");

  int changed = 0, added = 0;
  for (const ArchiveEntryData& entry : newEntries) {
    const auto old = oldByName.find(FoldedName(entry.name));
    const bool isNew = old == oldByName.end();
    if (isNew) {
      ++added;
    } else if (old->second->name == entry.name && SameBytes(oldBytes, *old->second, newBytes, entry)) {
      continue;  // a rebuild keeps it as it is
    } else {
      ++changed;  // its bytes, or the case of its name
    }
    choice.patches.push_back(PatchFile{entry.name, entry.offset, entry.size, isNew});
  }
  if (choice.patches.empty()) {
    choice.form = ArchiveForm::Unchanged;
    choice.line = name + ": unchanged entry for entry (only the entries' times or the layout differ)";
    return choice;
  }
  for (const PatchFile& patch : choice.patches) {
    if (const std::string problem = EntryNameProblem(patch.name); !problem.empty())
      return whole("the patch file \"" + patch.name + "\" cannot be written: " + problem);
    // Patch files are first written into the game directory and deleted after the rebuild, so a
    // game file of the same name would be overwritten and then lost.
    if (releaseNames.count(FoldedName(patch.name)) != 0)
      return whole("the patch file \"" + patch.name + "\" would replace the game's file of that name");
  }
  std::uint64_t patchBytes = 0;
  for (const PatchFile& patch : choice.patches)
    patchBytes += CompressedSize(newBytes.data() + patch.offset, patch.size);
  const std::uint64_t wholeBytes = CompressedSize(newBytes.data(), newBytes.size());
  const std::string entries = std::to_string(choice.patches.size()) +
                              (choice.patches.size() == 1 ? " entry" : " entries") + " as patch files (" +
                              std::to_string(changed) + " changed, " + std::to_string(added) + " new)";
  // Patch files win a tie: against 550 bytes of them, a whole archive of 549 is sent whole, while
  // at 550 the patches are sent. Each patch is encoded by itself, as each becomes its own payload
  // file.
  if (wholeBytes < patchBytes) {
    choice.form = ArchiveForm::Whole;
    choice.patches.clear();
    choice.line = name + ": the whole archive, " + Count(wholeBytes) + " bytes compressed, against " +
                  Count(patchBytes) + " for its " + entries;
    return choice;
  }
  choice.form = ArchiveForm::Patch;
  choice.line = name + ": " + entries + ", " + Count(patchBytes) + " bytes compressed, against " + Count(wholeBytes) +
                " for the whole archive";
  return choice;
}
