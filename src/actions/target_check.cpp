#include <string>
#include <vector>

#include "actions/installed_base.h"
#include "actions/table_plan.h"
#include "archive/qxf_format.h"
#include "archive/rebuild.h"
#include "base/fatal_error.h"
#include "base/file_swap.h"
#include "base/paths.h"
#include "extraction/extraction.h"
#include "extraction/game_file.h"
#include "platform/files.h"
#include "ui/message_box.h"

namespace {

// The size of a file that the table writes, by its path.
struct WrittenSize {
  std::string path;
  std::uint32_t size;
};
using WrittenSizes = std::vector<WrittenSize>;

// The size that the last entry to write `path` gives it; 0 when none does.
// Paths compare as the file system does.
std::uint32_t FindWrittenSize(const WrittenSizes& sizes, const std::string& path) {
  for (auto at = sizes.rbegin(); at != sizes.rend(); ++at)
    if (CompareEntryNames(at->path.c_str(), path.c_str()) == 0) return at->size;
  return 0;
}

// Whether the rebuild of `step` keeps its data within the format's offsets,
// walked as the rebuild writes: the new header block, the patch files (the
// one queued last first; a second file of one name is passed over), then
// the old entries that no patch file replaces. An old entry that ends beyond
// the archive's file ends the rebuild with its read error before then.
bool RebuildFits(const PlannedEntry& step, const WrittenSizes& sizes, const QxfHeaderBlock* block,
                 std::uint64_t length) {
  const QxfHeader header = GetHeader(block);
  const std::uint32_t count = header.entryCount < block->nameSlots ? header.entryCount : block->nameSlots;
  std::uint64_t nameBytes = CountNameBytes(block);
  for (const std::string& name : step.replaced) nameBytes += name.size() + 1;
  std::uint64_t offset = kQxfHeaderBytes + std::uint64_t{kQxfSlotBytes} * (count + step.patches.size()) + nameBytes;
  std::vector<const std::string*> taken;
  for (std::size_t i = step.patches.size(); i-- > 0;) {
    bool again = false;
    for (const std::string* name : taken)
      again = again || CompareEntryNames(name->c_str(), step.replaced[i].c_str()) == 0;
    if (again) continue;
    taken.push_back(&step.replaced[i]);
    offset += FindWrittenSize(sizes, step.patches[i]);
  }
  if (offset > kLargestArchiveOffset) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    bool replaced = false;
    for (const std::string* name : taken) replaced = replaced || CompareEntryNames(name->c_str(), block->names[i]) == 0;
    if (replaced) continue;
    const QxfEntry entry = GetEntry(block, i);
    if (std::uint64_t{entry.dataOffset} + entry.size > length) return true;
    offset += entry.size;
    if (offset > kLargestArchiveOffset) return false;
  }
  return true;
}

// The archive of a rebuild that will merge files: it must be there (or be
// written by an earlier entry), pass the rebuild's own validation (its header
// and entry table, with the rebuild's codes and texts), and be replaceable,
// as the rebuild itself will need, and hold what the rebuild writes within
// the format's offsets (else the rebuild's write error, now). A rebuild made
// from a base also needs the installed archive to be that base (MatchesBase):
// false after its box.
bool CheckArchive(const PlannedEntry& step, const WrittenSizes& sizes) {
  const char* name = step.entry->name;
  char path[kPathSize];
  if (!GamePath(name, path)) FatalError(kFatalOpen, kMsgOpen, name);
  if (step.archive == Earlier::Written) return true;
  if (step.archive == Earlier::Deleted) FatalError(kFatalOpen, kMsgOpen, path);
  const PathKind kind = QueryPath(path);
  if (kind == PathKind::None || kind == PathKind::Directory) FatalError(kFatalOpen, kMsgOpen, path);
  const OpenedArchive archive = OpenArchive(path);
  const HeaderBlockOwner block(archive.block);
  const BaseEntry* kept = KeptEntries(step.index);
  const bool matches = kept == nullptr || MatchesBase(name, path, archive.file, block.get(), kept, step.replaced);
  std::uint64_t length = 0;
  const bool measured = FileLength(archive.file, &length);
  FileClose(archive.file);
  if (!matches) return false;
  if (!IsReplaceableFile(path)) FatalError(kFatalCreate, kMsgCreate, path);
  if (!measured) FatalError(kFatalRead, kMsgRead, path);
  if (!RebuildFits(step, sizes, block.get(), length)) StopRebuildPastOffsets(path);
  return true;
}

}  // namespace

void ShowNoResource() { ShowErrorBox("Can't alloc Resource!\n"); }

bool CheckTableTargets(const TablePlan& plan) {
  // The installed version first: an update made from a base applies to that
  // release alone, and what follows is compared with it.
  if (!CheckInstalledVersion()) return false;
  WrittenSizes sizes;
  for (const PlannedEntry& step : plan) {
    const ProcessAction& entry = *step.entry;
    if (step.writes) {
      // The resource first, as the extraction loads it before its target.
      std::uint32_t size = 0;
      const int proved = ProveResource(entry.name, entry.number, step.decodes, &size);
      if (proved == 0) ShowNoResource();
      if (proved <= 0) return false;
      if (!CanReplaceGameFile(entry.name)) StopCannotCreate();
      char path[kPathSize];
      if (GamePath(entry.name, path)) sizes.push_back(WrittenSize{path, size});
    }
    if (step.merges && !CheckArchive(step, sizes)) return false;
    if (step.action == EntryAction::SetRegistry && !CanSetRegistryValue(entry)) {
      ShowRegistryFailure(entry);
      return false;
    }
  }
  return true;
}
