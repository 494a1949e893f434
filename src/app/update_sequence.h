// The update sequence: the run from the program's start through its tests
// to the work phase, which WinMain hands over to at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/entry.h"
#include "platform/handles.h"

struct ProcessAction;

// The entry point of the program (win_main.cpp). The previous instance and
// the command line are ignored. Returns 0 in every outcome.
extern "C" int QV_WINAPI WinMain(InstanceHandle instance, InstanceHandle previous,
                                 char* commandLine, int showState);

// The mutex that one running copy of the update holds, in the global
// namespace: copies in two sessions would write the same game files and the
// same machine-wide registry value.
extern const char kRunningMutex[];

// The whole run: the window, the mutex of a running copy, the banner, the
// installation, the version, the free space, then the work phase over
// `table`. `showState` goes to ShowMainWindow. Returns 0 in every outcome.
int RunUpdateSequence(InstanceHandle instance, int showState, const ProcessAction* table);

// The three banner lines: copyright, build date and time, "Searching for
// Quorvelle".
void LogBanner();

// The box for too little free space: "You need at least Nmb of free
// harddrive space for this update to install!" with `required` bytes in MiB,
// rounded up (37 for 38,797,312 bytes).
void FormatNoRoomText(std::uint64_t required, char* text, std::size_t size);

// Asks for the free space of the game directory's volume and logs it when there is
// enough; otherwise shows the error box and returns false.
bool CheckFreeSpace();
