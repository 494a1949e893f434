#include "ui/output_log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/code_page.h"
#include "platform/window.h"
#include "ui/main_window.h"

namespace {

constexpr int kLineBufferSize = 512;

// `text` holds the first `length` bytes of a longer text; drops a lead byte
// at its end whose second byte was cut off.
void EndOnWholeCharacter(char* text, int length) {
  int at = 0;
  while (at < length) {
    if (IsLeadByte(static_cast<unsigned char>(text[at]))) {
      if (at + 1 >= length) {
        text[at] = '\0';
        return;
      }
      at += 2;
    } else {
      at += 1;
    }
  }
}

}  // namespace

int OutputMessage(const char* format, ...) {
  if (OutputList == nullptr) return 0;

  char text[kLineBufferSize];
  std::va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) text[0] = '\0';
  if (length >= kLineBufferSize) EndOnWholeCharacter(text, kLineBufferSize - 1);

  int added = 0;
  char* piece = text;
  while (*piece != '\0') {
    char* end = piece;
    while (*end != '\0' && *end != '\n') ++end;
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
