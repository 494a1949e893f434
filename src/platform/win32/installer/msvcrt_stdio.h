// Read ahead of every source of the installer (cmake/installer.cmake): the
// printf family is the run time's own, in msvcrt.dll, rather than mingw's,
// which the C++ library would turn on for every source that includes one of
// its headers, at about 18 KB of code. Format strings are then checked
// against the run time's rules (-Wformat), and the conversions the installer
// uses (%s, %d, %u, %x, %c, widths and precisions, I64) print the same in both.
#pragma once

#define __USE_MINGW_ANSI_STDIO 0
#include <inttypes.h>
#include <stdio.h>
