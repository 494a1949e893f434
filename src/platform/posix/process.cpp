#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

// The tools end through here; they start no program and ask for no system
// folder, so this platform has neither.
void ExitProgram(int code) {
  std::fflush(nullptr);
  std::exit(code);
}
