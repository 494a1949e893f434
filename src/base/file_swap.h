// Putting a complete new file in the place of a game file. The new contents
// are written beside the target under its new-file name, and the old file,
// where it must step aside, goes to its old-file name; both names are ours
// alone, so that a run may remove what a killed run left under them.
#pragma once

#include "platform/files.h"

// The new-file name of `path` into `result` (260 bytes): `path` + ".qxnew",
// or, when that passes 259 characters or is a directory (a player's, never
// removed), `path` with its last character changed to "~" ("_" where it is
// "~"), which fits whenever `path` does. False when `path` is empty. `*found`,
// when given, receives what the name holds now (the look that chose it).
bool NewFilePath(const char* path, char* result, PathKind* found = nullptr);

// The old-file name of `path` the same way: ".qxold", or the last character
// changed to "#" ("_" where it is "#").
bool OldFilePath(const char* path, char* result, PathKind* found = nullptr);

// Puts the closed file `fresh` in the place of `target`. First in one atomic
// step (FileReplace); when that fails while `target` is a plain file, which a
// program that shares it for deletion or maps it causes, `target` is renamed
// to its old-file name and `fresh` into its place, and the old file is
// deleted, or, while a view of it stays mapped, left to be deleted at the
// next restart or by the next run that writes this file. The hidden and
// system attributes of `target` stay. True once `fresh` has the name
// `target`; false with `target` as it was.
bool SwapInFile(const char* fresh, const char* target);

// Removes a file that an earlier run left under the old-file name of
// `target`; true when none is left there.
bool RemoveOldFile(const char* target);

// Gives a file that a swap killed between its two renames left under the
// old-file name of `target` its name back, while nothing has that name: the
// state of a swap that never began.
void RestoreOldFile(const char* target);
