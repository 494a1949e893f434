// The progress window: MainWindow, a list box OutputList over its whole
// client area, and the message loop that keeps it open after the update.
#pragma once

#include <cstdint>

#include "platform/handles.h"

extern WindowHandle MainWindow;  // null until CreateMainWindow made it
extern WindowHandle OutputList;  // null until CreateMainWindow made it

// Registers the class "UpdateEXE" and creates MainWindow (hidden) and
// OutputList under ProgramInstance. Results are not examined: either handle
// stays null when its window could not be made.
void CreateMainWindow();

// Shows MainWindow with `showState`, paints it at once and gives it the focus.
void ShowMainWindow(int showState);

// The class's window procedure: WM_SIZE fits OutputList to the client area,
// WM_CLOSE posts the quit message without destroying the window.
std::intptr_t MainWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);

// Dispatches the thread's messages until the quit message arrives. Returns
// at once without MainWindow: no window is left whose close could post it.
void RunMessageLoop();
