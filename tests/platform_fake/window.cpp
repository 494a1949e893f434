/*
 * Imitates the window system in memory, so that window code runs without a screen and a test can
 * inspect the result. Platform calls are recorded first, and where the result of HostRecordCall is
 * checked, true makes the call fail before it changes any state. Windows, classes, boxes and
 * posted messages live in one State behind Host(). Sent messages go straight to the procedure
 * registered for the window's class, while posted ones wait for PumpOneMessage. Classes other than
 * the list box must be registered before a window of them is created.
 */
#include "platform/window.h"

#include <cstdio>
#include <deque>
#include <map>
#include <string>

#include "platform_fake/call_log.h"
#include "platform_fake/folded_name.h"
#include "platform_fake/host_window.h"

namespace {

struct PostedMessage {
  WindowHandle window;
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// Everything remembered between calls except the last handle value. HostClearWindows replaces it
// whole, so a new field needs a default here that suits a fresh test.
struct State {
  std::map<std::string, HostWindowClass> classes;  // by folded name
  std::map<std::uintptr_t, HostWindow> windows;   // by handle value
  std::vector<WindowHandle> order;
  std::vector<HostMessageBox> boxes;
  std::deque<PostedMessage> queue;
  WindowHandle focus = nullptr;
  WindowHandle lastTopLevel = nullptr;
  bool quitPosted = false;
  // Set once the pump has supplied its own close message, so that a window which ignores the close
  // does not receive it again and again.
  bool closeDelivered = false;
  int screenWidth = 1024;
  int screenHeight = 768;
};

State& Host() {
  static State state;
  return state;
}

const bool registered = (HostOnReset(&HostClearWindows), true);

constexpr std::uint32_t kWsChild = 0x40000000;
constexpr std::uint32_t kWsPopup = 0x80000000;

// Handle values are never reused, not even across resets, so a handle that a
// test left behind never names a later window.
std::uintptr_t& LastHandle() {
  // Kept outside State because a reset replaces the whole State.
  static std::uintptr_t last = 0x10000;
  return last;
}

// Turns a handle into a short label for the call log. Handles advance by 16 from 0x10000, so
// 0x10010 reads "#1" and 0x10020 reads "#2". The numbering goes on across resets, so a label
// depends on how many windows the process created earlier.
std::string Name(WindowHandle window) {
  if (window == nullptr) return "#0";
  return "#" + std::to_string((reinterpret_cast<std::uintptr_t>(window) - 0x10000) / 16);
}

std::string Hex(std::uint64_t value) {
  // The longest text is "0x", sixteen digits and the terminator, 19 characters in all.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

const char* BrushName(StockBrush brush) {
  return brush == StockBrush::White ? "WHITE_BRUSH" : "NULL_BRUSH";
}

// The pointer stays valid while other windows are added, since map nodes do not move; a reset ends
// it.
HostWindow* Find(WindowHandle window) {
  const auto found = Host().windows.find(reinterpret_cast<std::uintptr_t>(window));
  return found == Host().windows.end() ? nullptr : &found->second;
}

HostWindowClass* ClassOf(const HostWindow& window) {
  const auto found = Host().classes.find(Folded(window.className));
  return found == Host().classes.end() ? nullptr : &found->second;
}

bool IsTopLevel(const HostWindow& window) { return window.parent == nullptr; }

// A top-level window loses the frame from its outer size, and a result below zero becomes zero. A
// child has no frame here, so its client area is its full size.
ClientRect ClientOf(const HostWindow& window) {
  int width = window.width, height = window.height;
  if (IsTopLevel(window)) {
    width -= kHostFrameWidth;
    height -= kHostFrameHeight;
  }
  return ClientRect{0, 0, width < 0 ? 0 : width, height < 0 ? 0 : height};
}

// Packs the client size the way kWmSize carries it, width in the low 16 bits and height in the
// next 16. For 800 by 600 that is 0x320 and 0x258, giving 0x02580320.
std::intptr_t SizeParameter(const ClientRect& rect) {
  const std::uint32_t width = static_cast<std::uint32_t>(rect.right) & 0xFFFF;
  const std::uint32_t height = static_cast<std::uint32_t>(rect.bottom) & 0xFFFF;
  return static_cast<std::intptr_t>(height << 16 | width);
}

bool IsListBox(const HostWindow& window) { return Folded(window.className) == "listbox"; }

}  // namespace

bool RegisterWindowClass(const WindowClassSettings& settings) {
  if (HostRecordCall(std::string("RegisterClassExA ") + settings.className)) return false;
  const std::string key = Folded(settings.className);
  // The list box is built in and cannot be registered over. Names are compared folded, so two
  // spellings that fold alike count as duplicates.
  if (key == "listbox" || Host().classes.count(key) != 0) return false;
  HostWindowClass& added = Host().classes[key];
  added.settings = settings;
  added.name = settings.className;
  // The copied settings still point at the caller's string. They are pointed at the entry's own
  // copy instead, which lasts as long as the class does.
  added.settings.className = added.name.c_str();
  // Held apart from the settings because SetClassBackground changes this copy, leaving the
  // registered value readable.
  added.background = settings.background;
  return true;
}

WindowHandle CreatePlatformWindow(std::uint32_t exStyle, const char* className, const char* title,
                                  std::uint32_t style, int x, int y, int width, int height,
                                  WindowHandle parent, std::uintptr_t childId,
                                  InstanceHandle instance) {
  const std::string line = std::string("CreateWindowExA ") + className + " \"" + title +
                           "\" ex " + Hex(exStyle) + " style " + Hex(style) + " at " +
                           std::to_string(x) + "," + std::to_string(y) + " size " +
                           std::to_string(width) + "x" + std::to_string(height) + " parent " +
                           Name(parent) + " id " + std::to_string(childId);
  if (HostRecordCall(line)) return nullptr;
  const bool system = Folded(className) == "listbox";
  if (!system && Host().classes.count(Folded(className)) == 0) return nullptr;
  // A child needs a living parent. This and the checks above come before the handle advances, so a
  // refused creation uses up no number.
  if ((style & kWsChild) != 0 && Find(parent) == nullptr) return nullptr;

  LastHandle() += 16;
  WindowHandle handle = reinterpret_cast<WindowHandle>(LastHandle());
  HostWindow window{};
  window.exStyle = exStyle;
  window.className = className;
  window.title = title;
  window.style = style;
  window.x = x;
  window.y = y;
  window.width = width;
  window.height = height;
  // A parent passed without the child style is dropped, which makes the window top-level for the
  // messages and frame size below.
  window.parent = (style & kWsChild) != 0 ? parent : nullptr;
  window.childId = childId;
  window.instance = instance;
  window.visible = (style & 0x10000000) != 0;
  // The window must be stored before any message is sent, because HostSendMessage finds the
  // procedure by looking up the handle, and the procedure may itself call back with it.
  Host().windows[reinterpret_cast<std::uintptr_t>(handle)] = window;
  Host().order.push_back(handle);

  if (IsTopLevel(window)) {
    Host().lastTopLevel = handle;
    HostSendMessage(handle, kWmCreate, 0, 0);
    // A popup learns its size at once. Other top-level windows get needsSize set and receive
    // kWmSize when ShowPlatformWindow first makes them visible. Child windows get neither message
    // here.
    if ((style & kWsPopup) != 0) HostSendMessage(handle, kWmSize, 0, SizeParameter(ClientOf(window)));
    else Find(handle)->needsSize = true;
  }
  return handle;
}

int GetScreenMetric(ScreenMetric metric) {
  const bool width = metric == ScreenMetric::Width;
  HostRecordCall(width ? "GetSystemMetrics SM_CXSCREEN" : "GetSystemMetrics SM_CYSCREEN");
  return width ? Host().screenWidth : Host().screenHeight;
}

// The brush belongs to the class, so it changes for each window sharing that class. A list box has
// no entry in the class table, and the call then has no effect beyond its record.
void SetClassBackground(WindowHandle window, StockBrush brush) {
  if (HostRecordCall("SetClassLongA " + Name(window) + " GCL_HBRBACKGROUND " + BrushName(brush)))
    return;
  HostWindow* found = Find(window);
  if (found == nullptr) return;
  if (HostWindowClass* windowClass = ClassOf(*found)) windowClass->background = brush;
}

bool GetWindowClientRect(WindowHandle window, ClientRect* rect) {
  if (HostRecordCall("GetClientRect " + Name(window))) return false;
  const HostWindow* found = Find(window);
  if (found == nullptr) return false;
  *rect = ClientOf(*found);
  return true;
}

void SetWindowFont(WindowHandle window, StockFont font, bool redraw) {
  if (HostRecordCall("WM_SETFONT " + Name(window) + " SYSTEM_FIXED_FONT " + (redraw ? "1" : "0")))
    return;
  if (HostWindow* found = Find(window)) {
    found->fontSet = true;
    found->font = font;
  }
}

// Returns whether the window was visible before, not whether the call worked: a first successful
// show of a hidden window gives false.
bool ShowPlatformWindow(WindowHandle window, int showState) {
  if (HostRecordCall("ShowWindow " + Name(window) + " " + std::to_string(showState))) return false;
  HostWindow* found = Find(window);
  if (found == nullptr) return false;
  const bool wasVisible = found->visible;
  found->visible = showState != 0;  // SW_HIDE
  if (found->visible && found->needsSize) {
    // Cleared before sending, so a procedure that shows the window again while handling kWmSize
    // does not trigger a second one.
    found->needsSize = false;
    HostSendMessage(window, kWmSize, 0, SizeParameter(ClientOf(*found)));
  }
  return wasVisible;
}

bool UpdatePlatformWindow(WindowHandle window) {
  if (HostRecordCall("UpdateWindow " + Name(window))) return false;
  return Find(window) != nullptr;
}

void SetKeyboardFocus(WindowHandle window) {
  if (HostRecordCall("SetFocus " + Name(window))) return;
  // Null clears the focus, while an unknown handle leaves it where it was.
  if (window == nullptr || Find(window) != nullptr) Host().focus = window;
}

bool MovePlatformWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
  if (HostRecordCall("MoveWindow " + Name(window) + " " + std::to_string(x) + "," +
                     std::to_string(y) + " " + std::to_string(width) + "x" +
                     std::to_string(height) + " " + (repaint ? "1" : "0")))
    return false;
  HostWindow* found = Find(window);
  if (found == nullptr) return false;
  // A pure move, or a repeat of the same outer size, sends no kWmSize. The old size has to be
  // compared before the fields are overwritten.
  const bool resized = found->width != width || found->height != height;
  found->x = x;
  found->y = y;
  found->width = width;
  found->height = height;
  if (resized && ClassOf(*found) != nullptr)
    HostSendMessage(window, kWmSize, 0, SizeParameter(ClientOf(*found)));
  return true;
}

// Returns the index of the new line, so the third line gives 2, or -1 on failure. The text is also
// echoed to standard output and flushed at once, which keeps it visible if the process ends
// abruptly.
int ListAddString(WindowHandle list, const char* text) {
  if (HostRecordCall("LB_ADDSTRING " + Name(list) + " " + text)) return -1;
  HostWindow* found = Find(list);
  if (found == nullptr || !IsListBox(*found)) return -1;
  found->lines.push_back(text);
  std::printf("%s\n", text);
  std::fflush(stdout);
  return static_cast<int>(found->lines.size()) - 1;
}

void ListSetTopIndex(WindowHandle list, int index) {
  if (HostRecordCall("LB_SETTOPINDEX " + Name(list) + " " + std::to_string(index))) return;
  HostWindow* found = Find(list);
  if (found == nullptr || index < 0 || index >= static_cast<int>(found->lines.size())) return;
  found->topIndex = index;
}

// Answers at once instead of waiting for a user, whatever buttons the type asks for. A call made
// to fail returns 0 and leaves no box in the list, though its text is still in the call log.
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, std::uint32_t type) {
  if (HostRecordCall("MessageBoxA " + Name(owner) + " " + Hex(type) + " " + caption + ": " + text))
    return 0;
  Host().boxes.push_back(HostMessageBox{owner, text, caption, type});
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  std::fflush(stderr);
  return 1;  // IDOK
}

// Does nothing for any message, so a close passed on to it leaves the window in place.
std::intptr_t DefaultWindowProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t,
                                     std::intptr_t) {
  HostRecordCall("DefWindowProcA " + Name(window) + " " + Hex(message));
  return 0;
}

// Only raises a flag: the pump still delivers queued messages before it reports the quit. The code
// itself is kept in the call log alone.
void PostQuit(int code) {
  HostRecordCall("PostQuitMessage " + std::to_string(code));
  Host().quitPosted = true;
}

// Takes one message, in this order: the posted queue, a pending quit, a single close for the last
// top-level window, then idle. Idle returns false where a real loop would block, so a test's
// message loop ends by itself.
bool PumpOneMessage() {
  State& host = Host();
  PostedMessage next{};
  std::string got;
  if (!host.queue.empty()) {
    next = host.queue.front();
    got = Name(next.window) + " " + Hex(next.message);
  } else if (host.quitPosted) {
    got = "WM_QUIT";
  } else if (!host.closeDelivered && Find(host.lastTopLevel) != nullptr) {
    next = PostedMessage{host.lastTopLevel, kWmClose, 0, 0};
    got = Name(next.window) + " " + Hex(kWmClose);
  } else {
    got = "idle";
  }
  // Recorded before anything is removed, so a failing call leaves the queue and both flags as they
  // were.
  if (HostRecordCall("GetMessageA " + got)) return false;
  if (got == "WM_QUIT" || got == "idle") {
    host.quitPosted = false;
    return false;
  }
  if (!host.queue.empty()) {
    // Removed before dispatch, and next is a copy, so the procedure may post messages or pump
    // again without disturbing this one.
    host.queue.pop_front();
  } else {
    host.closeDelivered = true;
  }
  HostRecordCall("TranslateMessage");
  HostRecordCall("DispatchMessageA " + Name(next.window) + " " + Hex(next.message));
  HostSendMessage(next.window, next.message, next.wParam, next.lParam);
  return true;
}

void HostSetScreenSize(int width, int height) {
  Host().screenWidth = width;
  Host().screenHeight = height;
}

const HostWindowClass* HostFindWindowClass(const std::string& name) {
  const auto found = Host().classes.find(Folded(name));
  return found == Host().classes.end() ? nullptr : &found->second;
}

const HostWindow* HostFindWindow(WindowHandle window) { return Find(window); }

std::vector<WindowHandle> HostWindows() { return Host().order; }

WindowHandle HostFocusWindow() { return Host().focus; }

const std::vector<HostMessageBox>& HostMessageBoxes() { return Host().boxes; }

// Runs the procedure directly and returns its answer, without an entry in the call log. An unknown
// window, a class that is not in the table or a null procedure gives 0.
std::intptr_t HostSendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
  const HostWindow* found = Find(window);
  if (found == nullptr) return 0;
  const HostWindowClass* windowClass = ClassOf(*found);
  if (windowClass == nullptr || windowClass->settings.procedure == nullptr) return 0;
  return windowClass->settings.procedure(window, message, wParam, lParam);
}

void HostPostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) {
  Host().queue.push_back(PostedMessage{window, message, wParam, lParam});
}

// Also drops messages still queued and puts the screen back to 1024 by 768.
void HostClearWindows() { Host() = State{}; }
