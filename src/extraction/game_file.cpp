#include "extraction/game_file.h"

#include "base/file_swap.h"
#include "base/paths.h"
#include "base/program_wide_state.h"
#include "platform/files.h"

// Read-only is tested on the attribute: a process with administrator rights
// (or Wine run as root) may open such a file for writing all the same.
bool IsReplaceableFile(const char* path) {
  return QueryPath(path) == PathKind::File && FileOpensForReplace(path);
}

bool CanReplaceGameFile(const char* name) {
  char path[kPathSize], fresh[kPathSize];
  if (!GamePath(name, path) || !NewFilePath(path, fresh)) return false;
  const PathKind leftover = QueryPath(fresh);
  if (leftover != PathKind::None && !IsReplaceableFile(fresh)) return false;
  if (QueryPath(path) == PathKind::None) return QueryPath(GameDirectory) == PathKind::Directory;
  return IsReplaceableFile(path);
}
