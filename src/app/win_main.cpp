#include "app/update_sequence.h"

// The previous instance and the command line are not used.
extern "C" int QV_WINAPI WinMain(InstanceHandle instance, InstanceHandle, char*, int showState) {
  return RunUpdateSequence(instance, showState);
}
