// How the host stand-in finds a Windows path on the Linux file system: a drive
// letter maps to a directory that the test chooses, "\" becomes "/". A path
// without a drive is taken relative to the current drive when one is mapped
// as current, and as a host path otherwise, so the tools take Unix paths.
#pragma once

#include <string>

void HostMapDrive(char letter, const std::string& directory);
void HostSetCurrentDrive(char letter);  // 0: none (the default)
void HostClearDrives();

std::string HostPath(const char* windowsPath);

// True when HostPath finds `windowsPath` through a mapped drive (a drive
// letter, or the current drive): a file of the Windows side, whose names
// follow Windows' rules, not a tool's host path.
bool HostPathIsOnDrive(const char* windowsPath);
