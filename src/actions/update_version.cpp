/*
 * Holds the installed version's text; it starts zero-filled, so empty.
 */
#include "actions/update_version.h"

char InstalledVersion[kVersionSize];
