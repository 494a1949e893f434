// The test build's description makes the table that the test build carried
// when it was written in C++: every action, raw flags, a gate of its own and
// a resource that is not carried.
#include <gtest/gtest.h>

#include <cstring>

#include "actions/process_actions.h"
#include "actions/update_version.h"

namespace {

TEST(TestBuildTable, IsTheTableOfEveryActionEntryForEntry) {
  const ProcessAction expected[] = {
      {PA_EXTRACT, "1.1.0", "Notes.txt", nullptr, nullptr, 110},
      {PA_VIEW, "1.1.0", "Notes.txt", nullptr, nullptr, 0},
      {PA_DELETE, "1.1.0", "readme.txt", nullptr, nullptr, 0},
      {PA_QUEUE_PATCH, "1.1.0", "AM12PT.F", nullptr, nullptr, 111},
      {PA_QUEUE_PATCH, "1.1.0", "ben12PT.f", nullptr, nullptr, 112},
      {PA_REBUILD, "1.1.0", "Fonts.qxf", nullptr, nullptr, 0},
      {0x20, "1.1.0", "Unused.txt", nullptr, nullptr, 0},
      {0, "1.0.5", "Invalid", nullptr, nullptr, 0},
      {PA_EXTRACT | PA_DECOMPRESS, "1.1.0", "Missing.qxf", nullptr, nullptr, 199},
      {PA_END, nullptr, nullptr, nullptr, nullptr, 0},
  };
  const auto same = [](const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); };
  for (std::size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
    const ProcessAction& entry = ProcessActionTable[i];
    EXPECT_EQ(entry.flags, expected[i].flags) << i;
    EXPECT_TRUE(same(entry.version, expected[i].version)) << i;
    EXPECT_TRUE(same(entry.name, expected[i].name)) << i;
    EXPECT_EQ(entry.valueName, nullptr) << i;
    EXPECT_EQ(entry.valueData, nullptr) << i;
    EXPECT_EQ(entry.number, expected[i].number) << i;
  }
  EXPECT_STREQ(UpdateVersion, "1.1.0");
  EXPECT_EQ(RequiredFreeSpace, 38797312u);
}

}  // namespace
