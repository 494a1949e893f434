// The shipped program's seam: nothing counted, ended or failed.
#include "platform/call_seam.h"

bool NotePlatformCall(PlatformCall) { return false; }
