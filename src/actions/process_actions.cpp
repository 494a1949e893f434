/*
 * Plans a process action table, checks the whole plan, then walks it in order, one action an
 * entry. The walk relies on the plan's choices and does not read the flags again. A failure part
 * way returns 0 and leaves what earlier entries did.
 */
#include "actions/process_actions.h"

#include "actions/table_plan.h"
#include "archive/rebuild.h"
#include "extraction/extraction.h"
#include "ui/message_box.h"
#include "ui/output_log.h"

namespace {

// Writes the entry's resource; false when the run stops here (0 from
// RunProcessActions), after a box.
bool Extract(const PlannedEntry& step) {
  const int written = ExtractResource(step.entry->name, step.entry->number, step.decodes);
  // A negative result also stops the run, but gets no box here.
  if (written == 0) ShowNoResource();
  return written > 0;
}

}  // namespace

int RunProcessActions(const ProcessAction* table) {
  const TablePlan plan = PlanTable(table);
  if (!CheckTableTargets(plan)) return 0;
  for (const PlannedEntry& step : plan) {
    const ProcessAction* entry = step.entry;
    switch (step.action) {
      case EntryAction::End: return 1;
      case EntryAction::Skipped:
      case EntryAction::Nothing: break;
      case EntryAction::Delete:
        DeleteGameFile(entry->name);
        OutputMessage("Deleting %s\n", entry->name);
        break;
      case EntryAction::Extract:
        if (!Extract(step)) return 0;
        break;
      case EntryAction::View: ViewGameFile(entry->name); break;
      case EntryAction::QueuePatch:
        if (!Extract(step)) return 0;
        // Queued only once written, since the rebuild reads the file from its path.
        QueuePatchFile(entry->name);
        break;
      case EntryAction::Rebuild:
        OutputMessage("Rebuilding: %s\n", entry->name);
        // Only a rebuild whose archive the check has seen opens it.
        if (step.merges) {
          // RebuildArchive takes no argument, so its target must be set first.
          SetRebuildTarget(entry->name);
          RebuildArchive();
        }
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
        // The same result as the end marker; earlier entries stay done.
        return 1;
    }
  }
  return 1;
}
