// StartProgramAndWait under Wine: a program that starts and exits with -1
// (or 0) was started; only a program that cannot be started is a failure.
// Usage: spawn_wine_test DRIVE, where DRIVE ("R:") is an empty drive; run
// with "--exit CODE" it is the program started and exits with CODE.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--exit") == 0) return std::atoi(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: spawn_wine_test DRIVE\n");
    return 2;
  }
  char self[MAX_PATH];
  if (GetModuleFileNameA(nullptr, self, sizeof self) == 0) return 2;
  const std::string missing = std::string(argv[1]) + "\\missing.exe";
  const struct {
    const char* program;
    const char* code;
    bool started;
  } cases[] = {{self, "-1", true}, {self, "0", true}, {self, "1", true}, {missing.c_str(), "0", false}};
  int failures = 0;
  for (const auto& c : cases) {
    const char* const arguments[] = {"spawn_wine_test", "--exit", c.code, nullptr};
    const bool started = StartProgramAndWait(c.program, arguments);
    if (started != c.started) {
      std::printf("FAIL %s exiting with %s: %s\n", c.program, c.code, started ? "started" : "not started");
      ++failures;
    }
  }
  std::printf("%s\n", failures == 0 ? "spawn cases passed" : "spawn cases failed");
  return failures == 0 ? 0 : 1;
}
