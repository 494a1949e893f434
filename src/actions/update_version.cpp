#include "actions/update_version.h"

const char UpdateVersion[] = "1.1.0";
const char kPublisherKey[] = "SOFTWARE\\Tavistrand\\Quorvelle";
const char kVersionValue[] = "Version";
char InstalledVersion[kVersionSize];
