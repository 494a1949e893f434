/*
 * Standard stream helpers for POSIX, where text and binary streams do not differ, so setting
 * binary mode needs no work.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

void SetBinaryStandardStreams() {}

bool StandardStreamIsTerminal(StandardStream stream) {
  const int descriptor = stream == StandardStream::Input    ? STDIN_FILENO
                         : stream == StandardStream::Output ? STDOUT_FILENO
                                                            : STDERR_FILENO;
  return isatty(descriptor) == 1;
}
