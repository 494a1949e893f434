/*
 * Carries out the core's window calls through user32, turning its handles and stock names into
 * Win32 ones. RegisterWindowClass keeps the core's procedure in classProcedure and has to come
 * before a window of that class is created. Messages then reach the core through
 * ForwardToProcedure, both from PumpOneMessage and from inside calls that send messages
 * themselves, such as creating or moving a window. PostQuit makes a later PumpOneMessage return
 * false, which ends the loop.
 */
#include "platform/window.h"
#include "platform/call_seam.h"

#include <windows.h>

namespace {

// The core's procedure for the one class that the process registers; the
// thunk gives it the system's calling convention.
WindowProcedure classProcedure = nullptr;

HWND ToWindow(WindowHandle window) { return reinterpret_cast<HWND>(window); }

WindowHandle FromWindow(HWND window) { return reinterpret_cast<WindowHandle>(window); }

LRESULT CALLBACK ForwardToProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (classProcedure == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return classProcedure(FromWindow(window), message, wParam, lParam);
}

// The enumeration has a single value, so the argument is not looked at; a second icon would need a
// choice here. CursorName and Font work the same way.
LPCSTR IconName(StockIcon) { return IDI_APPLICATION; }

LPCSTR CursorName(StockCursor) { return IDC_ARROW; }

// Stock objects belong to the system, so no caller has to delete the brush.
HGDIOBJ Brush(StockBrush brush) {
  return GetStockObject(brush == StockBrush::White ? WHITE_BRUSH : NULL_BRUSH);
}

HGDIOBJ Font(StockFont) { return GetStockObject(SYSTEM_FIXED_FONT); }

}  // namespace

bool RegisterWindowClass(const WindowClassSettings& settings) {
  NotePlatformCall(PlatformCall::RegisterWindowClass);
  // Set ahead of any window of the class, since CreateWindowExA sends messages such as WM_CREATE
  // before it returns.
  classProcedure = settings.procedure;
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = settings.style;
  windowClass.lpfnWndProc = ForwardToProcedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = reinterpret_cast<HINSTANCE>(settings.instance);
  // A null instance selects the system's predefined icons and cursors rather than resources of
  // this module.
  windowClass.hIcon = LoadIconA(nullptr, IconName(settings.icon));
  windowClass.hCursor = LoadCursorA(nullptr, CursorName(settings.cursor));
  windowClass.hbrBackground = static_cast<HBRUSH>(Brush(settings.background));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = settings.className;
  windowClass.hIconSm = LoadIconA(nullptr, IconName(settings.smallIcon));
  return RegisterClassExA(&windowClass) != 0;
}

WindowHandle CreatePlatformWindow(std::uint32_t exStyle, const char* className, const char* title,
                                  std::uint32_t style, int x, int y, int width, int height,
                                  WindowHandle parent, std::uintptr_t childId,
                                  InstanceHandle instance) {
  NotePlatformCall(PlatformCall::CreatePlatformWindow);
  // The menu parameter has two meanings: for a child window it is the child's identifier, for a
  // top-level one a menu handle, where 0 leaves the class's menu, here none.
  return FromWindow(CreateWindowExA(exStyle, className, title, style, x, y, width, height,
                                    ToWindow(parent), reinterpret_cast<HMENU>(childId),
                                    reinterpret_cast<HINSTANCE>(instance), nullptr));
}

int GetScreenMetric(ScreenMetric metric) {
  NotePlatformCall(PlatformCall::GetScreenMetric);
  return GetSystemMetrics(metric == ScreenMetric::Width ? SM_CXSCREEN : SM_CYSCREEN);
}

void SetClassBackground(WindowHandle window, StockBrush brush) {
  NotePlatformCall(PlatformCall::SetClassBackground);
  // The brush belongs to the class, so the change reaches all its windows. With the null brush,
  // erasing the background paints nothing. GCL_HBRBACKGROUND is defined only for 32-bit builds,
  // where a handle fits a LONG.
  SetClassLongA(ToWindow(window), GCL_HBRBACKGROUND,
                static_cast<LONG>(reinterpret_cast<LONG_PTR>(Brush(brush))));
}

bool GetWindowClientRect(WindowHandle window, ClientRect* rect) {
  NotePlatformCall(PlatformCall::GetWindowClientRect);
  RECT client;
  // On failure *rect keeps what the caller put there; CreateMainWindow relies on this and starts
  // from zeros.
  if (!GetClientRect(ToWindow(window), &client)) return false;
  *rect = ClientRect{client.left, client.top, client.right, client.bottom};
  return true;
}

void SetWindowFont(WindowHandle window, StockFont font, bool redraw) {
  NotePlatformCall(PlatformCall::SetWindowFont);
  // The low word of the last parameter says whether the control redraws at once.
  SendMessageA(ToWindow(window), WM_SETFONT, reinterpret_cast<WPARAM>(Font(font)),
               MAKELPARAM(redraw ? TRUE : FALSE, 0));
}

bool ShowPlatformWindow(WindowHandle window, int showState) {
  NotePlatformCall(PlatformCall::ShowPlatformWindow);
  // ShowWindow tells whether the window was visible before, not whether the call succeeded: false
  // is normal for the first showing.
  return ShowWindow(ToWindow(window), showState) != FALSE;
}

bool UpdatePlatformWindow(WindowHandle window) {
  NotePlatformCall(PlatformCall::UpdatePlatformWindow);
  // Sends WM_PAINT straight to the procedure, past the queue, if part of the window needs
  // painting. This is how output appears while no message loop runs.
  return UpdateWindow(ToWindow(window)) != FALSE;
}

void SetKeyboardFocus(WindowHandle window) {
  NotePlatformCall(PlatformCall::SetKeyboardFocus);
  SetFocus(ToWindow(window));
}

bool MovePlatformWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
  NotePlatformCall(PlatformCall::MovePlatformWindow);
  return MoveWindow(ToWindow(window), x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
}

int ListAddString(WindowHandle list, const char* text) {
  NotePlatformCall(PlatformCall::ListAddString);
  // The list box reports refusal as LB_ERR (-1) or LB_ERRSPACE (-2), hence the signed result.
  return static_cast<int>(
      SendMessageA(ToWindow(list), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

void ListSetTopIndex(WindowHandle list, int index) {
  NotePlatformCall(PlatformCall::ListSetTopIndex);
  SendMessageA(ToWindow(list), LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, std::uint32_t type) {
  NotePlatformCall(PlatformCall::ShowMessageBox);
  // Returns only once the box is answered. Until then its own loop dispatches the thread's
  // messages, so the core's procedure can run during this call.
  return MessageBoxA(ToWindow(owner), text, caption, type);
}

std::intptr_t DefaultWindowProcedure(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam) {
  return DefWindowProcA(ToWindow(window), message, wParam, lParam);
}

void PostQuit(int code) {
  NotePlatformCall(PlatformCall::PostQuit);
  // Only marks the thread as quitting: messages already posted are still delivered before
  // GetMessageA returns 0.
  PostQuitMessage(code);
}

bool PumpOneMessage() {
  MSG message;
  // -1 reports a failed call, not a message; with no window filter it does
  // not happen, and it must not turn into an endless loop if it does.
  const BOOL result = GetMessageA(&message, nullptr, 0, 0);
  if (result == 0 || result == -1) return false;
  // Posts a WM_CHAR for a key press that has one; that message is dispatched by a later pass.
  TranslateMessage(&message);
  DispatchMessageA(&message);
  return true;
}
