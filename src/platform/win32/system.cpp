/*
 * Tells portable code that it runs on the Windows build.
 */
#include "platform/system.h"
#include "platform/call_seam.h"

bool PlatformIsWindows() {
  NotePlatformCall(PlatformCall::PlatformIsWindows);
  return true;
}
