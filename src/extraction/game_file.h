// Whether a file of the game directory can be replaced now, checked before
// anything is written: a file is only ever replaced whole, from a complete
// new file beside it under its new-file name (base/file_swap.h).
#pragma once

#include "base/paths.h"
#include "platform/files.h"

// True when `path` is a plain file, not read-only, that opens now for writing
// and deletion while sharing with others, and whose old file will have a name
// to step aside to if the replace is refused (CanStepAside). A directory, a
// read-only file or a file that a running program holds without sharing is
// not.
bool IsReplaceableFile(const char* path);

// The names of a game file's replacement, as its check found them.
struct GameFilePaths {
  char path[kPathSize];   // GamePath(name)
  char fresh[kPathSize];  // its new-file name
  PathKind leftover;      // what `fresh` held: None, or a killed run's file
};

// True when GamePath(name) can be written through its new file: the name is
// accepted, a new-file name is free or holds a replaceable file that a killed
// run left, and either nothing is at the path and the game directory exists,
// or a replaceable file is there (IsReplaceableFile). Nothing stays open or
// changes after the check. `paths`, when given, receives the names looked at.
bool CanReplaceGameFile(const char* name, GameFilePaths* paths = nullptr);
