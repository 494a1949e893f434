/*
 * Holds the one drive map through which the test platform turns Windows paths into host paths.
 * Letters are stored in upper case, so mapping "c" and then "C" replaces the same entry.
 */
#include "platform_fake/host_paths.h"

#include <cctype>

#include "platform_fake/call_log.h"

namespace {

DriveMap& Drives() {
  static DriveMap drives;
  return drives;
}

const bool registered = (HostOnReset(&HostClearDrives), true);

// std::toupper is undefined for negative values, hence the cast first.
char Upper(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

}  // namespace

void HostMapDrive(char letter, const std::string& directory) { Drives().directories[Upper(letter)] = directory; }

void HostSetCurrentDrive(char letter) { Drives().current = Upper(letter); }

void HostClearDrives() { Drives() = DriveMap{}; }

const DriveMap& HostDrives() { return Drives(); }

std::string HostPath(const char* windowsPath) { return PosixPath(windowsPath, Drives()); }
