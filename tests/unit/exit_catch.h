// The one way the unit tests stop the process's exit to look at what it
// left: while HostExitThrows(true) is set, the host's ExitProgram throws
// HostExit, and these catch it. A test of the exit itself runs it in a child
// process instead (EXPECT_EXIT), where the process really ends.
#pragma once

#include <functional>

#include "platform_fake/host_process.h"

constexpr int kNoExit = -1;

// Runs `body`; the code that it ended the process with, or kNoExit when it
// returned.
inline int ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const HostExit& exit) {
    return exit.code;
  }
  return kNoExit;
}

// `body`'s result, or 100 + the exit code when it ended the process.
inline int ResultOrExit(const std::function<int()>& body) {
  int result = 0;
  const int code = ExitCodeOf([&] { result = body(); });
  return code == kNoExit ? result : 100 + code;
}
