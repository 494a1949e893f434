#include <map>
#include <string>
#include <vector>

#include "actions/process_actions.h"
#include "archive/qxf_format.h"
#include "base/fatal_error.h"
#include "base/file_swap.h"
#include "base/paths.h"
#include "extraction/extraction.h"
#include "extraction/game_file.h"
#include "platform/files.h"

namespace {

// What the earlier entries of the walk leave at a path.
enum class Earlier { Untouched, Written, Deleted };

// The archive of a rebuild that will merge files: it must be there (or be
// written by an earlier entry), pass the rebuild's own validation (its header
// and entry table, with the rebuild's codes and texts), and be replaceable,
// as the rebuild itself will need.
void CheckArchive(const char* name, Earlier earlier) {
  char path[kPathSize];
  if (!GamePath(name, path)) FatalError(kFatalOpen, kMsgOpen, name);
  if (earlier == Earlier::Written) return;
  if (earlier == Earlier::Deleted) FatalError(kFatalOpen, kMsgOpen, path);
  const PathKind kind = QueryPath(path);
  if (kind == PathKind::None || kind == PathKind::Directory) FatalError(kFatalOpen, kMsgOpen, path);
  const OpenedArchive archive = OpenArchive(path);
  FileClose(archive.file);
  FreeArchiveHeader(archive.block);
  if (!IsReplaceableFile(path)) FatalError(kFatalCreate, kMsgCreate, path);
}

// The game files that earlier entries write or delete, by their paths, which
// compare as the file system does: letters A to Z without regard to case.
struct ByFileName {
  bool operator()(const std::string& a, const std::string& b) const {
    return CompareEntryNames(a.c_str(), b.c_str()) < 0;
  }
};
using TouchedFiles = std::map<std::string, Earlier, ByFileName>;

Earlier Find(const TouchedFiles& touched, const std::string& key) {
  const auto found = touched.find(key);
  return found == touched.end() ? Earlier::Untouched : found->second;
}

std::string GameFileKey(const char* name) {
  char path[kPathSize];
  return GamePath(name, path) ? std::string(path) : std::string();
}

// Whether the rebuild's counting pass will find a file for one of the queued
// paths, as the earlier entries leave them.
bool FindsQueuedFile(const std::vector<std::string>& queued, const TouchedFiles& touched) {
  for (const std::string& path : queued) {
    const Earlier earlier = Find(touched, path);
    if (earlier == Earlier::Written) return true;
    if (earlier == Earlier::Untouched && QueryPath(path.c_str()) == PathKind::File) return true;
  }
  return false;
}

}  // namespace

void RestoreSteppedAsideFiles(const ProcessAction* table) {
  for (const ProcessAction* entry = table;; ++entry) {
    char path[kPathSize];
    switch (SelectEntryAction(*entry)) {
      case EntryAction::End:
      case EntryAction::Invalid: return;
      case EntryAction::Extract:
      case EntryAction::QueuePatch:
      case EntryAction::Rebuild:
        if (GamePath(entry->name, path)) RestoreOldFile(path);
        break;
      case EntryAction::Skipped:
      case EntryAction::Nothing:
      case EntryAction::Delete:
      case EntryAction::View:
      case EntryAction::SetRegistry: break;
    }
  }
}

bool CheckTableTargets(const ProcessAction* table) {
  TouchedFiles touched;
  // FileProcessList as the walk leaves it: a rebuild empties it only when it
  // finds a file to merge, and keeps it for the next one otherwise.
  std::vector<std::string> queued;
  for (const ProcessAction* entry = table;; ++entry) {
    const EntryAction action = SelectEntryAction(*entry);
    switch (action) {
      case EntryAction::End:
      case EntryAction::Invalid: return true;
      case EntryAction::Extract:
      case EntryAction::QueuePatch: {
        // The resource first, as the extraction loads it before its target.
        const int proved = ProveResource(entry->name, entry->number, DecodesResource(*entry, action));
        if (proved == 0) ShowNoResource();
        if (proved <= 0) return false;
        if (!CanReplaceGameFile(entry->name)) StopCannotCreate();
        const std::string key = GameFileKey(entry->name);
        touched[key] = Earlier::Written;
        if (action == EntryAction::QueuePatch) queued.push_back(key);
        break;
      }
      case EntryAction::Delete: {
        const std::string key = GameFileKey(entry->name);
        touched[key] = Earlier::Deleted;
        break;
      }
      case EntryAction::Rebuild:
        if (!FindsQueuedFile(queued, touched)) break;
        CheckArchive(entry->name, Find(touched, GameFileKey(entry->name)));
        queued.clear();
        break;
      case EntryAction::SetRegistry:
        if (!CanSetRegistryValue(*entry)) {
          ShowRegistryFailure(*entry);
          return false;
        }
        break;
      case EntryAction::Skipped:
      case EntryAction::Nothing:
      case EntryAction::View: break;
    }
  }
}
