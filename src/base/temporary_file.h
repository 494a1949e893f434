// A temporary file beside a target under a name that nothing had (a rebuilt
// archive's "NAME.tmp", "NAME.000", ...), created exclusively so that no one
// else's file is ever taken over or removed; and the commit of a temporary
// into the target's place. The new file of a game file is named by
// base/file_swap.h ("NAME.qxnew", which a run may take over), the tools'
// outputs by tools/common/output_file.h.
#pragma once

struct PlatformFile;

// Writes into `result` (260 bytes) a path beside `path` under which nothing
// exists yet: its name with ".tmp", then ".000", ".001", ... False when the
// candidate would pass 259 characters (`result` then holds as much as fits).
bool MakeTemporaryName(const char* path, char* result);

enum class TemporaryUse {
  Plain,      // the caller removes it on every failure
  Registered  // on TempFileList before it is created, so that the fatal exit deletes it
};

// Creates a new file beside `target` under the first free name and returns
// it, with its path in `path` (260 bytes) and, when registered, its index in
// TempFileList in `*index`. A name that another program takes between the
// look and the create moves on to the next (a registered one is marked
// finished again). Null when no name fits (`path` then empty) or a free name
// cannot be created (`path` then names it).
PlatformFile* CreateTemporaryBeside(const char* target, char* path, TemporaryUse use, int* index);

// How a committed temporary takes the name of its target.
enum class ReplaceRule {
  OneStep,  // FileReplace: one atomic step, whatever holds the target
  Swap      // SwapInFile: one step, or the old file steps aside (a game file)
};

// The step of a commit that failed, or Done.
enum class CommitStep { Done, Write, Flush, Sync, Close, Replace };

struct CommitResult {
  CommitStep failed;
  int reason;  // errno just after the failed step; for Write, as the caller left it
};

// Commits the open temporary `file`, named `temporary`, beside `target`:
// flushes it, syncs its data to the disk, closes it and puts it in the place
// of `target` under `rule`, in that order, so that a crash leaves the old file
// or the whole new one. `written` false says the caller's writes failed: the
// file is only closed. On every failure the temporary is removed and
// `target` is as it was.
CommitResult CommitTemporary(PlatformFile* file, const char* temporary, const char* target, bool written,
                             ReplaceRule rule);

// The two halves of CommitTemporary, for a writer that closes another file
// between them: the first flushes, syncs and closes `file`, the second puts
// the closed temporary in the place of `target`. Each removes the temporary
// when it fails; call the second only once the first is Done.
CommitResult CloseTemporary(PlatformFile* file, const char* temporary, bool written);
CommitResult PlaceTemporary(const char* temporary, const char* target, ReplaceRule rule);
