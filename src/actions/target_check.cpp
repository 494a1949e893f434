#include <string>
#include <vector>

#include "actions/installed_base.h"
#include "actions/table_plan.h"
#include "archive/qxf_format.h"
#include "base/fatal_error.h"
#include "base/file_swap.h"
#include "base/paths.h"
#include "extraction/extraction.h"
#include "extraction/game_file.h"
#include "platform/files.h"
#include "ui/message_box.h"

namespace {

// The archive of a rebuild that will merge files: it must be there (or be
// written by an earlier entry), pass the rebuild's own validation (its header
// and entry table, with the rebuild's codes and texts), and be replaceable,
// as the rebuild itself will need. A rebuild made from a base also needs the
// installed archive to be that base (MatchesBase): false after its box.
bool CheckArchive(const PlannedEntry& step) {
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
  FileClose(archive.file);
  if (!matches) return false;
  if (!IsReplaceableFile(path)) FatalError(kFatalCreate, kMsgCreate, path);
  return true;
}

}  // namespace

void ShowNoResource() { ShowErrorBox("Can't alloc Resource!\n"); }

bool CheckTableTargets(const TablePlan& plan) {
  // The installed version first: an update made from a base applies to that
  // release alone, and what follows is compared with it.
  if (!CheckInstalledVersion()) return false;
  for (const PlannedEntry& step : plan) {
    const ProcessAction& entry = *step.entry;
    if (step.writes) {
      // The resource first, as the extraction loads it before its target.
      const int proved = ProveResource(entry.name, entry.number, step.decodes);
      if (proved == 0) ShowNoResource();
      if (proved <= 0) return false;
      if (!CanReplaceGameFile(entry.name)) StopCannotCreate();
    }
    if (step.merges && !CheckArchive(step)) return false;
    if (step.action == EntryAction::SetRegistry && !CanSetRegistryValue(entry)) {
      ShowRegistryFailure(entry);
      return false;
    }
  }
  return true;
}
