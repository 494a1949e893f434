// A stand-in for the game's executable in the demo installation: it only says
// which version it is.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  MessageBoxA(nullptr, "Quorvelle 1.0.0\n\nThe demo installation's stand-in for the game.",
              "Quorvelle", MB_OK | MB_ICONINFORMATION);
  return 0;
}
