/*
 * Answers the platform question for POSIX builds with a constant.
 */
#include "platform/system.h"

bool PlatformIsWindows() { return false; }
