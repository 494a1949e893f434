// Windows' rules for held files, kept by the test platform; the same cases
// run under Wine.
#include <gtest/gtest.h>

#include <string>

#include "../common/file_rules_cases.h"
#include "../common/scratch_directory.h"
#include "platform_fake/host_files.h"

namespace {

// Holds files for the shared rule cases through the host platform, either as a mapped view or as
// an open file with a share mode. Hold records the path and the kind of hold, and Release reads
// both to undo the matching one, so an object tracks one hold at a time.
class HostFileHolder : public FileHolder {
 public:
  bool Hold(const std::string& path, FileHold hold) override {
    path_ = path;
    mapped_ = hold == FileHold::MappedView;
    if (mapped_) {
      HostMapView(path.c_str());
      return true;
    }
    // Indexed by the value of FileHold, so the entries must keep that enum's order.
    static const unsigned kShares[] = {0, HostShareRead | HostShareWrite | HostShareDelete,
                                       HostShareRead | HostShareWrite, HostShareRead, 0};
    return HostHoldFile(path.c_str(), kShares[static_cast<int>(hold)]);
  }
  void Release() override {
    if (mapped_)
      HostUnmapView(path_.c_str());
    else
      HostReleaseFile(path_.c_str());
  }
  unsigned long LastError() override { return HostLastFileError(); }

 private:
  std::string path_;
  bool mapped_ = false;
};

TEST(FileRules, HeldFilesAsOnWindows) {
  ScratchDirectory scratch;
  HostFileHolder holder;
  EXPECT_EQ(CheckFileRules(scratch.path() + "/", holder), "");
}

}  // namespace
