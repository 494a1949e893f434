// What the update knows about itself and about the installed game.
#pragma once

#include "platform/handles.h"

constexpr unsigned kPathSize = 260;          // paths: at most 259 characters and the terminator
constexpr unsigned kGameFileNameSize = 256;  // at most 255 characters
constexpr unsigned kVersionSize = 16;        // at most 15 characters

extern InstanceHandle ProgramInstance;
extern char GameDirectory[kPathSize];  // always ends with a backslash once found
extern char GameFileName[kGameFileNameSize];
extern char InstalledVersion[kVersionSize];
extern const char UpdateVersion[];  // "1.1.0"
