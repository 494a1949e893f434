#include "platform/window.h"

#include <cstdio>

// A tool has no window: the box that the fatal exit shows goes to standard
// error as "[caption] text".
int ShowMessageBox(WindowHandle, const char* text, const char* caption, std::uint32_t) {
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  std::fflush(stderr);
  return 1;  // IDOK
}
