// Putting a complete new file in the place of a game file. The new contents
// are written beside the target under its new-file name, and the old file,
// where it must step aside, goes to its old-file name. "NAME.qxnew",
// "NAME.qxold" and "NAME.qxold1" to "NAME.qxold9" are ours alone, so that a
// run may remove what an earlier run left under them. Where they do not fit
// in 259 characters (or a player's directory has the name), the file goes to
// NAME with its last character changed: such a name cannot be told from a
// player's file, so only one that nothing has is ever taken, and what a
// killed run leaves under it is never removed.
#pragma once

#include "platform/files.h"

// The new-file name of `path` into `result` (260 bytes): `path` + ".qxnew",
// or, when that passes 259 characters or is a directory (a player's, never
// removed), the first of `path` with its last character (a double-byte one as
// a whole) changed to "~", "!", "$", "%" or "&" that nothing has; it fits
// whenever `path` does. False when `path` is empty or every such name is
// taken. `*found`, when given, receives what the name holds now: None, or
// for ".qxnew" what a killed run left there.
bool NewFilePath(const char* path, char* result, PathKind* found = nullptr);

// The old-file name of `path`: `path` + ".qxold", where a swap leaves the old
// file while it steps aside, and where a later run looks for what a swap
// killed between its two renames left. False when that passes 259
// characters or is a directory: the old file then steps aside to a short
// name, which no later run takes for its own. `*found` as above.
bool OldFilePath(const char* path, char* result, PathKind* found = nullptr);

// True when the old file of the existing `target` will have a name to step
// aside to, as far as can be seen without changing anything: the old-file
// name is free, or holds a file that opens for deletion while one of
// "NAME.qxold1" to "NAME.qxold9" is free for it to move to; or else a short
// name ("#", "@", "^", "{" or "}" for the last character) is free.
bool CanStepAside(const char* target);

// Puts the closed file `fresh` in the place of `target`. First in one atomic
// step (FileReplace); when that fails while `target` is a plain file, which a
// program that shares it for deletion or maps it causes, `target` is renamed
// to its old-file name and `fresh` into its place, and the old file is
// deleted, or, while a view of it stays mapped, left to be deleted at the
// next restart or by the next run that writes this file. A file that an
// earlier swap left under the old-file name and that cannot be deleted yet
// moves on to a free "NAME.qxold1" to "NAME.qxold9" first; without one, or
// where the old-file name does not serve, the old file takes a free short
// name. The hidden and system attributes of `target` stay. True once `fresh`
// has the name `target`; false with `target` as it was.
bool SwapInFile(const char* fresh, const char* target);

// Removes the files that earlier runs left under the old-file name of
// `target` and under "NAME.qxold1" to "NAME.qxold9", where they can be
// deleted; true when none is left there.
bool RemoveOldFile(const char* target);

// Gives a file that a swap killed between its two renames left under the
// old-file name of `target` its name back, while nothing has that name: the
// state of a swap that never began.
void RestoreOldFile(const char* target);
