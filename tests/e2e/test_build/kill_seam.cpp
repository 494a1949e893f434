// The call seam of the fault test build: counts every platform call and, when
// asked, ends the process at one of them as a killed task ends, before the
// call acts, or makes one of them fail. Only this build reads the environment:
//
//   QV_KILL_AT=N       TerminateProcess with exit code 137 at the Nth call
//   QV_FAIL_AT=NAME:N  the Nth call of NAME returns its failure without
//                      acting; NAME is one of the calls that can be made to
//                      fail (LoadPayloadResource, LockPayloadResource), or the
//                      process ends at its first call with code 138
//   QV_CALL_TRACE=PATH each call appended to PATH as "N Name", the call it
//                      was killed at or made to fail included
//
// The seam keeps the thread's last error, which the platform call after it
// may read.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
PlatformCall failing = PlatformCall::LoadPayloadResource;
unsigned long failAt = 0;  // of the calls of `failing`; 0: never
unsigned long failingCalls = 0;
HANDLE trace = INVALID_HANDLE_VALUE;
const unsigned kUnknownFailure = 138;

// The calls whose platform function returns its failure when the seam asks.
const PlatformCall kCanFail[] = {PlatformCall::LoadPayloadResource, PlatformCall::LockPayloadResource};

// QV_FAIL_AT=NAME:N, or nothing set: false for any other text.
bool ReadFailure() {
  char text[64];
  const DWORD length = GetEnvironmentVariableA("QV_FAIL_AT", text, sizeof text);
  if (length == 0) return true;
  if (length >= sizeof text) return false;
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) return false;
  for (const PlatformCall call : kCanFail) {
    const char* name = kCallNames[static_cast<int>(call)];
    if (std::strlen(name) != static_cast<std::size_t>(colon - text) || std::strncmp(name, text, colon - text) != 0)
      continue;
    failing = call;
    failAt = std::strtoul(colon + 1, nullptr, 10);
    return failAt != 0;
  }
  return false;
}

void Start() {
  started = true;
  if (!ReadFailure()) TerminateProcess(GetCurrentProcess(), kUnknownFailure);
  char text[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("QV_KILL_AT", text, sizeof text);
  if (length > 0 && length < sizeof text) killAt = std::strtoul(text, nullptr, 10);
  length = GetEnvironmentVariableA("QV_CALL_TRACE", text, sizeof text);
  if (length > 0 && length < sizeof text)
    trace = CreateFileA(text, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool NotePlatformCall(PlatformCall call) {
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
  return call == failing && ++failingCalls == failAt;
}
