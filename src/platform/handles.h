// Handles that the core passes through without looking inside them.
#pragma once

#include <cstdint>

struct PlatformWindow;
using WindowHandle = PlatformWindow*;   // HWND on Windows; null means none

struct PlatformInstance;
using InstanceHandle = PlatformInstance*;  // HINSTANCE on Windows
