// The host's drive space: GetDiskFreeSpaceA reads statvfs of the directory
// that HostPath gives for the root ("C:\" under the mapped drive C), unless a
// test set the figures. A failed statvfs leaves ERROR_PATH_NOT_FOUND (3) as
// the last error; a failure injected with HostFailCall leaves the code that
// HostSetDriveError chose, ERROR_NOT_READY (21) until then.
#pragma once

#include <cstdint>

#include "platform/drive_space.h"

// Every later query succeeds with these figures, whatever the root.
void HostSetDriveFigures(const DriveFigures& figures);
void HostSetDriveError(std::uint32_t code);
void HostClearDriveSpace();
