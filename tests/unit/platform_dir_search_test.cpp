// The host directory search against the table that also runs under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../common/dir_search_cases.h"
#include "platform/dir_search.h"
#include "platform/host/host_paths.h"

namespace {

class DirSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-dir-search-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    MakeDirSearchTree(root_);
    HostMapDrive('R', root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string root_;
};

TEST_F(DirSearchTest, MatchesTheWin32Search) {
  const std::uint32_t now = DirSearchNow();
  for (const DirSearchCase& c : kDirSearchCases) {
    EXPECT_EQ(RunDirSearch(std::string("R:\\") + c.pattern, now), c.found) << "pattern " << c.pattern;
  }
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
