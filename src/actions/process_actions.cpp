#include "actions/process_actions.h"

// The table of this update holds only its end marker.
const ProcessAction ProcessActionTable[] = {
    {PA_END, nullptr, nullptr, nullptr, nullptr, 0},
};

int RunProcessActions(const ProcessAction* table) {
  // No entry before the end marker has an action to run.
  for (const ProcessAction* entry = table;; ++entry) {
    if (entry->flags == PA_END) return 1;
  }
}
