// The tools' whole-file views on the host; the same cases run under Wine.
#include <gtest/gtest.h>

#include "../common/file_view_cases.h"
#include "../common/scratch_directory.h"

namespace {

TEST(FileView, MapsWholeFilesAndNothingElse) {
  ScratchDirectory scratch;
  EXPECT_EQ(CheckFileViews(scratch.path() + "/"), "");
}

}  // namespace
