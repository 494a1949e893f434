// A progress bar over the bytes that the archive code copies (CopyBytes),
// drawn on standard error for large work when it is a terminal.
#pragma once

#include <cstdint>

#include "archive/rebuild.h"
#include "progress_bar.h"

struct CopyBar {
  ProgressBar bar;
  std::uint64_t done;
  std::uint64_t total;
  CopyProgress hook;
};

void StartCopyBar(CopyBar* bar, const char* label, std::uint64_t total);
// Shows the work complete and ends the line, once a bar was drawn.
void EndCopyBar(CopyBar* bar);
