/*
 * Answers free-space queries from a figure a test has set, or else from statvfs on the mapped
 * directory. Failures store an error code that LastSystemError returns later; a successful query
 * leaves the previous code in place. An injected fault is checked first, so it wins even over a
 * set figure.
 */
#include "platform/drive_space.h"

#include <sys/statvfs.h>

#include <string>

#include "platform_fake/call_log.h"
#include "platform_fake/host_drive_space.h"
#include "platform_fake/host_paths.h"

namespace {

constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorNotReady = 21;

struct State {
  bool bytesSet = false;
  std::uint64_t bytes = 0;
  std::uint32_t injectedError = kErrorNotReady;
  std::uint32_t lastError = 0;
};

State& Host() {
  static State state;
  return state;
}

const bool registered = (HostOnReset(&HostClearDriveSpace), true);

}  // namespace

bool GetDirectoryFreeSpace(const char* directory, std::uint64_t* freeBytes) {
  if (HostRecordCall(std::string("GetDiskFreeSpaceExA ") + directory)) {
    Host().lastError = Host().injectedError;
    return false;
  }
  if (Host().bytesSet) {
    *freeBytes = Host().bytes;
    return true;
  }
  struct statvfs info;
  if (statvfs(HostPath(directory).c_str(), &info) != 0) {
    Host().lastError = kErrorPathNotFound;
    return false;
  }
  // f_bavail counts blocks of f_frsize bytes; f_bsize serves only when that is zero. With 1000
  // blocks of 4096 bytes the result is 4096000.
  const unsigned long long blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  *freeBytes = static_cast<std::uint64_t>(info.f_bavail) * blockSize;
  return true;
}

std::uint32_t LastSystemError() {
  HostRecordCall("GetLastError");
  return Host().lastError;
}

void HostSetFreeBytes(std::uint64_t bytes) {
  Host().bytesSet = true;
  Host().bytes = bytes;
}

void HostSetDriveError(std::uint32_t code) { Host().injectedError = code; }

void HostClearDriveSpace() { Host() = State{}; }
