/*
 * Reports free disk space and the last system error.
 */
#include "platform/drive_space.h"
#include "platform/call_seam.h"

#include <windows.h>

bool GetDirectoryFreeSpace(const char* directory, std::uint64_t* freeBytes) {
  NotePlatformCall(PlatformCall::GetDirectoryFreeSpace);
  // `available` counts what the calling user may use, which a quota can make smaller than
  // `unrestricted`.
  ULARGE_INTEGER available, total, unrestricted;
  if (!GetDiskFreeSpaceExA(directory, &available, &total, &unrestricted)) return false;
  *freeBytes = available.QuadPart;
  return true;
}

std::uint32_t LastSystemError() {
  NotePlatformCall(PlatformCall::LastSystemError);
  return GetLastError();
}
