#include <cstring>

#include "actions/process_actions.h"
#include "actions/work_phase.h"
#include "app/installation_probe.h"
#include "app/update_sequence.h"
#include "base/game.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/output_log.h"

// Each failed test ends the run with its box alone: no line is logged for it,
// and nothing on the machine has been changed.
extern "C" int QV_WINAPI WinMain(InstanceHandle instance, InstanceHandle, char*, int showState) {
  ProgramInstance = instance;
  CreateMainWindow();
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

  return RunWorkPhase(ProcessActionTable);
}
