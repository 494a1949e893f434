// The message box convention: caption "Quorvelle Update", the single OK
// button, the answer never examined.
#pragma once

extern const char kBoxCaption[];  // "Quorvelle Update"

void ShowErrorBox(const char* text);   // owner MainWindow, error icon
void ShowNoticeBox(const char* text);  // owner MainWindow, no icon
void ShowFatalBox(const char* text);   // no owner, error icon
