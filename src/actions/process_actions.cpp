#include "actions/process_actions.h"

// The table of this update holds only its end marker.
const ProcessAction ProcessActionTable[] = {
    {PA_END, nullptr, nullptr, nullptr, nullptr, 0},
};

int RunProcessActions(const ProcessAction* table) {
  // This build dispatches no action: entries before the end marker are passed over.
  for (const ProcessAction* entry = table;; ++entry) {
    if (entry->flags == PA_END) return 1;
  }
}
