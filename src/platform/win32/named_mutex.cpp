/*
 * The mutex is never owned or waited for: that its name exists is what tells a second caller the
 * hold is taken.
 */
#include "platform/named_mutex.h"
#include "platform/call_seam.h"

#include <windows.h>

MutexHold HoldNamedMutex(const char* name) {
  NotePlatformCall(PlatformCall::HoldNamedMutex);
  SetLastError(ERROR_SUCCESS);
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  const DWORD error = GetLastError();
  // Access denied means that the name exists but its rights shut this caller out.
  if (mutex == nullptr) return error == ERROR_ACCESS_DENIED ? MutexHold::HeldElsewhere : MutexHold::Failed;
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return MutexHold::HeldElsewhere;
  }
  return MutexHold::Taken;  // its handle stays open until the process ends
}
