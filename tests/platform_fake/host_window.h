// The host's windows: nothing is drawn. Each list line is printed to standard
// output and each message box is recorded and printed to standard error, so a
// run of the core reads like the installer's window. Tests read what the core
// made and send messages to it.
//
// Like Windows, CreateWindowExA fails for a class that is not registered (the
// system class "LISTBOX" always is) and for a child without a parent. A
// top-level window gets WM_CREATE from it; its first WM_SIZE (the client
// size) comes at once for a popup, and for an overlapped window when it is
// first shown; MoveWindow that changes the size sends another. The client
// area of a top-level window is its size less a frame of kHostFrameWidth by
// kHostFrameHeight pixels; a child's is its whole size.
//
// The message loop: GetMessageA takes messages that a test posted with
// HostPostMessage, then the quit message once PostQuitMessage was called.
// When neither is pending, the host plays the user: it delivers WM_CLOSE to
// the last top-level window made (once), or, with no such window or after
// that, ends the loop as if the quit message had come, recording
// "GetMessageA idle", so that a loop on the host always ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/window.h"

constexpr int kHostFrameWidth = 16;
constexpr int kHostFrameHeight = 39;

struct HostWindowClass {
  WindowClassSettings settings;  // as registered; className points into name
  std::string name;
  StockBrush background;         // the current brush, after SetClassLongA
};

struct HostWindow {
  std::uint32_t exStyle;
  std::string className;
  std::string title;
  std::uint32_t style;
  int x, y, width, height;
  WindowHandle parent;
  std::uintptr_t childId;
  InstanceHandle instance;
  bool visible;
  bool fontSet;
  StockFont font;
  std::vector<std::string> lines;  // a list box's items, in order
  int topIndex;
  bool needsSize;                  // the first WM_SIZE is still to come
};

struct HostMessageBox {
  WindowHandle owner;
  std::string text;
  std::string caption;
  std::uint32_t type;
};

void HostSetScreenSize(int width, int height);  // 1024 x 768 until set

// Null when no class of that name (letter case ignored) was registered.
const HostWindowClass* HostFindWindowClass(const std::string& name);
// Null for a handle that the stand-in did not make.
const HostWindow* HostFindWindow(WindowHandle window);
// Every window made, in order of creation.
std::vector<WindowHandle> HostWindows();
WindowHandle HostFocusWindow();

const std::vector<HostMessageBox>& HostMessageBoxes();

// Calls the procedure of the window's class at once, as SendMessage would.
std::intptr_t HostSendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);
// Queues a message for the message loop.
void HostPostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam);

// Forgets classes, windows, boxes, messages and the screen size.
void HostClearWindows();
