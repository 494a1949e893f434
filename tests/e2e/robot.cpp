// The test robot: starts the installer as a player would, watches it from
// outside and reports what it shows, one JSON object per line on standard
// output:
//
//   {"event":"start","pid":N}
//   {"event":"window","class":..,"title":..,"x":..,"y":..,"width":..,"height":..,
//    "client_width":..,"client_height":..,"style":..,"ex_style":..,"visible":..,"disabled":..,
//    "screen_width":..,"screen_height":..,
//    "list":{"class":..,"id":..,"style":..,"ex_style":..,"x":..,"y":..,"width":..,"height":..}}
//   {"event":"line","index":N,"text":..}
//   {"event":"box","caption":..,"text":..,"icon":"error"|"none"|..,"owner":"MainWindow"|"none"|..,
//    "buttons":[..],"owner_disabled":..}
//   {"event":"idle"}                 the window stays open, pumping messages
//   {"event":"close"}                WM_CLOSE posted to the main window
//   {"event":"exit","code":N}
//   {"event":"timeout","seconds":N}  the installer was ended by the robot
//   {"event":"value","when":"before"|"after","type":N,"size":N,"data":"HEX"}
//                                    the registry value of --value, read with
//                                    RegQueryValueExA ("missing":true when absent)
//   {"event":"notepad","title":..,"program":..,"system_directory":..,"list_answered":..}
//                                    a Notepad window, closed with WM_CLOSE
//
// Every box is answered with OK. List lines are read with LB_GETTEXT into a
// wide buffer (the ANSI form gives one character across processes under Wine)
// whenever the installer pumps messages: inside a box or in its message loop.
//
// Usage: robot [--show N] [--timeout SECONDS] [--close-when-idle] [--hold SECONDS]
//              [--answer-after SECONDS] [--answer-when FILE] [--cwd DIR]
//              [--value KEY NAME] [--set-value TEXT] [--close-notepad] PROGRAM
// --show: the show state the program starts with (default SW_SHOWNORMAL);
// --timeout: 0 waits for ever (default 60); --hold: how long the idle window
// stays before the close (default 0); --answer-after: how long each box stays
// before OK is pressed (default 0); --answer-when: each box stays until FILE
// exists (or the timeout ends the program); --value: a value below HKEY_LOCAL_MACHINE
// KEY, reported before the start and after the end; --set-value: TEXT stored
// there as REG_SZ (with its terminator) before the start; --close-notepad: every
// Notepad window (class "Notepad", of any process) is reported and closed.
// While the installer waits for Notepad it answers no messages: the list is
// only read with time-limited calls, and "list_answered" says whether it
// answered when Notepad was found.
// Exit code: 0 when the program ended on its own or after the close, 2 for bad
// usage or a failed start, 3 on timeout.
#define _WIN32_WINNT 0x0600  // QueryFullProcessImageNameA
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPollMs = 20;
constexpr DWORD kSendTimeoutMs = 200;
constexpr DWORD kIdleMs = 500;  // quiet time after the last box before the window counts as idle

struct Options {
  int show = SW_SHOWNORMAL;
  unsigned timeoutSeconds = 60;  // 0: wait for ever
  bool closeWhenIdle = false;
  unsigned holdSeconds = 0;
  unsigned answerAfterSeconds = 0;
  const char* answerWhen = nullptr;
  const char* cwd = nullptr;
  const char* valueKey = nullptr;
  const char* valueName = nullptr;
  const char* setValue = nullptr;
  bool closeNotepad = false;
  const char* program = nullptr;
};

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (const wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c == L'\n') {
      out += "\\n";
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out + "\"";
}

void Emit(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::wstring WindowText(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

std::wstring ClassName(HWND window) {
  wchar_t buffer[256] = {};
  GetClassNameW(window, buffer, 256);
  return buffer;
}

bool SendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, result) != 0;
}

struct TopLevelSearch {
  DWORD pid;
  const wchar_t* className;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TopLevelSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if ((search->pid == 0 || pid == search->pid) && ClassName(window) == search->className)
    search->found.push_back(window);
  return TRUE;
}

// pid 0: windows of any process.
std::vector<HWND> TopLevelWindows(DWORD pid, const wchar_t* className) {
  TopLevelSearch search{pid, className, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The installer's list: the main window's child of class ListBox.
HWND FindList(HWND mainWindow) {
  for (const HWND child : Children(mainWindow))
    if (GetParent(child) == mainWindow && _wcsicmp(ClassName(child).c_str(), L"ListBox") == 0)
      return child;
  return nullptr;
}

// Icon handles of another process cannot be looked into under Wine, so a box
// icon is told by its pixels: the screen under the icon control is compared
// with each stock icon drawn over the control's background colour.
struct Pixels {
  int width = 0, height = 0;
  std::vector<DWORD> bits;  // top-down, 0x00RRGGBB
};

// A 32-bit top-down DIB section of the given size, selected into `dc`.
HBITMAP SelectCanvas(HDC dc, int width, int height, DWORD** bits) {
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = width;
  header.bmiHeader.biHeight = -height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  void* memory = nullptr;
  const HBITMAP bitmap = CreateDIBSection(dc, &header, DIB_RGB_COLORS, &memory, nullptr, 0);
  if (bitmap) SelectObject(dc, bitmap);
  *bits = static_cast<DWORD*>(memory);
  return bitmap;
}

Pixels CaptureScreen(const RECT& area) {
  Pixels pixels;
  pixels.width = area.right - area.left;
  pixels.height = area.bottom - area.top;
  if (pixels.width <= 0 || pixels.height <= 0) return pixels;
  const HDC screen = GetDC(nullptr);
  const HDC canvas = CreateCompatibleDC(screen);
  DWORD* bits = nullptr;
  const HBITMAP bitmap = SelectCanvas(canvas, pixels.width, pixels.height, &bits);
  if (bitmap && BitBlt(canvas, 0, 0, pixels.width, pixels.height, screen, area.left, area.top, SRCCOPY)) {
    GdiFlush();
    pixels.bits.assign(bits, bits + pixels.width * pixels.height);
  }
  DeleteDC(canvas);
  if (bitmap) DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  return pixels;
}

Pixels DrawStockIcon(WORD id, int width, int height, DWORD background) {
  Pixels pixels;
  pixels.width = width;
  pixels.height = height;
  const HDC screen = GetDC(nullptr);
  const HDC canvas = CreateCompatibleDC(screen);
  DWORD* bits = nullptr;
  const HBITMAP bitmap = SelectCanvas(canvas, width, height, &bits);
  if (bitmap) {
    std::fill(bits, bits + width * height, background);
    DrawIconEx(canvas, 0, 0, LoadIconW(nullptr, MAKEINTRESOURCEW(id)), 0, 0, 0, nullptr, DI_NORMAL);
    GdiFlush();
    pixels.bits.assign(bits, bits + width * height);
  }
  DeleteDC(canvas);
  if (bitmap) DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The share of pixels that differ visibly.
double Difference(const Pixels& a, const Pixels& b) {
  if (a.bits.empty() || a.bits.size() != b.bits.size()) return 1.0;
  size_t differing = 0;
  for (size_t i = 0; i < a.bits.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int delta = static_cast<int>((a.bits[i] >> shift) & 0xFF) - static_cast<int>((b.bits[i] >> shift) & 0xFF);
      if (delta > 16 || delta < -16) {
        ++differing;
        break;
      }
    }
  }
  return static_cast<double>(differing) / static_cast<double>(a.bits.size());
}

std::string IconName(HWND iconControl) {
  static const struct {
    WORD id;  // IDI_HAND, IDI_EXCLAMATION, IDI_ASTERISK, IDI_QUESTION, IDI_APPLICATION
    const char* name;
  } kStock[] = {{32513, "error"},
                {32515, "warning"},
                {32516, "information"},
                {32514, "question"},
                {32512, "application"}};
  RECT area{};
  GetClientRect(iconControl, &area);
  MapWindowPoints(iconControl, nullptr, reinterpret_cast<POINT*>(&area), 2);
  area.right = std::min<LONG>(area.right, area.left + GetSystemMetrics(SM_CXICON));
  area.bottom = std::min<LONG>(area.bottom, area.top + GetSystemMetrics(SM_CYICON));
  // The box may not have painted yet: look again for a while.
  for (int attempt = 0; attempt < 25; ++attempt) {
    const Pixels shown = CaptureScreen(area);
    if (!shown.bits.empty()) {
      for (const auto& stock : kStock) {
        const Pixels drawn = DrawStockIcon(stock.id, shown.width, shown.height, shown.bits[0]);
        if (Difference(shown, drawn) < 0.05) return stock.name;
      }
    }
    Sleep(kPollMs);
  }
  return "unknown";
}

// "none" unless a visible SS_ICON static child answers STM_GETICON.
std::string BoxIcon(HWND box) {
  for (const HWND child : Children(box)) {
    if (_wcsicmp(ClassName(child).c_str(), L"Static") != 0) continue;
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) != SS_ICON || !IsWindowVisible(child)) continue;
    DWORD_PTR icon = 0;
    if (SendTimed(child, STM_GETICON, 0, 0, &icon) && icon != 0)
      return IconName(child);
  }
  return "none";
}

std::string BoxButtons(HWND box) {
  std::string list = "[";
  for (const HWND child : Children(box)) {
    if (_wcsicmp(ClassName(child).c_str(), L"Button") != 0 || !IsWindowVisible(child)) continue;
    if (list.size() > 1) list += ",";
    list += Json(WindowText(child));
  }
  return list + "]";
}

std::string Hex(const unsigned char* bytes, DWORD size) {
  std::string out;
  char digits[3];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    out += digits;
  }
  return out;
}

// The value as a 32-bit program reads it: the 32-bit view of the registry.
void ReportValue(const char* key, const char* name, const char* when) {
  std::string report = std::string("{\"event\":\"value\",\"when\":\"") + when + "\"";
  HKEY opened = nullptr;
  unsigned char data[1024];
  DWORD type = 0, size = sizeof data;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) == ERROR_SUCCESS &&
      RegQueryValueExA(opened, name, nullptr, &type, data, &size) == ERROR_SUCCESS) {
    char figures[64];
    std::snprintf(figures, sizeof figures, ",\"type\":%lu,\"size\":%lu", type, size);
    report += figures + std::string(",\"data\":\"") + Hex(data, size) + "\"}";
  } else {
    report += ",\"missing\":true}";
  }
  if (opened) RegCloseKey(opened);
  Emit(report);
}

void SetValue(const char* key, const char* name, const char* text) {
  HKEY opened = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(opened);
}

std::string ProcessImage(DWORD pid) {
  char path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return "";
  if (!QueryFullProcessImageNameA(process, 0, path, &size)) path[0] = '\0';
  CloseHandle(process);
  return path;
}

std::wstring Widen(const char* text) {
  std::wstring out;
  for (; *text; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

struct Robot {
  Options options;
  PROCESS_INFORMATION process{};
  HWND mainWindow = nullptr;
  std::string lastWindowReport;
  int linesReported = 0;
  std::set<HWND> answered;
  std::set<HWND> notepads;
  ULONGLONG deadline = 0;  // 0: none

  bool Running() { return WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }

  void FindMainWindow() {
    if (mainWindow && IsWindow(mainWindow)) return;
    const std::vector<HWND> found = TopLevelWindows(process.dwProcessId, L"UpdateEXE");
    mainWindow = found.empty() ? nullptr : found.front();
  }

  void ReportWindow() {
    FindMainWindow();
    if (!mainWindow) return;
    RECT frame{}, client{};
    GetWindowRect(mainWindow, &frame);
    GetClientRect(mainWindow, &client);
    const LONG style = GetWindowLongW(mainWindow, GWL_STYLE);
    char figures[512];
    std::snprintf(figures, sizeof figures,
                  "\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld,\"client_width\":%ld,"
                  "\"client_height\":%ld,\"style\":%lu,\"ex_style\":%lu,\"visible\":%s,"
                  "\"disabled\":%s,\"screen_width\":%d,\"screen_height\":%d",
                  frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                  client.right, client.bottom, static_cast<unsigned long>(style),
                  static_cast<unsigned long>(GetWindowLongW(mainWindow, GWL_EXSTYLE)),
                  IsWindowVisible(mainWindow) ? "true" : "false",
                  (style & WS_DISABLED) ? "true" : "false", GetSystemMetrics(SM_CXSCREEN),
                  GetSystemMetrics(SM_CYSCREEN));
    std::string report = "{\"event\":\"window\",\"class\":" + Json(ClassName(mainWindow)) +
                         ",\"title\":" + Json(WindowText(mainWindow)) + "," + figures;
    if (const HWND list = FindList(mainWindow)) {
      RECT rect{};
      GetWindowRect(list, &rect);
      MapWindowPoints(nullptr, mainWindow, reinterpret_cast<POINT*>(&rect), 2);
      char listFigures[256];
      std::snprintf(listFigures, sizeof listFigures,
                    ",\"id\":%ld,\"style\":%lu,\"ex_style\":%lu,\"x\":%ld,\"y\":%ld,"
                    "\"width\":%ld,\"height\":%ld}",
                    static_cast<long>(GetWindowLongW(list, GWL_ID)),
                    static_cast<unsigned long>(GetWindowLongW(list, GWL_STYLE)),
                    static_cast<unsigned long>(GetWindowLongW(list, GWL_EXSTYLE)), rect.left,
                    rect.top, rect.right - rect.left, rect.bottom - rect.top);
      report += ",\"list\":{\"class\":" + Json(ClassName(list)) + listFigures;
    }
    report += "}";
    if (report != lastWindowReport) Emit(report);
    lastWindowReport = report;
  }

  // Reports the lines added since the last call; false when the list did not
  // answer (the installer is busy and pumps no messages).
  bool ReportLines() {
    FindMainWindow();
    const HWND list = mainWindow ? FindList(mainWindow) : nullptr;
    if (!list) return false;
    DWORD_PTR count = 0;
    if (!SendTimed(list, LB_GETCOUNT, 0, 0, &count) || static_cast<LRESULT>(count) == LB_ERR)
      return false;
    for (; linesReported < static_cast<int>(count); ++linesReported) {
      DWORD_PTR length = 0;
      if (!SendTimed(list, LB_GETTEXTLEN, linesReported, 0, &length) ||
          static_cast<LRESULT>(length) == LB_ERR)
        return false;
      std::vector<wchar_t> text(length + 1, L'\0');
      DWORD_PTR copied = 0;
      if (!SendTimed(list, LB_GETTEXT, linesReported, reinterpret_cast<LPARAM>(text.data()), &copied))
        return false;
      char index[64];
      std::snprintf(index, sizeof index, "{\"event\":\"line\",\"index\":%d,\"text\":", linesReported);
      Emit(index + Json(std::wstring(text.data())) + "}");
    }
    return true;
  }

  // The first visible box that has not been answered yet.
  HWND PendingBox() {
    for (const HWND box : TopLevelWindows(process.dwProcessId, L"#32770"))
      if (IsWindowVisible(box) && !answered.count(box)) return box;
    return nullptr;
  }

  // A box that exists, shown or not yet, or an answered one not gone yet.
  bool AnyBox() { return !TopLevelWindows(process.dwProcessId, L"#32770").empty(); }

  void AnswerBox(HWND box) {
    ReportWindow();
    ReportLines();
    const HWND owner = GetWindow(box, GW_OWNER);
    FindMainWindow();
    std::string ownerName = "none";
    if (owner && owner == mainWindow) {
      ownerName = "MainWindow";
    } else if (owner) {
      ownerName = "other";
    }
    const bool ownerDisabled = owner && !IsWindowEnabled(owner);
    // Without a window manager, a box that comes up just after another
    // program's window has gone (Notepad) can lie under its owner on the
    // screen; its icon is read from the screen, so it is raised first.
    SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Emit("{\"event\":\"box\",\"caption\":" + Json(WindowText(box)) +
         ",\"text\":" + Json(WindowText(GetDlgItem(box, 0xFFFF))) + ",\"icon\":\"" + BoxIcon(box) +
         "\",\"owner\":\"" + ownerName + "\",\"buttons\":" + BoxButtons(box) +
         ",\"owner_disabled\":" + (ownerDisabled ? "true" : "false") + "}");
    answered.insert(box);
    if (options.answerAfterSeconds) Sleep(options.answerAfterSeconds * 1000);
    while (options.answerWhen && GetFileAttributesA(options.answerWhen) == INVALID_FILE_ATTRIBUTES &&
           (!deadline || GetTickCount64() < deadline))
      Sleep(kPollMs);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }

  // Reports and closes a Notepad window once it shows its title.
  bool CloseNotepad() {
    for (const HWND window : TopLevelWindows(0, L"Notepad")) {
      if (notepads.count(window) || !IsWindowVisible(window) || WindowText(window).empty()) continue;
      notepads.insert(window);
      const bool listAnswered = ReportLines();
      DWORD pid = 0;
      GetWindowThreadProcessId(window, &pid);
      char system[MAX_PATH] = {};
      GetSystemDirectoryA(system, MAX_PATH);
      Emit("{\"event\":\"notepad\",\"title\":" + Json(WindowText(window)) +
           ",\"program\":" + Json(Widen(ProcessImage(pid).c_str())) +
           ",\"system_directory\":" + Json(Widen(system)) +
           ",\"list_answered\":" + (listAnswered ? "true" : "false") + "}");
      PostMessageW(window, WM_CLOSE, 0, 0);
      return true;
    }
    return false;
  }

  int Run() {
    if (options.valueKey && options.setValue) SetValue(options.valueKey, options.valueName, options.setValue);
    if (options.valueKey) ReportValue(options.valueKey, options.valueName, "before");
    const int result = RunProgram();
    if (options.valueKey && result != 2) ReportValue(options.valueKey, options.valueName, "after");
    return result;
  }

  int RunProgram() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(options.show);
    std::string commandLine = std::string("\"") + options.program + "\"";
    if (!CreateProcessA(options.program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        options.cwd, &startup, &process)) {
      std::fprintf(stderr, "robot: cannot start %s (error %lu)\n", options.program, GetLastError());
      return 2;
    }
    char started[64];
    std::snprintf(started, sizeof started, "{\"event\":\"start\",\"pid\":%lu}", process.dwProcessId);
    Emit(started);

    deadline = options.timeoutSeconds ? GetTickCount64() + options.timeoutSeconds * 1000ULL : 0;
    ULONGLONG quietSince = GetTickCount64();
    ULONGLONG closeAt = 0;
    bool idleReported = false;
    while (Running()) {
      if (deadline && GetTickCount64() >= deadline) {
        ReportLines();
        char timeout[64];
        std::snprintf(timeout, sizeof timeout, "{\"event\":\"timeout\",\"seconds\":%u}",
                      options.timeoutSeconds);
        Emit(timeout);
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        return 3;
      }
      if (options.closeNotepad && CloseNotepad()) {
        quietSince = GetTickCount64();
      } else if (const HWND box = PendingBox()) {
        AnswerBox(box);
        idleReported = false;
        quietSince = GetTickCount64();
      } else if (AnyBox()) {
        quietSince = GetTickCount64();
      } else if (!idleReported && !answered.empty() && GetTickCount64() - quietSince >= kIdleMs) {
        // The boxes are gone and the process lives on: it is in its message
        // loop when the list answers and no new box has begun meanwhile.
        if (ReportLines() && !AnyBox()) {
          ReportWindow();  // as the box left it
          Emit("{\"event\":\"idle\"}");
          idleReported = true;
          if (options.closeWhenIdle) closeAt = GetTickCount64() + options.holdSeconds * 1000ULL;
        }
      }
      if (closeAt && GetTickCount64() >= closeAt && mainWindow) {
        Emit("{\"event\":\"close\"}");
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        closeAt = 0;
      }
      WaitForSingleObject(process.hProcess, kPollMs);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    char exited[64];
    std::snprintf(exited, sizeof exited, "{\"event\":\"exit\",\"code\":%lu}", code);
    Emit(exited);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
  }
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(arg, "--show") == 0 && hasValue) {
      options->show = std::atoi(argv[++i]);
    } else if (std::strcmp(arg, "--timeout") == 0 && hasValue) {
      options->timeoutSeconds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(arg, "--hold") == 0 && hasValue) {
      options->holdSeconds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(arg, "--answer-after") == 0 && hasValue) {
      options->answerAfterSeconds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(arg, "--answer-when") == 0 && hasValue) {
      options->answerWhen = argv[++i];
    } else if (std::strcmp(arg, "--value") == 0 && i + 2 < argc) {
      options->valueKey = argv[++i];
      options->valueName = argv[++i];
    } else if (std::strcmp(arg, "--set-value") == 0 && hasValue) {
      options->setValue = argv[++i];
    } else if (std::strcmp(arg, "--close-notepad") == 0) {
      options->closeNotepad = true;
    } else if (std::strcmp(arg, "--cwd") == 0 && hasValue) {
      options->cwd = argv[++i];
    } else if (std::strcmp(arg, "--close-when-idle") == 0) {
      options->closeWhenIdle = true;
    } else if (arg[0] == '-' || options->program) {
      return false;
    } else {
      options->program = arg;
    }
  }
  return options->program != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Robot robot;
  if (!ParseOptions(argc, argv, &robot.options)) {
    std::fprintf(stderr,
                 "usage: robot [--show N] [--timeout SECONDS] [--close-when-idle] [--hold SECONDS] "
                 "[--answer-after SECONDS] [--answer-when FILE] [--cwd DIR] [--value KEY NAME] [--set-value TEXT] "
                 "[--close-notepad] PROGRAM\n");
    return 2;
  }
  return robot.Run();
}
