// What qxpack needs from the console that differs between systems.
#pragma once

// Puts standard input and output in binary mode (no newline translation).
void SetBinaryStandardStreams();

// True when standard error is a terminal, where a progress bar may be drawn.
bool StandardErrorIsTerminal();
