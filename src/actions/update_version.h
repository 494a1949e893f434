// The version that this update installs, where the publisher records the
// installed one, and the version found installed.
#pragma once

constexpr unsigned kVersionSize = 16;  // at most 15 characters

extern const char UpdateVersion[];  // "1.1.0"
extern const char kPublisherKey[];  // SOFTWARE\Tavistrand\Quorvelle, below HKEY_LOCAL_MACHINE
extern const char kVersionValue[];  // "Version", below kPublisherKey

// Read once by the installation probe before the work phase; every entry of
// the table is gated against it, also after the table has set the new version.
extern char InstalledVersion[kVersionSize];
