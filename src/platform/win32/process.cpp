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

// _spawnv takes the path as given; only _spawnvp would search PATH. In wait
// mode it returns the program's exit status, which may be -1 too, so the
// start and the wait are two steps: only a failed start gives -1 here.
bool StartProgramAndWait(const char* program, const char* const* arguments) {
  NotePlatformCall(PlatformCall::StartProgramAndWait);
  const intptr_t process = _spawnv(_P_NOWAIT, program, arguments);
  if (process == -1) return false;
  int status = 0;
  _cwait(&status, process, 0);
  CloseHandle(reinterpret_cast<HANDLE>(process));
  return true;
}
