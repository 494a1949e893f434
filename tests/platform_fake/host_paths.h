// The drives of the test platform: a drive letter maps to a directory that
// the test chooses (platform/posix/posix_paths.h tells how a path finds its
// file through them).
#pragma once

#include <string>

#include "platform/posix/posix_paths.h"

void HostMapDrive(char letter, const std::string& directory);
void HostSetCurrentDrive(char letter);  // 0: none (the default)
void HostClearDrives();

const DriveMap& HostDrives();
std::string HostPath(const char* windowsPath);
