// The call seam of the fault test build: counts every platform call and, when
// asked, ends the process at one of them as a killed task ends, before the
// call acts. Only this build reads the environment:
//
//   QV_KILL_AT=N       TerminateProcess with exit code 137 at the Nth call
//   QV_CALL_TRACE=PATH each call appended to PATH as "N Name", the call it
//                      was killed at included
//
// The seam keeps the thread's last error, which the platform call after it
// may read.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/call_seam.h"

namespace {

const char* const kCallNames[] = {
#define QV_PLATFORM_CALL_NAME(name) #name,
    QV_PLATFORM_CALLS(QV_PLATFORM_CALL_NAME)
#undef QV_PLATFORM_CALL_NAME
};

bool started = false;
unsigned long calls = 0;
unsigned long killAt = 0;  // 0: never
HANDLE trace = INVALID_HANDLE_VALUE;

void Start() {
  started = true;
  char text[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("QV_KILL_AT", text, sizeof text);
  if (length > 0 && length < sizeof text) killAt = std::strtoul(text, nullptr, 10);
  length = GetEnvironmentVariableA("QV_CALL_TRACE", text, sizeof text);
  if (length > 0 && length < sizeof text)
    trace = CreateFileA(text, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void NotePlatformCall(PlatformCall call) {
  const DWORD lastError = GetLastError();
  if (!started) Start();
  ++calls;
  if (trace != INVALID_HANDLE_VALUE) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%lu %s\n", calls,
                                     kCallNames[static_cast<int>(call)]);
    DWORD written = 0;
    WriteFile(trace, line, static_cast<DWORD>(length), &written, nullptr);
  }
  if (calls == killAt) TerminateProcess(GetCurrentProcess(), 137);
  SetLastError(lastError);
}
