/*
 * Defines the program-wide state; each array starts zero-filled, an empty string.
 */
#include "app/game.h"

InstanceHandle ProgramInstance = nullptr;
char GameDirectory[kPathSize];
char GameFileName[kGameFileNameSize];
char InstalledVersion[kVersionSize];
const char UpdateVersion[] = "1.1.0";
