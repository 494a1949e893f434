// The host's free space: GetDiskFreeSpaceExA reads statvfs of the directory
// that HostPath gives for the path asked about, unless a test set the figure.
// A failed statvfs leaves ERROR_PATH_NOT_FOUND (3) as the last error; a
// failure injected with HostFailCall leaves the code that HostSetDriveError
// chose, ERROR_NOT_READY (21) until then.
#pragma once

#include <cstdint>

// Every later query succeeds with this figure, whatever the path.
void HostSetFreeBytes(std::uint64_t bytes);
void HostSetDriveError(std::uint32_t code);
void HostClearDriveSpace();
