/*
 * Flushes and closes standard output and turns a failure of either into exit status 1, unless the
 * run had failed already.
 */
#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int FinishStandardOutput(const char* program, int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  // Saved before fclose, which can change errno.
  const int reason = errno;
  const bool closed = std::fclose(stdout) == 0;
  if ((flushed && closed) || status != 0) return status;
  const int cause = reason != 0 ? reason : errno;
  if (cause != 0)
    std::fprintf(stderr, "%s: standard output: write failed: %s\n", program, std::strerror(cause));
  else
    std::fprintf(stderr, "%s: standard output: write failed\n", program);
  return 1;
}
