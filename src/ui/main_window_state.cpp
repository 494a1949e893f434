/*
 * Defines the two window handles apart from the code that creates the windows.
 */
#include "ui/main_window.h"

WindowHandle MainWindow = nullptr;
WindowHandle OutputList = nullptr;
