// The shipped program's seam: nothing.
#include "platform/call_seam.h"

void NotePlatformCall(PlatformCall) {}
