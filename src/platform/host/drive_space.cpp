/*
 * Answers free-space queries in the cluster figures of GetDiskFreeSpaceA and remembers an error
 * code for LastSystemError. An injected failure is considered first, then figures set by a test,
 * and last the real file system through statvfs. All settings live in one State object, which a
 * platform reset puts back to its defaults.
 */
#include "platform/drive_space.h"

#include <sys/statvfs.h>

#include <string>

#include "platform/host/call_log.h"
#include "platform/host/host_drive_space.h"
#include "platform/host/host_paths.h"

namespace {

constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorNotReady = 21;
constexpr std::uint32_t kBytesPerSector = 512;

struct State {
  bool figuresSet = false;
  DriveFigures figures{};
  std::uint32_t injectedError = kErrorNotReady;
  // Success leaves this untouched, so it is meaningful only after a failed query.
  std::uint32_t lastError = 0;
};

State& Host() {
  static State state;
  return state;
}

// The initializer is run for its side effect: it registers the reset callback, and the comma
// expression supplies the bool.
const bool registered = (HostOnReset(&HostClearDriveSpace), true);

std::uint32_t Clusters(unsigned long long blocks, unsigned long long blockSize,
                       unsigned long long clusterSize) {
  // Converts file system blocks to clusters, rounding down: 100 blocks of 1000 bytes in 512-byte
  // clusters give 195. Counts beyond 32 bits stay at the maximum instead of wrapping.
  const unsigned long long clusters = blocks * blockSize / clusterSize;
  return clusters > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(clusters);
}

}  // namespace

bool GetDriveFreeSpace(const char* root, DriveFigures* figures) {
  if (HostRecordCall(std::string("GetDiskFreeSpaceA ") + root)) {
    Host().lastError = Host().injectedError;
    return false;
  }
  if (Host().figuresSet) {
    *figures = Host().figures;
    return true;
  }
  struct statvfs info;
  if (statvfs(HostPath(root).c_str(), &info) != 0) {
    Host().lastError = kErrorPathNotFound;
    return false;
  }
  const unsigned long long blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  // A block of 4096 bytes becomes 8 sectors; one below 512 bytes still counts as 1, which keeps
  // the divisor above zero.
  const unsigned long long sectors = blockSize >= kBytesPerSector ? blockSize / kBytesPerSector : 1;
  const unsigned long long clusterSize = sectors * kBytesPerSector;
  figures->sectorsPerCluster = static_cast<std::uint32_t>(sectors);
  figures->bytesPerSector = kBytesPerSector;
  figures->freeClusters = Clusters(info.f_bavail, blockSize, clusterSize);
  figures->totalClusters = Clusters(info.f_blocks, blockSize, clusterSize);
  return true;
}

std::uint32_t LastSystemError() {
  HostRecordCall("GetLastError");
  return Host().lastError;
}

void HostSetDriveFigures(const DriveFigures& figures) {
  Host().figuresSet = true;
  Host().figures = figures;
}

void HostSetDriveError(std::uint32_t code) { Host().injectedError = code; }

void HostClearDriveSpace() { Host() = State{}; }
