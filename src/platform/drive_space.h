// Free space of a drive: GetDiskFreeSpaceA and GetLastError.
#pragma once

#include <cstdint>

struct DriveFigures {
  std::uint32_t sectorsPerCluster;
  std::uint32_t bytesPerSector;
  std::uint32_t freeClusters;
  std::uint32_t totalClusters;
};

// Asks for the figures of the drive whose root is `root` ("C:\", or "\" for
// the current drive). False on failure; LastSystemError() then tells why.
bool GetDriveFreeSpace(const char* root, DriveFigures* figures);

std::uint32_t LastSystemError();
