#include "ship_record.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "archive/qxf_format.h"
#include "payload_check.h"
#include "platform/sha256.h"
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
    if (!WritesResource(entry) || !entry.carried) continue;
    bool replaced = false;
    for (std::size_t j = i + 1; j < description.entries.size(); ++j) {
      const DescribedEntry& later = description.entries[j];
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
  const DescribedEntry* rebuild = nullptr;
  SumsArchive listed;
  std::string from;  // what the kept entries are from, for the record
  std::size_t kept = 0;
};

std::string Sha256Of(const unsigned char* bytes, std::size_t count);

// The archives that rebuilds leave in the game directory: each rebuild's
// result is the archive it starts from, less every entry named like one of
// its patch files, plus the patch files. It starts from what an earlier
// entry of the table left under that name (written whole, or rebuilt), else
// from its `base`; without either the installed archive is not known, and
// only the entries that its patch files bring are listed.
bool ArchivesLeft(const UpdateDescription& description, std::vector<RebuiltArchive>* archives, std::string* error) {
  std::vector<RebuildPlan> plans;
  if (!PlanRebuilds(description, &plans, error)) return false;
  std::map<std::string, RebuiltArchive> left;  // by folded name
  std::size_t next = 0;
  for (const DescribedEntry& entry : description.entries) {
    const std::string key = Fold(entry.name);
    if (entry.kind == EntryKind::Delete) left.erase(key);
    if (WritesResource(entry) && entry.carried) {
      left.erase(key);
      std::vector<unsigned char> bytes;
      std::vector<ArchiveEntryData> items;
      // An archive written whole, which a later rebuild starts from.
      if (ReadWholeFile(entry.sourcePath, &bytes) && ReadArchiveEntries(bytes, &items)) {
        RebuiltArchive whole;
        whole.listed.name = entry.name;
        whole.from = entry.source;
        for (const ArchiveEntryData& item : items)
          whole.listed.entries.push_back(SumsEntry{item.name, item.size, Sha256Of(bytes.data() + item.offset, item.size)});
        left[key] = whole;
      }
    }
    if (entry.kind != EntryKind::Rebuild) continue;
    const RebuildPlan& plan = plans[next++];
    RebuiltArchive result;
    result.rebuild = &entry;
    result.listed.name = entry.name;
    const auto replaced = [&](const std::string& name) {
      for (const DescribedEntry* patch : plan.patches)
        if (CompareEntryNames(name.c_str(), patch->name.c_str()) == 0) return true;
      return false;
    };
    const auto before = left.find(key);
    if (before != left.end() && before->second.listed.complete) {
      result.from = before->second.rebuild != nullptr ? EntryLabel(*before->second.rebuild) : before->second.from;
      for (const SumsEntry& old : before->second.listed.entries)
        if (!replaced(old.name)) result.listed.entries.push_back(old);
    } else if (plan.hasBase) {
      result.from = entry.base;
      for (const ArchiveEntryData& old : plan.kept)
        result.listed.entries.push_back(SumsEntry{old.name, old.size, Sha256Of(plan.base.data() + old.offset, old.size)});
    } else {
      result.listed.complete = false;
    }
    result.kept = result.listed.entries.size();
    for (const DescribedEntry* patch : plan.patches) {
      std::vector<unsigned char> bytes;
      if (!ReadWholeFile(patch->sourcePath, &bytes)) {
        *error = patch->sourcePath + ": cannot be read";
        return false;
      }
      result.listed.entries.push_back(SumsEntry{patch->name, static_cast<std::uint32_t>(bytes.size()),
                                                Sha256Of(bytes.data(), bytes.size())});
    }
    left[key] = result;
  }
  // In table order of the rebuilds that made them.
  for (const DescribedEntry& entry : description.entries) {
    const auto found = left.find(Fold(entry.name));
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
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

std::string Sha256Of(const unsigned char* bytes, std::size_t count) {
  unsigned char digest[kSha256Bytes];
  Sha256Hash* hash = Sha256Start();
  if (hash == nullptr || !Sha256Add(hash, bytes, count) || !Sha256Finish(hash, digest)) return std::string(64, '?');
  std::string hex;
  char pair[3];
  for (const unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(const std::vector<unsigned char>& bytes) { return Sha256Of(bytes.data(), bytes.size()); }

bool WriteShipRecord(const UpdateDescription& description, const ShipRecordInputs& inputs,
                     const std::string& recordPath, const std::string& sumsPath, std::string* summary,
                     std::string* error) {
  std::vector<unsigned char> bytes;
  const auto unreadable = [&](const std::string& path) {
    *error = path + ": cannot be read";
    return false;
  };
  if (!ReadWholeFile(description.path, &bytes)) return unreadable(description.path);
  std::string record = "description  " + inputs.shownName + "  sha256 " + Sha256Hex(bytes) + "\n";
  record += "version      " + description.version + "\n";
  record += "free space   " + ThresholdText(description) + "\n";
  record += "\nfiles written into the game directory:\n";
  record += "resource  how      in resource    written  sha256                                                            name\n";
  SumsList sums;
  std::uint64_t payload = 0;
  char line[512];
  const std::vector<const DescribedEntry*> left = FilesLeft(description);
  for (const DescribedEntry* entry : left) {
    std::vector<unsigned char> resource;
    const std::string resourcePath = inputs.resourceDirectory + "/" + std::to_string(entry->number) + ".res";
    if (!ReadWholeFile(resourcePath, &resource)) return unreadable(resourcePath);
    if (!ReadWholeFile(entry->sourcePath, &bytes)) return unreadable(entry->sourcePath);
    const std::string sum = Sha256Hex(bytes);
    std::snprintf(line, sizeof line, "%-8u  %-7s  %11zu  %9zu  %s  %s\n", entry->number,
                  IsCompressed(*entry) ? "decoded" : "stored", resource.size(), bytes.size(),
                  sum.c_str(), entry->name.c_str());
    record += line;
    if (!LevelNote(*entry).empty()) record.insert(record.size() - 1, "  " + LevelNote(*entry));
    sums.files.push_back(SumsFile{entry->name, sum});
  }
  for (const DescribedEntry& entry : description.entries) {
    if (WritesResource(entry) && entry.carried) {
      std::vector<unsigned char> resource;
      ReadWholeFile(inputs.resourceDirectory + "/" + std::to_string(entry.number) + ".res", &resource);
      payload += resource.size();
    }
    if (entry.kind == EntryKind::Delete) record += "deleted: " + entry.name + "\n";
    if (entry.kind == EntryKind::SetVersion)
      record += "registry: HKEY_LOCAL_MACHINE\\" + entry.name + " \"" + entry.valueName + "\" = \"" +
                description.version + "\"\n";
  }

  std::vector<RebuiltArchive> rebuilt;
  if (!ArchivesLeft(description, &rebuilt, error)) return false;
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

  std::vector<unsigned char> exe;
  if (!ReadWholeFile(inputs.exe, &exe)) return unreadable(inputs.exe);
  const std::string exeSum = Sha256Hex(exe);
  const std::string signature = inputs.signer.empty() ? "unsigned" : "signed by " + inputs.signer;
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
