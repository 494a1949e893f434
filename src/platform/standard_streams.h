// What the command-line tools need of the standard streams. The installer
// never calls these, so they carry no call seam.
#pragma once

// Puts standard input and output in binary mode (no newline translation).
void SetBinaryStandardStreams();

enum class StandardStream { Input, Output, Error };
bool StandardStreamIsTerminal(StandardStream stream);
