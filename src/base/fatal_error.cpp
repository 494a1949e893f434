/*
 * Ends the process on a failure: formats the message, closes the files, deletes unfinished
 * temporary ones, tells the user and exits. FatalError and FormatFatalMessage share FormatInto,
 * which copies plain text through Append and hands each conversion to AppendConversion.
 * TempFileList and the two console variables are state for the whole process, so a path must be
 * registered, and the console chosen, before the failure they are meant for.
 */
#include "base/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/ansi_text.h"
#include "base/program_wide_state.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window.h"

// Callers must pass arguments that match these formats in order and type: a pointer and then a
// string here, an int for the next one.
const char kMsgPoolFull[] = "No more space in string resource 0x%p! Falied on '%s'!\n";
const char kMsgPoolAlloc[] = "Can't alloc string resource of %d bytes!\n";
const char kMsgListAlloc[] = "Can't calloc FileProcessList header!\n";
const char kMsgHeaderAlloc[] = "Can't malloc file header!\n";
const char kMsgCreate[] = "Can't create %s!\n";
const char kMsgWrite[] = "Write Error with %s!\n";
const char kMsgOpen[] = "Can't open %s!\n";
const char kMsgRead[] = "Read Error with %s!\n";
const char kMsgInvalid[] = "%s is not a valid QXF file!\n";

TempFileRecord TempFileList;

namespace {

bool ToConsole = false;
const char* ConsoleProgram = nullptr;

// Appends to a buffer of kFatalMessageSize bytes; what does not fit is
// dropped. `full` is set once anything was dropped.
struct MessageBuffer {
  char* text;
  std::size_t used;
  bool full;
};

void Append(MessageBuffer* out, const char* text, std::size_t length) {
  // One byte stays reserved for the NUL, so used never passes kFatalMessageSize - 1 and this
  // subtraction cannot wrap.
  const std::size_t room = kFatalMessageSize - 1 - out->used;
  if (length > room) {
    length = room;
    out->full = true;
  }
  std::memcpy(out->text + out->used, text, length);
  out->used += length;
  out->text[out->used] = '\0';
}

// Formats one conversion (from "%" to its letter) with the matching
// argument. "%p" is the low 32 bits of the address, eight upper-case digits.
void AppendConversion(MessageBuffer* out, const char* conversion, std::size_t conversionLength, va_list* args) {
  char piece[kFatalMessageSize];
  char fmt[32];
  const char letter = conversion[conversionLength - 1];
  if (conversionLength >= sizeof fmt) {  // nothing the messages use; shown as written
    Append(out, conversion, conversionLength);
    return;
  }
  std::memcpy(fmt, conversion, conversionLength);
  fmt[conversionLength] = '\0';
  const bool star = std::memchr(conversion, '*', conversionLength) != nullptr;
  // As in printf, the int for a star comes before the value, so it has to be taken first.
  const int width = star ? va_arg(*args, int) : 0;
  bool isLong = false, isLongLong = false, isSize = false;
  for (std::size_t i = 1; i + 1 < conversionLength; ++i) {
    if (conversion[i] == 'z') isSize = true;
    // For "%lld" the first l sets isLong and the second isLongLong. The type read by va_arg must
    // match the one passed, or later arguments are read wrongly.
    if (conversion[i] == 'l') {
      isLongLong = isLong;
      isLong = true;
    }
  }
  int written = -1;
  switch (letter) {
    case '%':
      written = std::snprintf(piece, sizeof piece, "%%");
      break;
    case 'p': {
      const auto address = reinterpret_cast<std::uintptr_t>(va_arg(*args, void*));
      // An address of 0x7FF612345678 prints as 12345678.
      written = std::snprintf(piece, sizeof piece, "%08X", static_cast<unsigned>(address & 0xFFFFFFFFu));
      break;
    }
    case 's': {
      const char* text = va_arg(*args, const char*);
      if (text == nullptr) text = "(null)";
      written = star ? std::snprintf(piece, sizeof piece, fmt, width, text)
                     : std::snprintf(piece, sizeof piece, fmt, text);
      break;
    }
    case 'c':
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      if (isLongLong) {
        const long long value = va_arg(*args, long long);
        written = star ? std::snprintf(piece, sizeof piece, fmt, width, value)
                       : std::snprintf(piece, sizeof piece, fmt, value);
      } else if (isLong) {
        const long value = va_arg(*args, long);
        written = star ? std::snprintf(piece, sizeof piece, fmt, width, value)
                       : std::snprintf(piece, sizeof piece, fmt, value);
      } else if (isSize) {
        const std::size_t value = va_arg(*args, std::size_t);
        written = star ? std::snprintf(piece, sizeof piece, fmt, width, value)
                       : std::snprintf(piece, sizeof piece, fmt, value);
      } else {
        const int value = va_arg(*args, int);
        written = star ? std::snprintf(piece, sizeof piece, fmt, width, value)
                       : std::snprintf(piece, sizeof piece, fmt, value);
      }
      break;
    }
    default:
      Append(out, conversion, conversionLength);
      return;
  }
  if (written < 0) return;
  // snprintf returns the length the whole text would have had, which can exceed what piece holds.
  const std::size_t length = static_cast<std::size_t>(written) < sizeof piece
                                 ? static_cast<std::size_t>(written)
                                 : sizeof piece - 1;
  Append(out, piece, length);
}

void FormatInto(char* buffer, const char* format, va_list args) {
  MessageBuffer out{buffer, 0, false};
  buffer[0] = '\0';
  // Where va_list is an array type, the parameter is really a pointer and its address has the
  // wrong type for AppendConversion. The copy is a true va_list, and passing its address lets each
  // conversion go on after the last one's arguments.
  va_list rest;
  va_copy(rest, args);
  const char* p = format;
  while (*p != '\0' && !out.full) {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      Append(&out, p, std::strlen(p));
      break;
    }
    Append(&out, p, static_cast<std::size_t>(percent - p));
    // q skips flags, width, precision and length: in "%08X" it stops at X, giving a conversion of
    // 4 characters. The test for NUL is needed because strchr also finds the set's own terminator.
    const char* q = percent + 1;
    while (*q != '\0' && std::strchr("-+ #0123456789.*hlLjzt", *q) != nullptr) ++q;
    if (*q == '\0') {
      Append(&out, percent, static_cast<std::size_t>(q - percent));
      break;
    }
    AppendConversion(&out, percent, static_cast<std::size_t>(q + 1 - percent), &rest);
    p = q + 1;
  }
  va_end(rest);
  // A cut may have split a double-byte character; its lone lead byte is dropped.
  if (out.full) buffer[WholeCharacterPrefix(buffer, out.used)] = '\0';
}

}  // namespace

void FormatFatalMessage(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatInto(buffer, format, args);
  va_end(args);
}

int RegisterTempFile(const char* path) {
  // A path that does not fit ends the process rather than being shortened, since FatalError would
  // later delete whatever file the shortened path named. The NUL needs a byte too, hence >=.
  if (TempFileList.count >= kTempFileCount || std::strlen(path) >= kTempFilePathSize)
    FatalError(kFatalCreate, kMsgCreate, path);
  const int index = TempFileList.count;
  std::memcpy(TempFileList.entries[index], path, std::strlen(path) + 1);
  TempFileList.finished[index] = false;
  TempFileList.count = index + 1;
  return index;
}

void MarkTempFileFinished(int index) {
  // From here on FatalError leaves the file on disk. The slot stays taken, and an index outside
  // the list is ignored.
  if (index >= 0 && index < TempFileList.count) TempFileList.finished[index] = true;
}

void ReportFatalErrorsOnConsole(const char* programName) {
  ToConsole = true;
  // The pointer is kept, not the text, so the name must stay valid until the process ends.
  ConsoleProgram = programName;
}

void FatalError(int code, const char* format, ...) {
  char message[kFatalMessageSize];
  va_list args;
  va_start(args, format);
  FormatInto(message, format, args);
  va_end(args);

  // Windows normally refuses to delete a file that is still open, so closing comes before the
  // deletions.
  FileCloseAll();
  for (int i = 0; i < TempFileList.count && i < kTempFileCount; ++i)
    if (!TempFileList.finished[i]) FileDelete(TempFileList.entries[i]);

  if (ToConsole) {
    char line[kFatalMessageSize];
    std::memcpy(line, message, sizeof line);
    // Line ends at the end are removed and inner ones become spaces, so the console gets one line:
    // "Can't open a.qxf!\n" from program qxf prints as "qxf: Can't open a.qxf!".
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
    for (std::size_t i = 0; i < length; ++i)
      if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
    if (ConsoleProgram != nullptr)
      std::fprintf(stderr, "%s: %s\n", ConsoleProgram, line);
    else
      std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
  } else {
    ShowMessageBox(nullptr, message, kBoxCaption, kMbIconError);  // no owner window
  }
  ExitProgram(code);
}
