// Holds a file open as a running game holds its data: CreateFileA with no
// sharing, so that no other process may open, replace or delete it. Creates
// MARKER once it holds the file, and lets go when RELEASE exists (or after
// two minutes).
//
//   holdfile PATH MARKER RELEASE
// Exit code: 0, 1 when PATH could not be opened, 2 for bad usage.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: holdfile PATH MARKER RELEASE\n");
    return 2;
  }
  const HANDLE held = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "holdfile: cannot open %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  const HANDLE marker = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  for (int waited = 0; waited < 120000 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES;
       waited += 20)
    Sleep(20);
  CloseHandle(held);
  return 0;
}
