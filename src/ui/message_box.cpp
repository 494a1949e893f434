#include "ui/message_box.h"

#include "platform/window.h"
#include "ui/main_window.h"

const char kBoxCaption[] = "Quorvelle Update";

void ShowErrorBox(const char* text) { ShowMessageBox(MainWindow, text, kBoxCaption, kMbIconError); }

void ShowNoticeBox(const char* text) { ShowMessageBox(MainWindow, text, kBoxCaption, kMbOk); }

void ShowFatalBox(const char* text) { ShowMessageBox(nullptr, text, kBoxCaption, kMbIconError); }
