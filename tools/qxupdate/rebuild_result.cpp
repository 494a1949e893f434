/*
 * Reads the entry table of a verified archive and works out, from a description's entries in table
 * order, what each rebuild puts together. PlanRebuilds walks the entries once, carrying the files
 * queued so far; a delete takes names off that queue and a rebuild takes all that is left of it.
 * The plans hold pointers into the description, so it must outlive them with its entries unmoved.
 */
#include "rebuild_result.h"

#include <algorithm>

#include "archive/qxf_format.h"
#include "archive/validate.h"
#include "payload_files.h"

bool ReadArchiveEntries(const unsigned char* archive, std::size_t size, std::vector<ArchiveEntryData>* entries,
                        std::vector<ArchiveProblem>* problems) {
  entries->clear();
  std::vector<ArchiveProblem> found;
  if (!VerifyArchive(archive, size, size, problems != nullptr ? problems : &found)) return false;
  const QxfHeader header = ReadQxfHeader(archive);
  for (std::uint32_t i = 0; i < header.entryCount; ++i) {
    // Table records are 16 bytes apart, so entry 3 is read at tableOffset + 48. The offsets are
    // followed unchecked here, which is why VerifyArchive has to accept the archive first.
    const QxfEntry slot = ReadQxfEntry(archive + header.tableOffset + 16u * i);
    ArchiveEntryData entry;
    entry.name = reinterpret_cast<const char*>(archive + slot.nameOffset);
    entry.size = slot.size;
    entry.time = slot.time;
    entry.offset = slot.dataOffset;
    entries->push_back(entry);
  }
  return true;
}

bool PlanRebuilds(const UpdateDescription& description, std::vector<RebuildPlan>* plans, std::string* error,
                  PayloadFiles* files) {
  PayloadFiles own(PayloadPass::Generate);
  if (files == nullptr) files = &own;
  plans->clear();
  std::vector<const DescribedEntry*> queued;
  for (const DescribedEntry& entry : description.entries) {
    if (IsQueued(entry)) queued.push_back(&entry);
    // A queued file that is deleted before the rebuild is not there to merge.
    if (entry.kind == EntryKind::Delete)
      queued.erase(std::remove_if(queued.begin(), queued.end(),
                                  [&](const DescribedEntry* patch) {
                                    return CompareEntryNames(patch->name.c_str(), entry.name.c_str()) == 0;
                                  }),
                   queued.end());
    if (entry.kind != EntryKind::Rebuild) continue;
    RebuildPlan plan;
    plan.rebuild = &entry;
    plan.patches = queued;
    // Emptying the queue keeps the next rebuild from merging the same files again.
    queued.clear();
    if (!entry.base.empty()) {
      const FileFacts* base = entry.basePath.empty() ? nullptr : files->Base(entry.basePath);
      if (base == nullptr || !base->sound) {
        *error = description.path + ": " + EntryLabel(entry) + ": base " + entry.base +
                 " is missing or not a sound archive";
        return false;
      }
      plan.hasBase = true;
      // With a base of a, b and c and patch files B and d, a and c are kept. The entries are
      // copied, so a plan does not depend on `own`, which ends with this call.
      for (const ArchiveEntryData& old : base->entries) {
        bool replaced = false;
        for (const DescribedEntry* patch : plan.patches)
          replaced = replaced || CompareEntryNames(old.name.c_str(), patch->name.c_str()) == 0;
        if (!replaced) plan.kept.push_back(old);
      }
    }
    plans->push_back(std::move(plan));
  }
  return true;
}
