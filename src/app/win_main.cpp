#include "actions/process_actions.h"
#include "app/update_sequence.h"

// The previous instance and the command line are not used. The table is the
// one this program carries: the shipped update's, or a test build's.
extern "C" int QV_WINAPI WinMain(InstanceHandle instance, InstanceHandle, char*, int showState) {
  return RunUpdateSequence(instance, showState, ProcessActionTable);
}
