// A stand-in for the game's executable, in the demo installation (1.0.0) and
// in the demo payload (1.1.0): it only says which version it is.
#include <windows.h>

#ifndef QUORVELLE_VERSION
#define QUORVELLE_VERSION "1.0.0"
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  MessageBoxA(nullptr, "Quorvelle " QUORVELLE_VERSION "\n\nThe demo installation's stand-in for the game.",
              "Quorvelle", MB_OK | MB_ICONINFORMATION);
  return 0;
}
