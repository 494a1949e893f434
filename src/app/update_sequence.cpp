#include "app/update_sequence.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "actions/process_actions.h"
#include "actions/update_version.h"
#include "actions/work_phase.h"
#include "app/installation_probe.h"
#include "base/paths.h"
#include "base/program_wide_state.h"
#include "platform/drive_space.h"
#include "platform/named_mutex.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/output_log.h"

void LogBanner() {
  // __DATE__ is "Mmm dd yyyy"; with SOURCE_DATE_EPOCH set, the commit's date.
  OutputMessage("Copyright (c) %.4s Tavistrand\n", &__DATE__[7]);
  OutputMessage("Update utility: %s %s\n", __DATE__, __TIME__);
  OutputMessage("Searching for Quorvelle\n");
}

const char kRunningMutex[] = "Global\\QuorvelleUpdate";

void FormatNoRoomText(std::uint64_t required, char* text, std::size_t size) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const std::uint64_t megabytes = required / kMiB + (required % kMiB != 0 ? 1 : 0);
  std::snprintf(text, size, "You need at least %" PRIu64 "mb of free harddrive space for this update to install!",
                megabytes);
}

// Asked of the game directory itself, not of its drive letter's root: a
// directory written as \\?\X:\ or reached through a junction, a mounted
// folder or a link lies on another volume than its letter says.
bool CheckFreeSpace() {
  std::uint64_t freeBytes = 0;
  if (!GetDirectoryFreeSpace(GameDirectory, &freeBytes)) {
    char text[96];
    std::snprintf(text, sizeof text, "Can't get the free disk space for this system! (Error:%x)",
                  static_cast<unsigned>(LastSystemError()));
    ShowErrorBox(text);
    return false;
  }
  if (freeBytes < RequiredFreeSpace) {
    char text[96];
    FormatNoRoomText(RequiredFreeSpace, text, sizeof text);
    ShowErrorBox(text);
    return false;
  }
  OutputMessage("Free Space: %" PRIu64 "k\n", freeBytes >> 10);
  return true;
}

// Each failed test ends the run with its box alone: no line is logged for it,
// and nothing on the machine has been changed.
int RunUpdateSequence(InstanceHandle instance, int showState, const ProcessAction* table) {
  ProgramInstance = instance;
  CreateMainWindow();
  // A second copy would write the same files and the same value: it stops
  // with its box alone, owned by its MainWindow, which it never shows, so
  // that the only progress window on the screen is the first copy's. When
  // no mutex can be made at all the run goes on unguarded.
  if (HoldNamedMutex(kRunningMutex) == MutexHold::HeldElsewhere) {
    ShowErrorBox("The Quorvelle update is already running.");
    return 0;
  }
  LogBanner();
  ShowMainWindow(showState);

  if (!FindInstallation(GameDirectory, GameFileName)) {
    ShowErrorBox(
        "Can't find the game Quorvelle on this system, You must have the game installed for this "
        "update to work correctly.");
    return 0;
  }
  OutputMessage("Destination is %s\n", GameDirectory);

  if (!ReadInstalledVersion(InstalledVersion)) {
    ShowErrorBox("Can't find the version number for Quorvelle!");
    return 0;
  }
  OutputMessage("Current Version: %s\n", InstalledVersion);

  if (std::strcmp(InstalledVersion, UpdateVersion) == 0) {
    ShowNoticeBox("This update is already installed.");
    return 0;
  }
  if (!CheckFreeSpace()) return 0;

  return RunWorkPhase(table);
}
