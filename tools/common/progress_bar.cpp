/*
 * Turns byte counts into a percentage and redraws one line on standard error when that percentage
 * moves. DrawProgress keeps the last one in the bar's `shown` field, which EndProgress reads to
 * decide whether a line needs ending.
 */
#include "progress_bar.h"

#include <cstdio>

#include "platform/standard_streams.h"

namespace {

// Inputs smaller than this finish too fast for a progress bar to help.
constexpr std::uint64_t kProgressThreshold = 8u << 20;
constexpr int kProgressWidth = 40;

}  // namespace

bool WantProgress(std::uint64_t total) {
  return total >= kProgressThreshold && StandardStreamIsTerminal(StandardStream::Error);
}

void DrawProgress(void* context, std::uint64_t done, std::uint64_t total) {
  ProgressBar* bar = static_cast<ProgressBar*>(context);
  const std::uint64_t capped = done < total ? done : total;
  // Division rounds down: 30 of 80 bytes give 37, which fills 14 of the 40 cells. A total of zero
  // counts as finished.
  const int percent = total == 0 ? 100 : static_cast<int>(capped * 100 / total);
  if (percent == bar->shown) return;
  bar->shown = percent;
  char cells[kProgressWidth + 1];
  const int filled = percent * kProgressWidth / 100;
  for (int i = 0; i < kProgressWidth; ++i) cells[i] = i < filled ? '#' : '.';
  cells[kProgressWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%%", bar->label, cells, percent);
  std::fflush(stderr);
}

void EndProgress(const ProgressBar& bar) {
  if (bar.shown >= 0) std::fprintf(stderr, "\n");
}
