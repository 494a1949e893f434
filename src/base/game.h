// What every layer above the platform knows of the program and of the game's
// place on the machine.
#pragma once

#include "platform/handles.h"

constexpr unsigned kPathSize = 260;  // paths: at most 259 characters and the terminator

// Set by WinMain first of all; windows are made and payload resources found under it.
extern InstanceHandle ProgramInstance;

// Filled by the installation probe from the registry, always ending with a
// backslash; every file of the game is read or written through GamePath.
extern char GameDirectory[kPathSize];

// The caption of every box of the program, the fatal exit's included.
extern const char kBoxCaption[];  // "Quorvelle Update"

// Where the publisher records the installed version: the installation probe
// reads it and the update's last entry sets it, so that the next run sees it.
constexpr unsigned kVersionSize = 16;  // at most 15 characters
extern const char kPublisherKey[];  // SOFTWARE\Tavistrand\Quorvelle, below HKEY_LOCAL_MACHINE
extern const char kVersionValue[];  // "Version", below kPublisherKey
