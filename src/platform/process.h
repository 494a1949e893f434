// Ending the process, and starting another program.
#pragma once

#include <cstddef>

// Ends the process through the run time's normal exit with `code`.
[[noreturn]] void ExitProgram(int code);

// The system directory (GetSystemDirectoryA) into `buffer` of `size` bytes,
// without a trailing backslash; false when it does not fit or is unknown.
bool GetSystemFolder(char* buffer, std::size_t size);

// Starts the program file `program` (a full path: no search of the current
// directory or PATH) with `arguments` (null-ended, the first being the
// program's own name), joined by single blanks without quotes as its command
// line, and waits until it ends. False when it could not be started; its
// exit status is not examined.
bool StartProgramAndWait(const char* program, const char* const* arguments);
