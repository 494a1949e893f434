/*
 * Formats a message into a stack buffer, cuts it in place at its newlines and appends the pieces
 * to the list box, repainting once at the end.
 */
#include "ui/output_log.h"

#include <cstdarg>
#include <cstdio>

#include "base/ansi_text.h"
#include "platform/window.h"
#include "ui/main_window.h"

constexpr int kLineBufferSize = 512;

int OutputMessage(const char* format, ...) {
  if (OutputList == nullptr) return 0;

  char text[kLineBufferSize];
  std::va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) text[0] = '\0';
  // The length is that of the whole text: for 600 characters, 511 are stored and the cut falls at
  // or before index 511.
  if (length >= kLineBufferSize) text[WholeCharacterPrefix(text, kLineBufferSize - 1)] = '\0';

  int added = 0;
  char* piece = text;
  while (*piece != '\0') {
    char* end = piece;
    while (*end != '\0' && *end != '\n') ++end;
    // Noted before the newline is overwritten; afterwards each piece would look like the last.
    const bool last = *end == '\0';
    *end = '\0';
    if (end != piece) {
      added += 1;
      ListSetTopIndex(OutputList, ListAddString(OutputList, piece));
    }
    if (last) break;
    piece = end + 1;
  }

  UpdatePlatformWindow(MainWindow);
  return added;
}
