// The update sequence: the run from the program's start through its tests
// to the work phase, which WinMain hands over to at once.
#pragma once

#include <cstdint>

#include "platform/entry.h"
#include "platform/handles.h"

struct ProcessAction;

// The entry point of the program (win_main.cpp). The previous instance and
// the command line are ignored. Returns 0 in every outcome.
extern "C" int QV_WINAPI WinMain(InstanceHandle instance, InstanceHandle previous,
                                 char* commandLine, int showState);

// The whole run: the window and the banner, the installation, the version,
// the free space, then the work phase over `table`. `showState` goes to
// ShowMainWindow. Returns 0 in every outcome.
int RunUpdateSequence(InstanceHandle instance, int showState, const ProcessAction* table);

// The three banner lines: copyright, build date and time, "Searching for
// Quorvelle".
void LogBanner();

// Asks for the free space of the game directory's volume and logs it when there is
// enough; otherwise shows the error box and returns false.
bool CheckFreeSpace();
