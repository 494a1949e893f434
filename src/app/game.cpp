#include "app/game.h"

InstanceHandle ProgramInstance = nullptr;
char GameDirectory[kPathSize];
char GameFileName[256];
char InstalledVersion[16];
const char UpdateVersion[] = "1.1.0";
