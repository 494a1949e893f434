// Processes on the host: a test can have ExitProgram throw HostExit instead,
// so that it can look at what happened before the exit, and chooses the
// system directory (a Windows path, "C:\Windows\System32" until set). A
// program is started with posix_spawn, recorded as "spawn PROGRAM ARG...".
#pragma once

#include <string>

struct HostExit {
  int code;
};

void HostExitThrows(bool throws);
void HostSetSystemDirectory(const std::string& directory);
