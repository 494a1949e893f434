/*
 * POSIX streams translate nothing, so only the terminal question needs an answer.
 */
#include <unistd.h>

#include "qxpack_terminal.h"

void SetBinaryStandardStreams() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
