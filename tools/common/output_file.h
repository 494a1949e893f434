// Where the tools write a file: their paths are the system's own (Unix paths
// on Linux, where "\" and ":" are parts of names; Windows paths on Windows),
// and a new file is made under a temporary name beside its target.
#pragma once

#include <string>

struct PlatformFile;

// `name` inside `directory` (null: the current directory).
std::string FileInDirectory(const char* directory, const std::string& name);

// Creates a new file beside `target` under a name that no directory entry
// has, a dangling link included: the target's name up to its last dot with
// ".tmp", else ".000" to ".999", cut so that it is no longer than the
// target's own name (so a name the directory takes leaves room for it).
// Returns it with its path in `temporary`; null, with errno telling why,
// when it cannot be created.
PlatformFile* CreateTemporaryFor(const std::string& target, std::string* temporary);
