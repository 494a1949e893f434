/*
 * Runs the action table and turns its result into one box; only success enters the message loop,
 * keeping the window open.
 */
#include "actions/work_phase.h"

#include "actions/process_actions.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

int RunWorkPhase(const ProcessAction* table) {
  if (RunProcessActions(table) == 0) {
    ShowErrorBox("There was a error copying the files. This update did not compleate.");
    return 0;
  }
  ShowNoticeBox("Quorvelle is now updated!\nTo Exit click on the X in the upper right corner.");
  RunMessageLoop();
  return 0;
}
