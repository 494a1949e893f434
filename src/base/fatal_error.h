// The fatal exit of the archive code and the list of temporary files that it
// deletes. FatalError formats its message, closes every stream the program
// opened, deletes every registered file that is not marked finished, shows
// the message in a box with no owner and ends the process with its code.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kTempFileCount = 10;
constexpr std::size_t kTempFilePathSize = 260;  // at most 259 characters and the terminator
constexpr std::size_t kFatalMessageSize = 384;  // at most 383 characters and the terminator

// Exit codes of the fatal exit, each with its message (fatal_error.cpp holds
// the texts) and the arguments that the message takes.
enum FatalCode : int {
  kFatalPoolFull = 4,       // kMsgPoolFull: pool record address, name
  kFatalPoolAlloc = 5,      // kMsgPoolAlloc: pool size
  kFatalListAlloc = 6,      // kMsgListAlloc
  kFatalHeaderAlloc = 10,   // kMsgHeaderAlloc
  kFatalCreate = 12,        // kMsgCreate: path
  kFatalWrite = 13,         // kMsgWrite: path
  kFatalOpen = 14,          // kMsgOpen: path
  kFatalRead = 15,          // kMsgRead: path
  kFatalInvalid = 16,       // kMsgInvalid: path
};

extern const char kMsgPoolFull[];
extern const char kMsgPoolAlloc[];
extern const char kMsgListAlloc[];
extern const char kMsgHeaderAlloc[];
extern const char kMsgCreate[];
extern const char kMsgWrite[];
extern const char kMsgOpen[];
extern const char kMsgRead[];
extern const char kMsgInvalid[];

// The process-wide record of temporary files, filled by the rebuild and read
// only by FatalError; empty at start. Entries are only added; an
// entry is marked finished once the file it names has taken its final name
// (it still holds its place, and FatalError passes over it).
struct TempFileRecord {
  char entries[kTempFileCount][kTempFilePathSize];
  std::int32_t count;
  bool finished[kTempFileCount];
};
extern TempFileRecord TempFileList;

// Registers `path` before its file is created and returns its index. A path
// of more than 259 characters, or one beyond the list's ten places, ends with
// code 12 "Can't create %s!\n" naming it: nothing is written outside the list
// and no name is cut.
int RegisterTempFile(const char* path);
void MarkTempFileFinished(int index);

// Never returns. `format` takes printf's conversions; "%p" prints the low 32
// bits of the address as eight upper-case hex digits on every build. The
// message is cut at 383 characters, never inside a double-byte character.
[[noreturn]] void FatalError(int code, const char* format, ...);

// For command-line tools, called once at their start: from now on FatalError prints its message as one
// line on standard error, after "programName: " when `programName` is not
// null, instead of showing a box. Files are closed and deleted as before.
void ReportFatalErrorsOnConsole(const char* programName);

// The message FatalError would show, formatted by its rules into `buffer` of
// kFatalMessageSize bytes.
void FormatFatalMessage(char* buffer, const char* format, ...);
