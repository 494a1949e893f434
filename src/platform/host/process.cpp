/*
 * Logs the exit code, then either throws HostExit for a test to catch or flushes all output
 * streams and ends the process.
 */
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/call_log.h"
#include "platform/host/host_process.h"

namespace {

bool& Throws() {
  static bool throws = false;
  return throws;
}

}  // namespace

void HostExitThrows(bool throws) { Throws() = throws; }

void ExitProgram(int code) {
  HostRecordCall("exit " + std::to_string(code));
  if (Throws()) throw HostExit{code};
  std::fflush(nullptr);
  std::exit(code);
}
