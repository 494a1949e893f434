// The message box convention: caption "Quorvelle Update", the single OK
// button, the answer never examined.
#pragma once

void ShowErrorBox(const char* text);   // owner MainWindow, error icon
void ShowNoticeBox(const char* text);  // owner MainWindow, no icon
