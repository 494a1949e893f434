/*
 * Drives the main window on the fake platform and checks it from two sides: the log of platform
 * calls, with their order and arguments, and the fake's record of each window and class. SetUp
 * only resets the program's state and sets the instance, so each test calls CreateMainWindow
 * itself, after any screen size or fault that it needs. The windows are then reached through the
 * globals MainWindow and OutputList. Messages arrive by a direct call of MainWindowProc, through
 * the fake's send, or from the queue in RunMessageLoop. Most tests clear the log after creation,
 * so that only the step under test is counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "base/program_wide_state.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_window.h"
#include "platform/window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

namespace {

// Just a value to recognise: the class and both windows must carry it.
InstanceHandle const kInstance = reinterpret_cast<InstanceHandle>(0x400000);

// Packs a size as WM_SIZE carries it, the width in the low 16 bits and the height above them: 700
// x 500 gives 0x01F402BC. The width must stay below 65536, or it would spill into the height.
std::intptr_t SizeParameter(int width, int height) { return (height << 16) | width; }

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ProgramInstance = kInstance;
  }
};

TEST_F(MainWindowTest, RegistersTheClassAndCreatesBothWindowsInOrder) {
  HostSetScreenSize(1024, 768);
  CreateMainWindow();
  // The order carries meaning: the class must exist before its window, the screen's two sides are
  // read before the window is placed, and the client area is read before the list that fills it is
  // created.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"RegisterClassExA", "GetSystemMetrics",
                                                   "GetSystemMetrics", "CreateWindowExA",
                                                   "SetClassLongA", "GetClientRect",
                                                   "CreateWindowExA", "WM_SETFONT"}));
  // Cuts off the name with its space, 14 characters here and 11 in the next check, and three more,
  // which leaves the arguments that matter.
  EXPECT_EQ(HostCallsNamed("SetClassLongA")[0].substr(17), "GCL_HBRBACKGROUND NULL_BRUSH");
  EXPECT_EQ(HostCallsNamed("WM_SETFONT")[0].substr(14), "SYSTEM_FIXED_FONT 0");

  const HostWindowClass* windowClass = HostFindWindowClass("UpdateEXE");
  ASSERT_NE(windowClass, nullptr);
  EXPECT_EQ(windowClass->name, "UpdateEXE");
  EXPECT_EQ(windowClass->settings.style, 0x23u);
  EXPECT_EQ(windowClass->settings.procedure, &MainWindowProc);
  EXPECT_EQ(windowClass->settings.instance, kInstance);
  EXPECT_EQ(windowClass->settings.icon, StockIcon::Application);
  EXPECT_EQ(windowClass->settings.smallIcon, StockIcon::Application);
  EXPECT_EQ(windowClass->settings.cursor, StockCursor::Arrow);
  // `settings` stays as it was registered, while `background` follows the later SetClassLongA, so
  // both stages can be checked afterwards.
  EXPECT_EQ(windowClass->settings.background, StockBrush::White);  // at registration
  EXPECT_EQ(windowClass->background, StockBrush::Null);            // right after the window

  const HostWindow* main = HostFindWindow(MainWindow);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->exStyle, 0u);
  EXPECT_EQ(main->className, "UpdateEXE");
  EXPECT_EQ(main->title, "KVT Update Utility");
  EXPECT_EQ(main->style, 0xCF0000u);
  EXPECT_FALSE(main->visible);
  // (1024 - 560) / 2 = 232 and (768 - 400) / 2 = 184.
  EXPECT_EQ(main->x, 232);
  EXPECT_EQ(main->y, 184);
  EXPECT_EQ(main->width, 560);
  EXPECT_EQ(main->height, 400);
  EXPECT_EQ(main->parent, nullptr);
  EXPECT_EQ(main->instance, kInstance);

  // One pixel over the client area until the first WM_SIZE.
  const HostWindow* list = HostFindWindow(OutputList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->className, "LISTBOX");
  EXPECT_EQ(list->title, "Output Messages");
  EXPECT_EQ(list->style, 0x50201180u);
  EXPECT_EQ(list->exStyle, 0u);
  EXPECT_EQ(list->parent, MainWindow);
  EXPECT_EQ(list->childId, 101u);
  EXPECT_EQ(list->instance, kInstance);
  EXPECT_EQ(list->x, 0);
  EXPECT_EQ(list->y, 0);
  EXPECT_EQ(list->width, 560 - kHostFrameWidth + 1);
  EXPECT_EQ(list->height, 400 - kHostFrameHeight + 1);
  EXPECT_TRUE(list->fontSet);
  EXPECT_EQ(list->font, StockFont::SystemFixed);
}

// The screen's size, then the position expected for the 560 x 400 window.
struct ScreenCase {
  int width, height, x, y;
};

class CentredWindow : public MainWindowTest, public testing::WithParamInterface<ScreenCase> {};

TEST_P(CentredWindow, OpensInTheMiddleOfTheScreen) {
  HostSetScreenSize(GetParam().width, GetParam().height);
  CreateMainWindow();
  EXPECT_EQ(HostFindWindow(MainWindow)->x, GetParam().x);
  EXPECT_EQ(HostFindWindow(MainWindow)->y, GetParam().y);
}

// The position is half the spare space, rounded down and never below 0. 563 - 560 = 3 gives 1 and
// 561 - 560 = 1 gives 0; a screen of 500 would give -30, which becomes 0 so that the title bar
// stays in reach.
INSTANTIATE_TEST_SUITE_P(Screens, CentredWindow,
                         testing::Values(ScreenCase{640, 480, 40, 40}, ScreenCase{1024, 768, 232, 184},
                                         ScreenCase{500, 300, 0, 0}, ScreenCase{561, 401, 0, 0},
                                         ScreenCase{563, 403, 1, 1}, ScreenCase{1920, 1080, 680, 340}));

TEST_F(MainWindowTest, SizeFitsTheListToTheClientAreaWhenItExists) {
  CreateMainWindow();
  HostClearCalls();
  EXPECT_EQ(HostSendMessage(MainWindow, kWmSize, 0, SizeParameter(700, 500)), 0);
  const HostWindow* list = HostFindWindow(OutputList);
  EXPECT_EQ(list->x, 0);
  EXPECT_EQ(list->y, 0);
  EXPECT_EQ(list->width, 700);
  EXPECT_EQ(list->height, 500);
  const std::vector<std::string> moves = HostCallsNamed("MoveWindow");
  ASSERT_EQ(moves.size(), 1u);
  // The search from character 11 starts at the window argument, right after the call's name, and
  // finds the space behind it, so the comparison does not depend on the handle.
  EXPECT_EQ(moves[0].substr(moves[0].find(' ', 11)), " 0,0 700x500 1");  // repainted

  // A size message with no list must be accepted without a platform call; CreateWindowExA can send
  // messages before the list is there.
  OutputList = nullptr;
  HostClearCalls();
  EXPECT_EQ(MainWindowProc(MainWindow, kWmSize, 0, SizeParameter(10, 10)), 0);
  EXPECT_TRUE(HostCalls().empty());
}

TEST_F(MainWindowTest, CloseAsksToQuitAndKeepsTheWindow) {
  CreateMainWindow();
  HostClearCalls();
  // The default handling of WM_CLOSE would destroy the window. Here it only posts the quit
  // message, so the window is still there for whatever runs until the loop ends.
  EXPECT_EQ(MainWindowProc(MainWindow, kWmClose, 0, 0), 0);
  EXPECT_EQ(HostCalls(), std::vector<std::string>{"PostQuitMessage 0"});
  // 0 lets the creation go on, where -1 would make CreateWindowExA fail. The log still holds the
  // single call from the close.
  EXPECT_EQ(MainWindowProc(MainWindow, kWmCreate, 0, 0), 0);
  EXPECT_EQ(HostCalls().size(), 1u);
  // A message that the procedure does not handle itself has to reach DefWindowProcA, or moving,
  // sizing and the system menu would stop working.
  MainWindowProc(MainWindow, 0x0112, 0, 0);  // WM_SYSCOMMAND
  EXPECT_EQ(HostCalls().back().substr(0, 14), "DefWindowProcA");
  EXPECT_NE(HostFindWindow(MainWindow), nullptr);
}

TEST_F(MainWindowTest, ShowsPaintsAndFocusesMainWindow) {
  CreateMainWindow();
  HostClearCalls();
  ShowMainWindow(3);
  std::vector<std::string> names = CallNames();
  // The first show also sends WM_SIZE, whose MoveWindow is no part of the order checked here.
  names.erase(std::remove(names.begin(), names.end(), "MoveWindow"), names.end());  // from WM_SIZE
  ASSERT_EQ(names, (std::vector<std::string>{"ShowWindow", "UpdateWindow", "SetFocus"}));
  // The show command 3 is handed on unchanged as the last argument.
  EXPECT_EQ(HostCalls()[0].substr(HostCalls()[0].size() - 2), " 3");
  EXPECT_TRUE(HostFindWindow(MainWindow)->visible);
  EXPECT_EQ(HostFocusWindow(), MainWindow);
}

TEST_F(MainWindowTest, TheListFitsTheClientAreaFromTheFirstSizeMessageOn) {
  CreateMainWindow();
  // One pixel too wide on purpose until the first size message, so the change after the show
  // proves that the message did the fitting.
  EXPECT_EQ(HostFindWindow(OutputList)->width, 560 - kHostFrameWidth + 1);
  ShowMainWindow(1);  // an overlapped window's first WM_SIZE comes with its first show
  EXPECT_EQ(HostFindWindow(OutputList)->width, 560 - kHostFrameWidth);
  EXPECT_EQ(HostFindWindow(OutputList)->height, 400 - kHostFrameHeight);
}

TEST_F(MainWindowTest, TheLoopDispatchesUntilTheQuitMessage) {
  CreateMainWindow();
  HostPostMessage(MainWindow, kWmSize, 0, SizeParameter(300, 200));
  HostClearCalls();
  RunMessageLoop();
  EXPECT_EQ(HostFindWindow(OutputList)->width, 300);
  // The posted message, then the user's close, then the quit it posted.
  std::vector<std::string> gets = HostCallsNamed("GetMessageA");
  // Three messages are fetched but two dispatched: GetMessage returns 0 for WM_QUIT, which ends
  // the loop before it is translated or dispatched.
  ASSERT_EQ(gets.size(), 3u);
  EXPECT_EQ(gets[2], "GetMessageA WM_QUIT");
  EXPECT_EQ(HostCallsNamed("DispatchMessageA").size(), 2u);
  EXPECT_EQ(HostCallsNamed("TranslateMessage").size(), 2u);
  EXPECT_EQ(HostCallsNamed("PostQuitMessage").size(), 1u);
}

TEST_F(MainWindowTest, TheLoopIsNotEnteredWithoutMainWindow) {
  // Fails the first window created, which is the main one. Without it nothing could post the quit
  // message, and the loop would wait for ever.
  HostFailCall("CreateWindowExA", 1);
  CreateMainWindow();
  RunMessageLoop();
  EXPECT_TRUE(HostCallsNamed("GetMessageA").empty());
}

TEST_F(MainWindowTest, BoxesFollowTheConvention) {
  CreateMainWindow();
  ShowErrorBox("error");
  ShowNoticeBox("notice");
  // Both boxes belong to the main window and share a caption; just the type tells an error from a
  // notice.
  const std::vector<HostMessageBox>& boxes = HostMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, MainWindow);
  EXPECT_EQ(boxes[0].type, kMbIconError);
  EXPECT_EQ(boxes[1].owner, MainWindow);
  EXPECT_EQ(boxes[1].type, kMbOk);
  for (const HostMessageBox& box : boxes) EXPECT_EQ(box.caption, "Quorvelle Update");
}

}  // namespace
