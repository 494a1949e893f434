/*
 * Checks how OutputMessage turns a printf-style text into lines of the output list. A text is
 * formatted, cut to 511 characters, split at newlines and added piece by piece, and the return
 * value counts the pieces. The tests read the lines from the fake list box and the message order
 * from the call log. They need the list from CreateMainWindow, except for the case that runs
 * without one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_code_page.h"
#include "platform_fake/host_window.h"
#include "ui/main_window.h"
#include "ui/output_log.h"

namespace {

class OutputLog : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    CreateMainWindow();
    // Leaves the log empty after the window's creation, so CallNames() lists just what
    // OutputMessage did.
    HostClearCalls();
  }

  static std::vector<std::string> Lines() { return HostFindWindow(OutputList)->lines; }
};

// `lines` serves twice: as the list's contents and, by its size, as the expected return value.
struct SplitCase {
  std::string text;
  std::vector<std::string> lines;
};

class OutputLogSplits : public OutputLog, public testing::WithParamInterface<SplitCase> {};

TEST_P(OutputLogSplits, AddsEachPieceBetweenNewlinesAndRepaints) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(OutputMessage("%s", c.text.c_str()), static_cast<int>(c.lines.size()));
  EXPECT_EQ(Lines(), c.lines);
  // Every add scrolls to the new line; the window is repainted once, last.
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    expected.push_back("LB_ADDSTRING");
    expected.push_back("LB_SETTOPINDEX");
  }
  expected.push_back("UpdateWindow");
  EXPECT_EQ(CallNames(), expected);
  EXPECT_EQ(HostCalls().back(), HostCallsNamed("UpdateWindow").back());
  // With no piece added nothing scrolls, so there is no top line to check.
  if (!c.lines.empty()) {
    EXPECT_EQ(HostFindWindow(OutputList)->topIndex, static_cast<int>(c.lines.size()) - 1);
  }
}

// Empty pieces are dropped: the first text splits into "a", nothing, "b" and nothing, and counts
// 2. Only the newline separates, so a carriage return stays in its line.
INSTANTIATE_TEST_SUITE_P(Log, OutputLogSplits,
                         testing::Values(SplitCase{"a\n\nb\n", {"a", "b"}},
                                         SplitCase{"", {}},
                                         SplitCase{"\n", {}},
                                         SplitCase{"\n\nlast", {"last"}},
                                         SplitCase{"tab\there\r\n", {"tab\there\r"}},
                                         SplitCase{"one\ntwo\nthree", {"one", "two", "three"}}));

TEST_F(OutputLog, FormatsPrintfStyle) {
  EXPECT_EQ(OutputMessage("Copying %s\n", "Fonts.qxf"), 1);
  EXPECT_EQ(OutputMessage("Free Space: %d%c\n", 37888, 'k'), 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Copying Fonts.qxf", "Free Space: 37888k"}));
}

// The return value counts pieces, not successes: "a" is refused, yet 2 comes back, and the scroll
// is still sent for it.
TEST_F(OutputLog, CountsALineThatTheListRefuses) {
  HostFailCall("LB_ADDSTRING", 1);
  EXPECT_EQ(OutputMessage("a\nb\n"), 2);
  EXPECT_EQ(Lines(), std::vector<std::string>{"b"});
  EXPECT_EQ(HostCallsNamed("LB_SETTOPINDEX").size(), 2u);
}

// Not on the OutputLog class, whose SetUp would create the list. %n is the probe: formatting would
// store 3 in `written`, so the -1 shows that the text was never formatted.
TEST(OutputLogWithoutList, ReturnsZeroAndFormatsNothing) {
  ResetProgramState();
  int written = -1;
  EXPECT_EQ(OutputMessage("abc%n\n", &written), 0);
  EXPECT_EQ(written, -1);
  EXPECT_TRUE(HostCalls().empty());

  HostFailCall("CreateWindowExA", 2);  // the list
  CreateMainWindow();
  HostClearCalls();
  EXPECT_EQ(OutputMessage("abc%n\n", &written), 0);
  EXPECT_EQ(written, -1);
  EXPECT_TRUE(HostCalls().empty());
}

struct CutCase {
  const char* what;
  std::string text;
  bool doubleByte;
  std::string line;
};

class OutputLogCuts : public OutputLog, public testing::WithParamInterface<CutCase> {};

TEST_P(OutputLogCuts, KeepsAtMost511Characters) {
  const CutCase& c = GetParam();
  // Makes 0x95 the first half of a two-byte character; without this call each byte counts as a
  // character of its own.
  if (c.doubleByte) HostAddLeadBytes(0x81, 0x9F);
  EXPECT_EQ(OutputMessage("%s", c.text.c_str()), 1) << c.what;
  // One line, so what lies beyond the cut is lost and does not wrap into a second line.
  EXPECT_EQ(Lines(), std::vector<std::string>{c.line}) << c.what;
}

const std::string k510(510, 'a');
const std::string kPair = "\x95\x5C";

// After 510 letters the pair takes places 511 and 512, so the cut would split it and both bytes
// go, leaving 510. After 509 it ends at 511 and stays. A lone lead byte at the end of an uncut
// text is kept, since only a cut drops one.
INSTANTIATE_TEST_SUITE_P(
    Log, OutputLogCuts,
    testing::Values(CutCase{"exactly 511", std::string(511, 'a'), false, std::string(511, 'a')},
                    CutCase{"512 cut at 511", std::string(512, 'a'), false, std::string(511, 'a')},
                    CutCase{"long", std::string(2000, 'a') + "\n", false, std::string(511, 'a')},
                    CutCase{"a pair across the cut is dropped", k510 + kPair + "b", true, k510},
                    CutCase{"a pair before the cut stays", std::string(509, 'a') + kPair + "b", true,
                            std::string(509, 'a') + kPair},
                    CutCase{"single-byte: cut at 511", k510 + kPair + "b", false, k510 + "\x95"},
                    CutCase{"an uncut text ending in a lead byte", "ab\x95", true, "ab\x95"}));

}  // namespace
