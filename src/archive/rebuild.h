// The rebuild of an archive from queued patch files: each patch file replaces
// every old entry of its name (letters A to Z without regard to case) or
// joins the archive. The new archive is written beside the old one under a
// temporary name, flushed, synced and closed, the old one is closed, and the
// new one then takes the old one's place in one atomic step; the old archive
// stays whole until then. Entry
// data stream through one 8192-byte buffer. Every failure ends the process
// through FatalError, which deletes the temporary archive.
#pragma once

#include <cstdint>

struct PlatformFile;
struct QxfHeaderBlock;

struct FileProcessNode {
  char* path;             // owned; a pattern for the directory search
  FileProcessNode* next;  // the node queued before this one
};

extern FileProcessNode* FileProcessList;  // the path queued last comes first

// Queues GamePath(name); returns the stored path, or null when GamePath
// refuses the name (it then names nothing and nothing is queued).
const char* QueuePatchFile(const char* name);
// Queues `path` as given (the tools' paths).
const char* QueuePatchPath(const char* path);
void ClearFileProcessList();

// The archive to rebuild: a name in the game directory, or a path as given.
void SetRebuildTarget(const char* name);
void SetRebuildTargetPath(const char* path);
// T into `result` (260 bytes); false, with `result` empty, when there is no
// target or its path would pass 259 characters.
bool RebuildTargetPath(char* result);

// The files that FileProcessList names, directories aside, and in
// `nameBytes` (may be null) the sum of their names' lengths + 1.
std::uint32_t CountPatchFiles(std::uint64_t* nameBytes);

enum class CopyResult { Done, ReadFailed, WriteFailed };
CopyResult CopyBytes(PlatformFile* source, PlatformFile* target, std::uint32_t count);

// Told the bytes of every chunk that CopyBytes has copied, for a tool's
// progress bar; none by default (null), as in the installer.
struct CopyProgress {
  void (*report)(void* context, std::uint32_t bytes);
  void* context;
};
void SetCopyProgress(const CopyProgress* progress);

// Rebuilds RebuildTarget from FileProcessList and empties the list. With no
// patch file found it returns at once: nothing is opened or created.
void RebuildArchive();

// The same from an empty old archive held in memory: writes a new archive at
// `path` from FileProcessList (also with no file) and empties the list. The
// caller refuses an existing `path`.
void CreateArchive(const char* path);

// Caps the times taken from patch files (old entries keep theirs);
// 0xFFFFFFFF, the default, takes them as they are.
void SetNewEntryTimeLimit(std::uint32_t limit);

// The last byte that the format's 32-bit offsets can reach: an archive's
// data must end at or before it.
constexpr std::uint64_t kLargestArchiveOffset = 0xFFFFFFFFu;

// Ends the process as the rebuild of the archive at `target` ends once its
// data would pass kLargestArchiveOffset: the write error naming the temporary
// it would write (the create error when no temporary name fits).
void StopRebuildPastOffsets(const char* target);
