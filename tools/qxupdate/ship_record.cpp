/*
 * Writes a readable record of what an update does and leaves behind, and a sums list of the same
 * files and archives. WriteShipRecord builds both in memory: FilesLeft settles which written files
 * survive to the end of the table, ArchivesLeft replays the table to find the entries of rebuilt
 * archives, and the exe's size and hash close the record. Both helpers' results draw their sums
 * from one PayloadFiles. The two outputs are written last, so an error before then leaves neither
 * of them touched.
 */
#include "ship_record.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "archive/qxf_format.h"
#include "file_bytes.h"
#include "rebuild_result.h"
#include "sums_list.h"

namespace {

std::string Fold(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// The entries whose bytes are in the game directory when the update has run:
// the last write of each name, unless a later entry deletes or rebuilds it.
std::vector<const DescribedEntry*> FilesLeft(const UpdateDescription& description) {
  std::vector<const DescribedEntry*> files;
  for (std::size_t i = 0; i < description.entries.size(); ++i) {
    const DescribedEntry& entry = description.entries[i];
    if (!BindsResource(entry)) continue;
    bool replaced = false;
    // Looks ahead in the table: if the first entry writes a.txt, the second writes A.TXT and
    // nothing later touches that name, only the second is listed. A patch file that is deleted
    // after its rebuild is not listed either.
    for (std::size_t j = i + 1; j < description.entries.size(); ++j) {
      const DescribedEntry& later = description.entries[j];
      // A rebuild counts as well, since the file then no longer has the bytes that were written;
      // ArchivesLeft describes it instead.
      const bool touches = WritesResource(later) || later.kind == EntryKind::Delete ||
                           later.kind == EntryKind::Rebuild;
      replaced = replaced || (touches && Fold(later.name) == Fold(entry.name));
    }
    if (!replaced) files.push_back(&entry);
  }
  return files;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

// An archive as a rebuild leaves it, entry by entry, and where it came from.
struct RebuiltArchive {
  // Null for an archive that was written whole; otherwise the rebuild that made this state.
  const DescribedEntry* rebuild = nullptr;
  SumsArchive listed;
  std::string from;  // what the kept entries are from, for the record
  // How many entries at the front of `listed` come from the archive started from; those of the
  // patch files follow them.
  std::size_t kept = 0;
};

// The archives that rebuilds leave in the game directory: each rebuild's
// result is the archive it starts from, less every entry named like one of
// its patch files, plus the patch files. It starts from what an earlier
// entry of the table left under that name (written whole, or rebuilt), else
// from its `base`; without either the installed archive is not known, and
// only the entries that its patch files bring are listed.
bool ArchivesLeft(const UpdateDescription& description, PayloadFiles* files, std::vector<RebuiltArchive>* archives,
                  std::string* error) {
  std::vector<RebuildPlan> plans;
  if (!PlanRebuilds(description, &plans, error, files)) return false;
  // The archives whose entries are known at the current point of the table, so the loop must take
  // the entries in order.
  std::map<std::string, RebuiltArchive> left;  // by folded name
  std::size_t next = 0;
  for (std::size_t index = 0; index < description.entries.size(); ++index) {
    const DescribedEntry& entry = description.entries[index];
    const std::string key = Fold(entry.name);
    if (entry.kind == EntryKind::Delete) left.erase(key);
    if (BindsResource(entry)) {
      // What stood under this name is overwritten, so its entries no longer count, even if the new
      // file is not an archive.
      left.erase(key);
      // An archive written whole, which a later rebuild starts from.
      const FileFacts* whole = RebuiltLater(description, index) ? files->Source(entry.sourcePath, true) : nullptr;
      // A file that cannot be read as a sound archive is not recorded, so the later rebuild falls
      // back to its base or is marked incomplete.
      if (whole != nullptr && whole->sound) {
        RebuiltArchive written;
        written.listed.name = entry.name;
        written.from = entry.source;
        for (const ArchiveEntryData& item : whole->entries)
          written.listed.entries.push_back(SumsEntry{item.name, item.size, item.sha256});
        left[key] = written;
      }
    }
    if (entry.kind != EntryKind::Rebuild) continue;
    // PlanRebuilds gives one plan per rebuild in the same order, so the counter moves only here:
    // rebuilds at positions 2 and 5 take plans 0 and 1.
    const RebuildPlan& plan = plans[next++];
    RebuiltArchive result;
    result.rebuild = &entry;
    result.listed.name = entry.name;
    // plan.kept was filtered from the base alone, so entries taken from an earlier state of the
    // archive need the same test here.
    const auto replaced = [&](const std::string& name) {
      for (const DescribedEntry* patch : plan.patches)
        if (CompareEntryNames(name.c_str(), patch->name.c_str()) == 0) return true;
      return false;
    };
    const auto before = left.find(key);
    // An earlier result goes before the base, because the rebuild works on what the table has put
    // there by then. An incomplete one is passed over, since part of its entries is unknown.
    if (before != left.end() && before->second.listed.complete) {
      result.from = before->second.rebuild != nullptr ? EntryLabel(*before->second.rebuild) : before->second.from;
      for (const SumsEntry& old : before->second.listed.entries)
        if (!replaced(old.name)) result.listed.entries.push_back(old);
    } else if (plan.hasBase) {
      result.from = entry.base;
      for (const ArchiveEntryData& old : plan.kept)
        result.listed.entries.push_back(SumsEntry{old.name, old.size, old.sha256});
    } else {
      // The mark travels with the list into the sums, and it also selects the wording of the
      // record.
      result.listed.complete = false;
    }
    // Counted before the patch files are added: a base of 10 with 2 entries replaced keeps 8, and
    // 3 patch files make 11, so 11 - 8 gives back the 3 they brought.
    result.kept = result.listed.entries.size();
    for (const DescribedEntry* patch : plan.patches) {
      const FileFacts* bytes = files->Source(patch->sourcePath);
      if (bytes == nullptr) {
        *error = patch->sourcePath + ": cannot be read";
        return false;
      }
      result.listed.entries.push_back(SumsEntry{patch->name, static_cast<std::uint32_t>(bytes->size), bytes->sha256});
    }
    left[key] = result;
  }
  // In table order of the rebuilds that made them.
  for (const DescribedEntry& entry : description.entries) {
    const auto found = left.find(Fold(entry.name));
    // An archive rebuilt twice has one state in `left`, made by the later rebuild. Comparing
    // addresses lists it once, at that rebuild, and passes over a rebuild whose result was
    // overwritten.
    if (entry.kind == EntryKind::Rebuild && found != left.end() && found->second.rebuild == &entry)
      archives->push_back(found->second);
  }
  return true;
}

std::string Count(std::size_t count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Cuts at the last forward slash: out/setup.exe gives setup.exe, and a path without one is
  // returned whole.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string Sha256Hex(const std::vector<unsigned char>& bytes) { return Sha256Text(bytes.data(), bytes.size()); }

bool WriteShipRecord(const UpdateDescription& description, const ShipRecordInputs& inputs,
                     const std::string& recordPath, const std::string& sumsPath, std::string* summary,
                     std::string* error, PayloadFiles* files) {
  PayloadFiles own(PayloadPass::Record);
  if (files == nullptr) files = &own;
  const auto unreadable = [&](const std::string& path) {
    *error = path + ": cannot be read";
    return false;
  };
  const auto sha256 = [](const FileBytes& bytes) { return Sha256Text(bytes.data(), bytes.size()); };
  FileBytes shown;
  if (!shown.Open(description.path)) return unreadable(description.path);
  std::string record = "description  " + inputs.shownName + "  sha256 " + sha256(shown) + "\n";
  record += "version      " + description.version + "\n";
  record += "free space   " + ThresholdText(description) + "\n";
  record += "\nfiles written into the game directory:\n";
  record += "resource  how      in resource    written  sha256                                                            name\n";
  SumsList sums;
  std::uint64_t payload = 0;
  char line[512];
  const std::vector<const DescribedEntry*> left = FilesLeft(description);
  for (const DescribedEntry* entry : left) {
    std::uint64_t resource = 0;
    const std::string resourcePath = ResourceFile(inputs.resourceDirectory, *entry);
    if (!ReadableFileSize(resourcePath, &resource)) return unreadable(resourcePath);
    const FileFacts* source = files->Source(entry->sourcePath);
    if (source == nullptr) return unreadable(entry->sourcePath);
    // The sum and the written size are taken from the source file, while the size in the resource
    // is that of the payload file, which differs when the entry is compressed.
    const std::string& sum = source->sha256;
    std::snprintf(line, sizeof line, "%-8u  %-7s  %11llu  %9llu  %s  %s\n", entry->number,
                  IsCompressed(*entry) ? "decoded" : "stored", static_cast<unsigned long long>(resource),
                  static_cast<unsigned long long>(source->size), sum.c_str(), entry->name.c_str());
    record += line;
    if (!LevelNote(*entry).empty()) record.insert(record.size() - 1, "  " + LevelNote(*entry));
    sums.files.push_back(SumsFile{entry->name, sum});
  }
  // Goes over the whole table and not just the files left, because resources whose files are later
  // deleted or replaced count in the payload too.
  for (const DescribedEntry& entry : description.entries) {
    std::uint64_t resource = 0;
    if (BindsResource(entry) && ReadableFileSize(ResourceFile(inputs.resourceDirectory, entry), &resource))
      payload += resource;
    if (entry.kind == EntryKind::Delete) record += "deleted: " + entry.name + "\n";
    if (entry.kind == EntryKind::SetVersion)
      record += "registry: HKEY_LOCAL_MACHINE\\" + entry.name + " \"" + entry.valueName + "\" = \"" +
                description.version + "\"\n";
  }

  std::vector<RebuiltArchive> rebuilt;
  if (!ArchivesLeft(description, files, &rebuilt, error)) return false;
  for (const RebuiltArchive& archive : rebuilt) {
    const std::size_t brought = archive.listed.entries.size() - archive.kept;
    if (archive.listed.complete)
      std::snprintf(line, sizeof line, "\nrebuilt: %s, entry by entry: %zu kept from %s, %zu from patch files\n",
                    archive.listed.name.c_str(), archive.kept, archive.from.c_str(), brought);
    else
      std::snprintf(line, sizeof line,
                    "\nrebuilt: %s, entry by entry: the %zu from patch files (no base: the installed archive's "
                    "other entries are not listed)\n",
                    archive.listed.name.c_str(), brought);
    record += line;
    record += "  size        sha256                                                            entry\n";
    for (const SumsEntry& item : archive.listed.entries) {
      std::snprintf(line, sizeof line, "  %10lu  %s  %s\n", static_cast<unsigned long>(item.size), item.sha256.c_str(),
                    item.name.c_str());
      record += line;
    }
    sums.archives.push_back(archive.listed);
  }

  FileBytes exe;
  if (!exe.Open(inputs.exe)) return unreadable(inputs.exe);
  const std::string exeSum = sha256(exe);
  const std::string signature = inputs.signer.empty() ? "unsigned" : "signed by " + inputs.signer;
  // The program part is what remains once the resources are taken off: an exe of 5,000,000 bytes
  // with 3,200,000 of payload leaves 1,800,000.
  std::snprintf(line, sizeof line, "\nexe          %s  %zu bytes, program part %llu bytes\n", BaseName(inputs.exe).c_str(),
                exe.size(), static_cast<unsigned long long>(exe.size() - payload));
  record += line;
  record += "exe sha256   " + exeSum + "\n";
  record += "signature    " + signature + "\n";

  if (!WriteText(recordPath, record) || !WriteText(sumsPath, SumsListText(sums))) {
    *error = recordPath + ": cannot be written";
    return false;
  }
  *summary = BaseName(inputs.exe) + ": the update to " + description.version + " from " + inputs.shownName + ", " +
             signature + "\n" + BaseName(inputs.exe) + ": " + std::to_string(exe.size()) + " bytes, sha256 " + exeSum +
             "\n" + BaseName(inputs.exe) + ": " + Count(left.size(), "file") + " and " +
             Count(rebuilt.size(), "rebuilt archive") + " (entry by entry) listed in " + BaseName(recordPath) +
             " and " + BaseName(sumsPath) + "\n";
  return true;
}
