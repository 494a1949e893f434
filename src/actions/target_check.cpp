#include <set>
#include <string>

#include "actions/fatal_error.h"
#include "actions/process_actions.h"
#include "app/game.h"
#include "app/paths.h"
#include "archive/qxf_format.h"
#include "payload/extraction.h"
#include "payload/game_file.h"
#include "platform/files.h"

namespace {

// The archive of a rebuild that will merge files: it must be there (or be
// written by an earlier entry), open for reading, and be replaceable, as the
// rebuild itself will need.
void CheckArchive(const char* name, bool writtenEarlier) {
  char path[kPathSize];
  if (!GamePath(name, path)) FatalError(kFatalOpen, kMsgOpen, name);
  if (writtenEarlier) return;
  const PathKind kind = QueryPath(path);
  if (kind == PathKind::None || kind == PathKind::Directory) FatalError(kFatalOpen, kMsgOpen, path);
  PlatformFile* file = FileOpen(path, FileMode::Read);
  if (file == nullptr) FatalError(kFatalOpen, kMsgOpen, path);
  FileClose(file);
  if (!IsReplaceableFile(path)) FatalError(kFatalCreate, kMsgCreate, path);
}

// The game files that earlier entries write, by their paths, which compare
// as the file system does: letters A to Z without regard to case.
struct ByFileName {
  bool operator()(const std::string& a, const std::string& b) const {
    return CompareEntryNames(a.c_str(), b.c_str()) < 0;
  }
};
using WrittenFiles = std::set<std::string, ByFileName>;

std::string GameFileKey(const char* name) {
  char path[kPathSize];
  return GamePath(name, path) ? std::string(path) : std::string();
}

}  // namespace

void CheckTableTargets(const ProcessAction* table) {
  WrittenFiles written;
  bool queued = false;  // a queue entry since the last rebuild
  for (const ProcessAction* entry = table;; ++entry) {
    switch (SelectEntryAction(*entry)) {
      case EntryAction::End:
      case EntryAction::Invalid: return;
      case EntryAction::Extract:
        if (!CanReplaceGameFile(entry->name)) StopCannotCreate();
        written.insert(GameFileKey(entry->name));
        break;
      case EntryAction::QueuePatch:
        if (!CanReplaceGameFile(entry->name)) StopCannotCreate();
        written.insert(GameFileKey(entry->name));
        queued = true;
        break;
      case EntryAction::Rebuild:
        if (queued) CheckArchive(entry->name, written.count(GameFileKey(entry->name)) != 0);
        queued = false;
        break;
      case EntryAction::Skipped:
      case EntryAction::Nothing:
      case EntryAction::Delete:
      case EntryAction::View:
      case EntryAction::SetRegistry: break;
    }
  }
}
