// The progress window seen from inside the process, under Wine: what the robot
// cannot read from outside (class brush, icons, cursor, font, focus, the list's
// extent before the first WM_SIZE, scrolling, the message loop's end).
// Usage: inproc_test [DRIVE]; the argument is not used.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/program_wide_state.h"
#include "ui/main_window.h"
#include "ui/output_log.h"

namespace {

// Every call of Check adds to the first; the second decides the exit code. Line() runs a check of
// its own, so the total printed at the end also counts each list line read.
int checks = 0;
int failures = 0;

// Prints only on failure and returns in either case, so one failed check does not stop the ones
// after it.
void Check(int line, bool condition, const char* format, ...) {
  ++checks;
  if (condition) return;
  ++failures;
  std::printf("inproc_test.cpp:%d: Test failed: ", line);
  std::va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::printf("\n");
}

// Being a macro, it passes the line of the check itself. The message arguments are ordinary
// function arguments: they are evaluated even when the condition holds, so calls among them, such
// as Line(0), run every time. The format cannot be left out.
#define ok(condition, ...) Check(__LINE__, (condition), __VA_ARGS__)

// Both read the program's globals anew at each call, as these are only filled while
// CreateMainWindow runs.
HWND Main() { return reinterpret_cast<HWND>(MainWindow); }
HWND List() { return reinterpret_cast<HWND>(OutputList); }

// What the class and the windows looked like while CreateMainWindow ran.
struct Creation {
  std::string order;  // class names of the windows made, in order
  // A start value that matches neither brush, so a window the hook never saw fails its check
  // instead of passing by chance. The -1 values below serve the same end.
  ULONG_PTR brushAtMain = 0xdeadbeef;  // the class brush as MainWindow is made
  ULONG_PTR brushAtList = 0xdeadbeef;  // and as the list is made
  RECT clientAtList{-1, -1, -1, -1};
  int listWidth = -1, listHeight = -1, listX = -1, listY = -1;
} creation;

// Runs inside window creation, when the handle exists but the creating call has not returned. That
// is the only moment at which the class brush can be seen in its state between the two windows.
LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    const CREATESTRUCTA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    // The system's own IME window does not count.
    if (std::strcmp(name, "IME") != 0) creation.order += std::string(creation.order.empty() ? "" : " ") + name;
    if (std::strcmp(name, "UpdateEXE") == 0) {
      creation.brushAtMain = GetClassLongPtrA(window, GCLP_HBRBACKGROUND);
    } else if (_stricmp(name, "ListBox") == 0) {
      // The list belongs to a system class, so the brush is read through its parent, the main
      // window.
      creation.brushAtList = GetClassLongPtrA(create->hwndParent, GCLP_HBRBACKGROUND);
      GetClientRect(create->hwndParent, &creation.clientAtList);
      creation.listX = create->x;
      creation.listY = create->y;
      creation.listWidth = create->cx;
      creation.listHeight = create->cy;
    }
  }
  // The result has to be passed on: a nonzero return for HCBT_CREATEWND would cancel the window.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The list's outer rectangle in the main window's client coordinates. The rectangle is mapped as
// two points, its top left and bottom right corners.
RECT ListExtent() {
  RECT rect{-1, -1, -1, -1};
  GetWindowRect(List(), &rect);
  MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Returns the text of one list line, or "(none)" when the index is out of range. The buffer is
// filled with 0xA5 first so that a write past the terminator shows: for "a" the length is 1,
// text[1] holds the terminator and text[2] must still be 0xA5.
std::string Line(int index) {
  char text[600];
  std::memset(text, 0xA5, sizeof text);
  const LRESULT length = SendMessageA(List(), LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
  if (length == LB_ERR || length >= static_cast<LRESULT>(sizeof text)) return "(none)";
  ok(static_cast<unsigned char>(text[length + 1]) == 0xA5, "line %d written past its end", index);
  return std::string(text, length);
}

int LineCount() { return static_cast<int>(SendMessageA(List(), LB_GETCOUNT, 0, 0)); }

// The state bits of the vertical scroll bar as a whole. The failure value has both the invisible
// and the unavailable bit set, so a check that wants these clear fails on it too.
DWORD ScrollBarState() {
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  if (!GetScrollBarInfo(List(), OBJID_VSCROLL, &info)) return 0xdeadbeef;
  return info.rgstate[0];
}

void TestCreation() {
  // Limited to this thread and removed right after CreateMainWindow, so that `creation` records
  // nothing but the windows made by that call.
  const HHOOK hook = SetWindowsHookExA(WH_CBT, WatchCreation, nullptr, GetCurrentThreadId());
  ok(hook != nullptr, "no CBT hook: %lu", GetLastError());
  CreateMainWindow();
  UnhookWindowsHookEx(hook);

  ok(Main() != nullptr && IsWindow(Main()), "no MainWindow");
  ok(List() != nullptr && IsWindow(List()), "no OutputList");
  // Everything below needs both windows; main() skips the other tests on the same condition.
  if (!Main() || !List()) return;
  // The system's list class may be reported in either spelling.
  ok(creation.order == "UpdateEXE LISTBOX" || creation.order == "UpdateEXE ListBox",
     "windows made: %s; expected MainWindow, then the list", creation.order.c_str());
  ok(!IsWindowVisible(Main()), "MainWindow visible before ShowMainWindow");

  const ULONG_PTR white = reinterpret_cast<ULONG_PTR>(GetStockObject(WHITE_BRUSH));
  const ULONG_PTR null = reinterpret_cast<ULONG_PTR>(GetStockObject(NULL_BRUSH));
  // The brush has to change between the two windows: white when the main window is made, null by
  // the time the list is.
  ok(creation.brushAtMain == white, "class brush %#lx at registration, expected WHITE_BRUSH %#lx",
     static_cast<unsigned long>(creation.brushAtMain), static_cast<unsigned long>(white));
  ok(creation.brushAtList == null, "class brush %#lx when the list is made, expected NULL_BRUSH",
     static_cast<unsigned long>(creation.brushAtList));
  ok(GetClassLongPtrA(Main(), GCLP_HBRBACKGROUND) == null, "class brush is not NULL_BRUSH");

  // Predefined icons and cursors are shared, so loading one again gives the same handle and
  // comparing handles is enough.
  const ULONG_PTR application = reinterpret_cast<ULONG_PTR>(LoadIconA(nullptr, IDI_APPLICATION));
  ok(GetClassLongPtrA(Main(), GCLP_HICON) == application, "class icon is not IDI_APPLICATION");
  ok(GetClassLongPtrA(Main(), GCLP_HICONSM) == application, "small icon is not IDI_APPLICATION");
  ok(GetClassLongPtrA(Main(), GCLP_HCURSOR) ==
         reinterpret_cast<ULONG_PTR>(LoadCursorA(nullptr, IDC_ARROW)),
     "class cursor is not IDC_ARROW");
  ok(GetClassLongA(Main(), GCL_STYLE) == 0x23, "class style %#lx, expected 0x23",
     GetClassLongA(Main(), GCL_STYLE));
  ok(GetClassLongA(Main(), GCL_CBCLSEXTRA) == 0 && GetClassLongA(Main(), GCL_CBWNDEXTRA) == 0,
     "extra class or window bytes");
  ok(GetClassLongPtrA(Main(), GCLP_MENUNAME) == 0 && GetMenu(Main()) == nullptr, "a menu");
  ok(GetClassLongPtrA(Main(), GCLP_HMODULE) == reinterpret_cast<ULONG_PTR>(GetModuleHandleA(nullptr)),
     "class not registered under ProgramInstance");

  ok(reinterpret_cast<HGDIOBJ>(SendMessageA(List(), WM_GETFONT, 0, 0)) ==
         GetStockObject(SYSTEM_FIXED_FONT),
     "list font is not SYSTEM_FIXED_FONT");
  char text[64];
  std::memset(text, 0xA5, sizeof text);
  GetWindowTextA(List(), text, sizeof text);
  ok(std::strcmp(text, "Output Messages") == 0, "list text \"%s\"", text);
  ok(GetParent(List()) == Main(), "list parent");

  // Made over the client area and one pixel larger; nothing has sized it since.
  RECT client{};
  GetClientRect(Main(), &client);
  ok(EqualRect(&creation.clientAtList, &client), "client area changed during creation");
  // With a client area of 400x300, for example, the list must be asked for at 401x301.
  ok(creation.listX == 0 && creation.listY == 0 && creation.listWidth == client.right + 1 &&
         creation.listHeight == client.bottom + 1,
     "list made at (%d, %d) %dx%d, expected (0, 0) %ldx%ld", creation.listX, creation.listY,
     creation.listWidth, creation.listHeight, client.right + 1, client.bottom + 1);
  // The hook saw the size asked for; this is the size the list really has.
  const RECT extent = ListExtent();
  ok(extent.left == 0 && extent.top == 0 && extent.right == client.right + 1 &&
         extent.bottom == client.bottom + 1,
     "list at (%ld, %ld)-(%ld, %ld) before the first WM_SIZE, expected (0, 0)-(%ld, %ld)",
     extent.left, extent.top, extent.right, extent.bottom, client.right + 1, client.bottom + 1);
}

void TestShow() {
  ShowMainWindow(SW_SHOWNORMAL);
  ok(IsWindowVisible(Main()) && IsWindowVisible(List()), "not visible after ShowMainWindow");
  ok(GetFocus() == Main(), "focus on %p, expected MainWindow %p", static_cast<void*>(GetFocus()),
     static_cast<void*>(Main()));
  // An empty update region means the painting was done before ShowMainWindow returned, since this
  // test has pumped no messages itself.
  ok(!GetUpdateRect(Main(), nullptr, FALSE), "MainWindow not painted at once");

  RECT client{};
  GetClientRect(Main(), &client);
  const RECT extent = ListExtent();
  ok(EqualRect(&extent, &client), "list at (%ld, %ld)-(%ld, %ld) after WM_SIZE, expected the client area %ldx%ld",
     extent.left, extent.top, extent.right, extent.bottom, client.right, client.bottom);

  // Showing an active window moves no focus by itself: ShowMainWindow must.
  SetFocus(List());
  ShowMainWindow(SW_SHOWNORMAL);
  ok(GetFocus() == Main(), "focus left on the list by a second ShowMainWindow");
}

// The list is empty at the start and each step builds on the count before it: 0, then 2, 3, 4 and
// at last 104 lines.
void TestLines() {
  ok(OutputMessage("%s", "") == 0 && OutputMessage("\n") == 0 && LineCount() == 0,
     "an empty text added a line");
  // The empty piece between the two line breaks is dropped, which leaves "a" and "b".
  ok(OutputMessage("a\n\nb\n") == 2, "\"a\\n\\nb\\n\" did not add two lines");
  ok(OutputMessage("Copying %s\n", "Fonts.qxf") == 1, "one line expected");
  ok(LineCount() == 3, "%d lines, expected 3", LineCount());
  ok(Line(0) == "a" && Line(1) == "b" && Line(2) == "Copying Fonts.qxf", "lines \"%s\" \"%s\" \"%s\"",
     Line(0).c_str(), Line(1).c_str(), Line(2).c_str());
  ok(!GetUpdateRect(Main(), nullptr, FALSE), "MainWindow not repainted by OutputMessage");

  const DWORD few = ScrollBarState();
  ok(few != 0xdeadbeef && !(few & STATE_SYSTEM_INVISIBLE) && (few & STATE_SYSTEM_UNAVAILABLE),
     "scroll bar state %#lx while every line fits, expected shown and disabled", few);

  const std::string longest(600, 'x');
  OutputMessage("%s", longest.c_str());
  // Index 3 is the long line, after the three above. Of its 600 characters 511 are kept.
  ok(SendMessageA(List(), LB_GETTEXTLEN, 3, 0) == 511, "a long text gave a line of %ld characters",
     static_cast<long>(SendMessageA(List(), LB_GETTEXTLEN, 3, 0)));

  for (int i = 0; i < 100; ++i) OutputMessage("line %d\n", i);
  const int count = LineCount();
  RECT inside{};
  GetClientRect(List(), &inside);
  const int itemHeight = static_cast<int>(SendMessageA(List(), LB_GETITEMHEIGHT, 0, 0));
  // Counts whole lines only. A height of 0 or an error gives 0 instead of a division by zero, and
  // the check below then fails.
  const int page = itemHeight > 0 ? inside.bottom / itemHeight : 0;
  const int top = static_cast<int>(SendMessageA(List(), LB_GETTOPINDEX, 0, 0));
  ok(count == 104 && page > 0 && top == count - page,
     "top line %d of %d with %d whole lines in view: the newest is not the bottom one", top, count, page);
  const DWORD many = ScrollBarState();
  ok(!(many & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE)),
     "scroll bar state %#lx with more lines than fit, expected enabled", many);
}

void TestResize() {
  SetWindowPos(Main(), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
  RECT client{};
  GetClientRect(Main(), &client);
  RECT extent = ListExtent();
  ok(client.right > 552 && EqualRect(&extent, &client), "list does not fill the resized client area");

  // Both the line count and the fit to the client area must survive the round trip, so the client
  // area is read again afterwards.
  const int count = LineCount();
  ShowWindow(Main(), SW_MINIMIZE);
  ShowWindow(Main(), SW_RESTORE);
  GetClientRect(Main(), &client);
  extent = ListExtent();
  ok(LineCount() == count && EqualRect(&extent, &client), "minimise and restore lost lines or size");
}

// Tells a loop ended by the timer from one ended by WM_CLOSE; both would return from
// RunMessageLoop.
bool safetyFired = false;

void CALLBACK EndLoopAnyway(HWND, UINT, UINT_PTR, DWORD) {
  safetyFired = true;
  PostQuitMessage(0);
}

// WM_CLOSE is posted, not sent, so that it waits in the queue until the loop runs. The timer ends
// the loop after five seconds if the close does not, so the test cannot hang there.
void TestClose() {
  PostMessageA(Main(), WM_CLOSE, 0, 0);
  const UINT_PTR timer = SetTimer(nullptr, 0, 5000, EndLoopAnyway);
  RunMessageLoop();
  // A timer without a window gets its identifier from SetTimer, so that result is what must be
  // killed.
  KillTimer(nullptr, timer);
  ok(!safetyFired, "WM_CLOSE did not end the message loop");
  ok(IsWindow(Main()) && IsWindow(List()), "WM_CLOSE destroyed the window");
}

}  // namespace

int main() {
  // Must come before CreateMainWindow: TestCreation expects the window class to be registered
  // under this module.
  ProgramInstance = reinterpret_cast<InstanceHandle>(GetModuleHandleA(nullptr));
  TestCreation();
  if (Main() && List()) {
    TestShow();
    TestLines();
    TestResize();
    TestClose();
  }
  std::printf("inproc_test: %d checks, %d failed\n", checks, failures);
  return failures ? 1 : 0;
}
