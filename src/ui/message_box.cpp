/*
 * Shows a text in a modal box that disables MainWindow meanwhile, or has no owner while that is
 * null.
 */
#include "ui/message_box.h"

#include "base/program_wide_state.h"
#include "platform/window.h"
#include "ui/main_window.h"

void ShowErrorBox(const char* text) { ShowMessageBox(MainWindow, text, kBoxCaption, kMbIconError); }

void ShowNoticeBox(const char* text) { ShowMessageBox(MainWindow, text, kBoxCaption, kMbOk); }

