/*
 * Binary mode keeps the C runtime from changing line ends or stopping at Ctrl-Z inside a payload.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "qxpack_terminal.h"

void SetBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
