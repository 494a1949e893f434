// Where the publisher records the installed version: the installation probe
// reads it and the update's last entry sets it, so that the next run sees it.
#pragma once

constexpr unsigned kVersionSize = 16;  // at most 15 characters
extern const char kPublisherKey[];  // SOFTWARE\Tavistrand\Quorvelle, below HKEY_LOCAL_MACHINE
extern const char kVersionValue[];  // "Version", below kPublisherKey
