// The floor of the update benchmark: a GUI program of the installer's shape
// with none of its work. It registers the installer's window class, creates
// the window with its list box, shows one notice box owned by it, then pumps
// messages until the window is closed, so that the robot drives it as it
// drives a passing update. A count in FLOOR_LOG_LINES has it first log that
// many lines while the window is visible, each added, scrolled to and painted
// as the installer's log does: the floor of the update's window, log and box
// together.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK FloorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (const HWND list = GetDlgItem(window, 101))
        MoveWindow(list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showState) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = FloorWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = "UpdateEXE";  // the class the robot looks for
  windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
  if (!RegisterClassExA(&windowClass)) return 1;

  const HWND window = CreateWindowExA(0, "UpdateEXE", "Update floor", WS_OVERLAPPEDWINDOW,
                                      CW_USEDEFAULT, CW_USEDEFAULT, 560, 400, nullptr, nullptr,
                                      instance, nullptr);
  if (!window) return 1;
  RECT client = {};
  GetClientRect(window, &client);
  const HWND list = CreateWindowExA(
      0, "LISTBOX", "Output Messages",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL,
      0, 0, client.right, client.bottom, window, reinterpret_cast<HMENU>(101), instance, nullptr);
  if (!list) return 1;
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), FALSE);
  ShowWindow(window, showState);
  UpdateWindow(window);
  SetFocus(window);

  char count[16] = {};
  GetEnvironmentVariableA("FLOOR_LOG_LINES", count, sizeof count);
  const long lines = std::strtol(count, nullptr, 10);
  for (long line = 1; line <= lines; ++line) {
    char text[32];
    std::snprintf(text, sizeof text, "Floor line %ld", line);
    const LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    UpdateWindow(window);
  }

  MessageBoxA(window, "Nothing was done.", "Update floor", MB_OK);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
