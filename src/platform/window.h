// Windows, the list box, message boxes and the message loop (user32, gdi32).
// Each call is one Win32 call; the test platform records them in order.
#pragma once

#include <cstdint>

#include "platform/handles.h"

// Message numbers that the core handles or sends.
constexpr std::uint32_t kWmCreate = 0x0001;
constexpr std::uint32_t kWmSize = 0x0005;
constexpr std::uint32_t kWmClose = 0x0010;

// Message box types.
constexpr std::uint32_t kMbOk = 0x0;
constexpr std::uint32_t kMbIconError = 0x10;

using WindowProcedure = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                          std::uintptr_t wParam, std::intptr_t lParam);

enum class StockIcon { Application };       // IDI_APPLICATION
enum class StockCursor { Arrow };           // IDC_ARROW
enum class StockBrush { White, Null };      // WHITE_BRUSH, NULL_BRUSH
enum class StockFont { SystemFixed };       // SYSTEM_FIXED_FONT
enum class ScreenMetric { Width, Height };  // SM_CXSCREEN, SM_CYSCREEN

// A window class as RegisterClassExA takes it, with no extra class or window
// bytes and no menu. A process registers one class with a procedure of its own.
struct WindowClassSettings {
  std::uint32_t style;
  WindowProcedure procedure;
  InstanceHandle instance;
  StockIcon icon;
  StockIcon smallIcon;
  StockCursor cursor;
  StockBrush background;
  const char* className;
};

struct ClientRect {
  int left, top, right, bottom;
};

bool RegisterWindowClass(const WindowClassSettings& settings);                 // RegisterClassExA
// Null on failure. A top-level window gets WM_CREATE before the call returns;
// an overlapped one gets its first WM_SIZE when it is first shown.
WindowHandle CreatePlatformWindow(std::uint32_t exStyle, const char* className,  // CreateWindowExA
                                  const char* title, std::uint32_t style, int x, int y,
                                  int width, int height, WindowHandle parent,
                                  std::uintptr_t childId, InstanceHandle instance);
int GetScreenMetric(ScreenMetric metric);                                       // GetSystemMetrics
void SetClassBackground(WindowHandle window, StockBrush brush);                 // SetClassLongA
bool GetWindowClientRect(WindowHandle window, ClientRect* rect);                // GetClientRect
void SetWindowFont(WindowHandle window, StockFont font, bool redraw);           // WM_SETFONT
bool ShowPlatformWindow(WindowHandle window, int showState);                    // ShowWindow
bool UpdatePlatformWindow(WindowHandle window);                                 // UpdateWindow
void SetKeyboardFocus(WindowHandle window);                                     // SetFocus
bool MovePlatformWindow(WindowHandle window, int x, int y, int width, int height,
                        bool repaint);                                          // MoveWindow
// The index of the new line, or a negative number when the list refused it.
int ListAddString(WindowHandle list, const char* text);                         // LB_ADDSTRING
void ListSetTopIndex(WindowHandle list, int index);                             // LB_SETTOPINDEX
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption,
                   std::uint32_t type);                                         // MessageBoxA
std::intptr_t DefaultWindowProcedure(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam);  // DefWindowProcA
void PostQuit(int code);                                                        // PostQuitMessage

// One pass of the message loop: GetMessageA for any window, then, unless it
// returned 0, TranslateMessage and DispatchMessageA. False once the quit
// message has arrived (or GetMessageA failed).
bool PumpOneMessage();
