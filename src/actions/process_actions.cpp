#include "actions/process_actions.h"

#include "actions/update_version.h"
#include "archive/rebuild.h"
#include "extraction/extraction.h"
#include "ui/message_box.h"
#include "ui/output_log.h"

namespace {

constexpr std::uint32_t kGroup1 = 0x00F;
constexpr std::uint32_t kGroup2 = 0x0F0;
constexpr std::uint32_t kGroup3 = 0xF00;

// Writes the entry's resource; false when the run stops here (0 from
// RunProcessActions), after a box.
bool Extract(const ProcessAction& entry, EntryAction action) {
  const int written = ExtractResource(entry.name, entry.number, DecodesResource(entry, action));
  if (written == 0) ShowNoResource();
  return written > 0;
}

}  // namespace

bool DecodesResource(const ProcessAction& entry, EntryAction action) {
  return (action == EntryAction::Extract || action == EntryAction::QueuePatch) && (entry.flags & PA_DECOMPRESS) != 0;
}

void ShowNoResource() { ShowErrorBox("Can't alloc Resource!\n"); }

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

int RunProcessActions(const ProcessAction* table) {
  RestoreSteppedAsideFiles(table);
  if (!CheckTableTargets(table)) return 0;
  for (const ProcessAction* entry = table;; ++entry) {
    switch (SelectEntryAction(*entry)) {
      case EntryAction::End: return 1;
      case EntryAction::Skipped:
      case EntryAction::Nothing: break;
      case EntryAction::Delete:
        DeleteGameFile(entry->name);
        OutputMessage("Deleting %s\n", entry->name);
        break;
      case EntryAction::Extract:
        if (!Extract(*entry, EntryAction::Extract)) return 0;
        break;
      case EntryAction::View: ViewGameFile(entry->name); break;
      case EntryAction::QueuePatch:
        if (!Extract(*entry, EntryAction::QueuePatch)) return 0;
        QueuePatchFile(entry->name);
        break;
      case EntryAction::Rebuild:
        OutputMessage("Rebuilding: %s\n", entry->name);
        SetRebuildTarget(entry->name);
        RebuildArchive();
        OutputMessage("Rebuilding compleate.\n");
        break;
      case EntryAction::SetRegistry:
        if (!SetRegistryValue(*entry)) {
          ShowRegistryFailure(*entry);
          return 0;
        }
        break;
      case EntryAction::Invalid:
        ShowErrorBox("Invalid Process Action!");
        return 1;
    }
  }
}
