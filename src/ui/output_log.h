// The progress log: printf-style text split at "\n" into lines of OutputList.
#pragma once

// Formats at most 511 characters (a longer text is cut, never inside a
// double-byte pair), adds each non-empty piece between newlines as the new
// last line and scrolls to it, then repaints MainWindow. Returns the number of
// pieces, refused adds included; 0 without OutputList, with nothing formatted.
int OutputMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
