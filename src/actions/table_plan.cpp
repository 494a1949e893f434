#include "actions/table_plan.h"

#include <map>

#include "actions/update_version.h"
#include "archive/qxf_format.h"
#include "base/file_swap.h"
#include "base/paths.h"
#include "platform/files.h"

namespace {

constexpr std::uint32_t kGroup1 = 0x00F;
constexpr std::uint32_t kGroup2 = 0x0F0;
constexpr std::uint32_t kGroup3 = 0xF00;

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

// Whether the rebuild's counting pass will find a file at a queued path, as
// the earlier entries leave it.
bool IsFound(const std::string& path, const TouchedFiles& touched) {
  const Earlier earlier = Find(touched, path);
  return earlier == Earlier::Written || (earlier == Earlier::Untouched && QueryPath(path.c_str()) == PathKind::File);
}

// The queued files that the rebuild will find: their entry names and paths.
void FindPatches(const std::vector<std::string>& queued, const TouchedFiles& touched, PlannedEntry* step) {
  for (const std::string& path : queued) {
    if (!IsFound(path, touched)) continue;
    const std::size_t slash = path.find_last_of("\\/:");
    step->replaced.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
    step->patches.push_back(path);
  }
}

}  // namespace

EntryAction SelectEntryAction(const ProcessAction& entry) {
  const std::uint32_t flags = entry.flags;
  if (flags == PA_END) return EntryAction::End;
  if (!IsNewerVersion(entry.version, InstalledVersion)) return EntryAction::Skipped;
  if ((flags & kGroup1) != 0) {
    if ((flags & PA_DELETE) != 0) return EntryAction::Delete;
    if ((flags & PA_EXTRACT) != 0) return EntryAction::Extract;
    if ((flags & PA_VIEW) != 0) return EntryAction::View;
    // PA_DECOMPRESS alone in its group modifies a queued patch file.
    if ((flags & PA_QUEUE_PATCH) != 0) return EntryAction::QueuePatch;
    return EntryAction::Nothing;
  }
  if ((flags & kGroup2) != 0) {
    if ((flags & PA_QUEUE_PATCH) != 0) return EntryAction::QueuePatch;
    if ((flags & PA_REBUILD) != 0) return EntryAction::Rebuild;
    return EntryAction::Nothing;
  }
  if ((flags & kGroup3) != 0) return (flags & PA_SET_REGISTRY) != 0 ? EntryAction::SetRegistry : EntryAction::Nothing;
  return EntryAction::Invalid;
}

bool IsNewerVersion(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x != '\0' && *x == *y) {
    ++x;
    ++y;
  }
  return *x > *y;
}

bool DecodesResource(const ProcessAction& entry, EntryAction action) {
  return (action == EntryAction::Extract || action == EntryAction::QueuePatch) && (entry.flags & PA_DECOMPRESS) != 0;
}

TablePlan PlanTable(const ProcessAction* table) {
  TablePlan plan;
  for (const ProcessAction* entry = table;; ++entry) {
    const EntryAction action = SelectEntryAction(*entry);
    const bool writes = action == EntryAction::Extract || action == EntryAction::QueuePatch;
    plan.push_back(
        PlannedEntry{entry, action, writes, DecodesResource(*entry, action), false, Earlier::Untouched, {}, {},
                     static_cast<std::uint32_t>(entry - table)});
    if (action == EntryAction::End || action == EntryAction::Invalid) break;
  }

  char path[kPathSize];
  for (const PlannedEntry& step : plan)
    if (step.writes || step.action == EntryAction::Rebuild)
      if (GamePath(step.entry->name, path)) RestoreOldFile(path);

  TouchedFiles touched;
  // FileProcessList as the run leaves it: a rebuild empties it only when it
  // finds a file to merge, and keeps it for the next one otherwise.
  std::vector<std::string> queued;
  for (PlannedEntry& step : plan) {
    switch (step.action) {
      case EntryAction::Extract:
      case EntryAction::QueuePatch: {
        const std::string key = GameFileKey(step.entry->name);
        touched[key] = Earlier::Written;
        if (step.action == EntryAction::QueuePatch) queued.push_back(key);
        break;
      }
      case EntryAction::Delete: touched[GameFileKey(step.entry->name)] = Earlier::Deleted; break;
      case EntryAction::Rebuild:
        FindPatches(queued, touched, &step);
        step.merges = !step.replaced.empty();
        if (!step.merges) break;
        step.archive = Find(touched, GameFileKey(step.entry->name));
        queued.clear();
        break;
      case EntryAction::End:
      case EntryAction::Invalid:
      case EntryAction::Skipped:
      case EntryAction::Nothing:
      case EntryAction::View:
      case EntryAction::SetRegistry: break;
    }
  }
  return plan;
}
