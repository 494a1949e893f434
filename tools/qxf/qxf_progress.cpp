/*
 * Ties the archive code's copy callback to a progress bar: StartCopyBar installs a hook that
 * points back at the CopyBar, so that object must stay in place until EndCopyBar removes the hook.
 */
#include "qxf_progress.h"

namespace {

void Advance(void* context, std::uint32_t bytes) {
  CopyBar* bar = static_cast<CopyBar*>(context);
  bar->done += bytes;
  DrawProgress(&bar->bar, bar->done, bar->total);
}

}  // namespace

void StartCopyBar(CopyBar* bar, const char* label, std::uint64_t total) {
  *bar = CopyBar{ProgressBar{label, -1}, 0, total, CopyProgress{&Advance, bar}};
  if (WantProgress(total)) SetCopyProgress(&bar->hook);
}

void EndCopyBar(CopyBar* bar) {
  SetCopyProgress(nullptr);
  if (bar->bar.shown >= 0) DrawProgress(&bar->bar, bar->total, bar->total);
  EndProgress(bar->bar);
}
