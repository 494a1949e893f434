// What the update knows about itself and about the installed game.
#pragma once

#include "platform/handles.h"

constexpr unsigned kPathSize = 260;  // paths: at most 259 characters and the terminator

extern InstanceHandle ProgramInstance;
extern char GameDirectory[kPathSize];  // always ends with a backslash once found
extern char GameFileName[256];
extern char InstalledVersion[16];
extern const char UpdateVersion[];     // "1.1.0"
