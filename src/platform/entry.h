// The calling convention of the program's entry point.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define QV_WINAPI __attribute__((stdcall))
#else
#define QV_WINAPI
#endif
