/*
 * Stands in for process exit, the system directory and program start. Each call is recorded before
 * it acts, and the settings a test makes live in one State that the platform reset restores to its
 * defaults.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform_fake/call_log.h"
#include "platform_fake/host_paths.h"
#include "platform_fake/host_process.h"

extern char** environ;

namespace {

struct State {
  bool throws = false;
  std::string systemDirectory = "C:\\Windows\\System32";
};

State& Host() {
  static State state;
  return state;
}

void Reset() { Host() = State{}; }

const bool registered = (HostOnReset(&Reset), true);

}  // namespace

void HostExitThrows(bool throws) { Host().throws = throws; }

void HostSetSystemDirectory(const std::string& directory) { Host().systemDirectory = directory; }

void ExitProgram(int code) {
  HostRecordCall("exit " + std::to_string(code));
  // The throw comes before the flush and the exit, so the test process lives on and can catch the
  // code.
  if (Host().throws) throw HostExit{code};
  std::fflush(nullptr);
  std::exit(code);
}

bool GetSystemFolder(char* buffer, std::size_t size) {
  if (HostRecordCall("GetSystemDirectoryA")) return false;
  const std::string& directory = Host().systemDirectory;
  // The terminator needs room too: the default directory has 19 characters, so a buffer of 19
  // fails and one of 20 succeeds.
  if (directory.size() >= size) return false;
  std::memcpy(buffer, directory.c_str(), directory.size() + 1);
  return true;
}

bool StartProgramAndWait(const char* program, const char* const* arguments) {
  std::string line = std::string("spawn ") + program;
  std::vector<char*> argv;
  for (const char* const* argument = arguments; *argument != nullptr; ++argument) {
    // The first argument is passed on as argv[0] but left out of the log line, which already names
    // the program.
    if (argument != arguments) line += std::string(" ") + *argument;
    argv.push_back(const_cast<char*>(*argument));
  }
  argv.push_back(nullptr);
  if (HostRecordCall(line)) return false;
  pid_t child = 0;
  if (posix_spawn(&child, HostPath(program).c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status = 0;
  // A signal can interrupt the wait, which is then repeated. The child's exit status is not passed
  // on: true means that it was started.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}
