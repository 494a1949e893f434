// The version that this update installs and the version found installed.
#pragma once

#include "base/version_key.h"

// Defined beside the table that the program carries, from the same description.
extern const char UpdateVersion[];

// Read once by the installation probe before the work phase; every entry of
// the table is gated against it, also after the table has set the new version.
extern char InstalledVersion[kVersionSize];
