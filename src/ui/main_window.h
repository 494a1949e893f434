// The progress window and its output list.
#pragma once

#include "platform/handles.h"

extern WindowHandle MainWindow;
extern WindowHandle OutputList;
