#include "ui/main_window.h"

#include "base/program_wide_state.h"
#include "platform/window.h"

WindowHandle MainWindow = nullptr;
WindowHandle OutputList = nullptr;

namespace {

constexpr char kClassName[] = "UpdateEXE";
constexpr char kTitle[] = "KVT Update Utility";
constexpr std::uint32_t kClassStyle = 0x23;         // CS_VREDRAW | CS_HREDRAW | CS_OWNDC
constexpr std::uint32_t kWindowStyle = 0x00CF0000;  // WS_OVERLAPPEDWINDOW, hidden
constexpr int kWindowWidth = 560;
constexpr int kWindowHeight = 400;

constexpr char kListClass[] = "LISTBOX";
constexpr char kListText[] = "Output Messages";
// WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT
// | LBS_DISABLENOSCROLL: lines in the order added, no notifications, no border.
constexpr std::uint32_t kListStyle = 0x50201180;
constexpr std::uintptr_t kListId = 101;

// Centred, rounded down, never off the left or top edge.
int CentredOrigin(int screen, int size) {
  const int origin = (screen - size) / 2;
  return origin < 0 ? 0 : origin;
}

int LowWord(std::intptr_t value) { return static_cast<int>(static_cast<std::uintptr_t>(value) & 0xFFFF); }

int HighWord(std::intptr_t value) {
  return static_cast<int>((static_cast<std::uintptr_t>(value) >> 16) & 0xFFFF);
}

}  // namespace

void CreateMainWindow() {
  const WindowClassSettings settings{kClassStyle,          MainWindowProc,         ProgramInstance,
                                     StockIcon::Application, StockIcon::Application, StockCursor::Arrow,
                                     StockBrush::White,    kClassName};
  RegisterWindowClass(settings);

  const int x = CentredOrigin(GetScreenMetric(ScreenMetric::Width), kWindowWidth);
  const int y = CentredOrigin(GetScreenMetric(ScreenMetric::Height), kWindowHeight);
  MainWindow = CreatePlatformWindow(0, kClassName, kTitle, kWindowStyle, x, y, kWindowWidth,
                                    kWindowHeight, nullptr, 0, ProgramInstance);
  SetClassBackground(MainWindow, StockBrush::Null);

  // One pixel over on each side until the first WM_SIZE fits the list exactly.
  ClientRect client{0, 0, 0, 0};
  GetWindowClientRect(MainWindow, &client);
  OutputList = CreatePlatformWindow(0, kListClass, kListText, kListStyle, 0, 0,
                                    client.right - client.left + 1, client.bottom - client.top + 1,
                                    MainWindow, kListId, ProgramInstance);
  SetWindowFont(OutputList, StockFont::SystemFixed, false);
}

void ShowMainWindow(int showState) {
  ShowPlatformWindow(MainWindow, showState);
  UpdatePlatformWindow(MainWindow);
  SetKeyboardFocus(MainWindow);
}

std::intptr_t MainWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
  switch (message) {
    case kWmCreate:
      return 0;
    case kWmSize:
      if (OutputList != nullptr)
        MovePlatformWindow(OutputList, 0, 0, LowWord(lParam), HighWord(lParam), true);
      return 0;
    case kWmClose:
      PostQuit(0);  // the window stays until the process ends
      return 0;
    default:
      return DefaultWindowProcedure(window, message, wParam, lParam);
  }
}

void RunMessageLoop() {
  // Without MainWindow nothing could ever post the quit message, and the
  // process would wait with no window to close.
  if (MainWindow == nullptr) return;
  while (PumpOneMessage()) {
  }
}
