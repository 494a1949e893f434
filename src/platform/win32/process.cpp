#include "platform/process.h"
#include "platform/call_seam.h"

#include <process.h>
#include <windows.h>

#include <cstdlib>

void ExitProgram(int code) {
  NotePlatformCall(PlatformCall::ExitProgram);
  std::exit(code);
}

bool GetSystemFolder(char* buffer, std::size_t size) {
  NotePlatformCall(PlatformCall::GetSystemFolder);
  const UINT length = GetSystemDirectoryA(buffer, static_cast<UINT>(size));
  return length != 0 && length < size;
}

// _spawnv takes the path as given; only _spawnvp would search PATH.
bool StartProgramAndWait(const char* program, const char* const* arguments) {
  NotePlatformCall(PlatformCall::StartProgramAndWait);
  return _spawnv(_P_WAIT, program, arguments) != -1;
}
