#include "platform/drive_space.h"
#include "platform/call_seam.h"

#include <windows.h>

bool GetDriveFreeSpace(const char* root, DriveFigures* figures) {
  NotePlatformCall(PlatformCall::GetDriveFreeSpace);
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
    return false;
  figures->sectorsPerCluster = sectorsPerCluster;
  figures->bytesPerSector = bytesPerSector;
  figures->freeClusters = freeClusters;
  figures->totalClusters = totalClusters;
  return true;
}

std::uint32_t LastSystemError() {
  NotePlatformCall(PlatformCall::LastSystemError);
  return GetLastError();
}
