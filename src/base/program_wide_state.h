// The program-wide state that the layers above the platform share: the
// instance, the game's directory and the caption of every box.
#pragma once

#include "base/paths.h"
#include "platform/handles.h"

// Set by WinMain first of all; windows are made and payload resources found under it.
extern InstanceHandle ProgramInstance;

// Filled by the installation probe from the registry, always ending with a
// backslash; every file of the game is read or written through GamePath.
extern char GameDirectory[kPathSize];

// The caption of every box of the program, the fatal exit's included.
extern const char kBoxCaption[];  // "Quorvelle Update"
