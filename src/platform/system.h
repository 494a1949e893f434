// Facts about the system the program runs on.
#pragma once

// True on Windows, whose file names have rules of their own (devices, and
// trailing dots and spaces that the system drops).
bool PlatformIsWindows();
