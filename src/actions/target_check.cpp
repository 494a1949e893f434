#include <map>
#include <string>
#include <vector>

#include "actions/installed_base.h"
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
// as the rebuild itself will need. A rebuild made from a base also needs the
// installed archive to be that base (MatchesBase): false after its box.
bool CheckArchive(const char* name, Earlier earlier, const BaseEntry* kept, const std::vector<std::string>& replaced) {
  char path[kPathSize];
  if (!GamePath(name, path)) FatalError(kFatalOpen, kMsgOpen, name);
  if (earlier == Earlier::Written) return true;
  if (earlier == Earlier::Deleted) FatalError(kFatalOpen, kMsgOpen, path);
  const PathKind kind = QueryPath(path);
  if (kind == PathKind::None || kind == PathKind::Directory) FatalError(kFatalOpen, kMsgOpen, path);
  const OpenedArchive archive = OpenArchive(path);
  const bool matches = kept == nullptr || MatchesBase(name, path, archive.file, archive.block, kept, replaced);
  FileClose(archive.file);
  FreeArchiveHeader(archive.block);
  if (!matches) return false;
  if (!IsReplaceableFile(path)) FatalError(kFatalCreate, kMsgCreate, path);
  return true;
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

bool IsFound(const std::string& path, const TouchedFiles& touched) {
  const Earlier earlier = Find(touched, path);
  return earlier == Earlier::Written || (earlier == Earlier::Untouched && QueryPath(path.c_str()) == PathKind::File);
}

// Whether the rebuild's counting pass will find a file for one of the queued
// paths, as the earlier entries leave them.
bool FindsQueuedFile(const std::vector<std::string>& queued, const TouchedFiles& touched) {
  for (const std::string& path : queued)
    if (IsFound(path, touched)) return true;
  return false;
}

// The entry names of the queued files that the rebuild will find: each
// replaces every entry of its name.
std::vector<std::string> ReplacedNames(const std::vector<std::string>& queued, const TouchedFiles& touched) {
  std::vector<std::string> names;
  for (const std::string& path : queued) {
    if (!IsFound(path, touched)) continue;
    const std::size_t slash = path.find_last_of("\\/:");
    names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
  }
  return names;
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
  // The installed version first: an update made from a base applies to that
  // release alone, and what follows is compared with it.
  if (!CheckInstalledVersion()) return false;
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
        if (!CheckArchive(entry->name, Find(touched, GameFileKey(entry->name)),
                          KeptEntries(static_cast<std::uint32_t>(entry - table)), ReplacedNames(queued, touched)))
          return false;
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
