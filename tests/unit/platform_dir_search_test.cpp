// The host directory search against the table that also runs under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../common/dir_search_cases.h"
#include "../common/scratch_directory.h"
#include "../common/wildcard_name_cases.h"
#include "platform/dir_search.h"
#include "platform_fake/host_paths.h"

namespace {

class DirSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    MakeDirSearchTree(root_);
    HostMapDrive('R', root_);
  }
  ScratchDirectory scratch_;
  const std::string root_ = scratch_.path();
};

TEST_F(DirSearchTest, MatchesTheWin32Search) {
  const std::uint32_t now = DirSearchNow();
  for (const DirSearchCase& c : kDirSearchCases) {
    EXPECT_EQ(RunDirSearch(std::string("R:\\") + c.pattern, now), c.found) << "pattern " << c.pattern;
  }
}

// The table that also runs under Wine: no file service takes a name with a
// wildcard, as Windows takes none.
TEST_F(DirSearchTest, RefusesNamesWithWildcardsAsWindowsDoes) {
  std::filesystem::create_directory(root_ + "/w");
  EXPECT_EQ(CheckWildcardNames("R:\\w\\"), "");
}

// Paths without a drive are the tools' host paths, relative ones included.
TEST_F(DirSearchTest, TakesRelativePathsFromTheCurrentDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/t/Games");
  const std::uint32_t now = DirSearchNow();
  EXPECT_EQ(RunDirSearch("..\\Fonts.qxf", now), "Fonts.qxf=8");
  EXPECT_EQ(RunDirSearch("../../t/readme.*", now), "readme.txt=5");
  EXPECT_EQ(RunDirSearch("./a.txt", now), "a.txt=1");
  EXPECT_EQ(RunDirSearch("a.txt", now), "a.txt=1");
  EXPECT_EQ(RunDirSearch(root_ + "/t/Games/../Fonts.qxf", now), "Fonts.qxf=8");
  std::filesystem::current_path(before);
}

TEST_F(DirSearchTest, ReportsAPlainFileWithNoAttributes) {
  SearchEntry entry;
  DirectorySearch* search = StartDirectorySearch("R:\\t\\Fonts.qxf", &entry);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(entry.attributes, 0u);
  EXPECT_FALSE(NextDirectoryEntry(search, &entry));
  CloseDirectorySearch(search);
}

}  // namespace
