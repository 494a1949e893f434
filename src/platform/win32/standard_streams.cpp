/*
 * Puts standard input and output in binary mode, so that line ends and Ctrl+Z pass unchanged, and
 * tells whether a stream is a console.
 */
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void SetBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool StandardStreamIsTerminal(StandardStream stream) {
  std::FILE* const file = stream == StandardStream::Input    ? stdin
                          : stream == StandardStream::Output ? stdout
                                                             : stderr;
  // True for any character device, NUL included.
  return _isatty(_fileno(file)) != 0;
}
