// Ending the process on the host: a test can have ExitProgram throw HostExit
// instead, so that it can look at what happened before the exit.
#pragma once

struct HostExit {
  int code;
};

void HostExitThrows(bool throws);
