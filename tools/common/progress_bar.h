// The progress bar both tools draw on standard error, only when it is a
// terminal and the work is large enough to take a while.
#pragma once

#include <cstdint>

struct ProgressBar {
  const char* label;
  int shown;  // the percentage on screen, -1 before the first
};

// True when a bar helps: `total` bytes of at least 8 MiB and standard error a
// terminal.
bool WantProgress(std::uint64_t total);

// Redraws `bar` (a ProgressBar) when the percentage changed.
void DrawProgress(void* bar, std::uint64_t done, std::uint64_t total);

// Ends the bar's line, once one was drawn.
void EndProgress(const ProgressBar& bar);
