#include "extraction/game_file.h"

#include "base/file_swap.h"
#include "base/program_wide_state.h"

namespace {

// `kind` is what QueryPath just gave for `path`.
bool IsReplaceable(const char* path, PathKind kind) { return kind == PathKind::File && FileOpensForReplace(path); }

}  // namespace

// Read-only is tested on the attribute: a process with administrator rights
// (or Wine run as root) may open such a file for writing all the same.
bool IsReplaceableFile(const char* path) { return IsReplaceable(path, QueryPath(path)) && CanStepAside(path); }

bool CanReplaceGameFile(const char* name, GameFilePaths* paths) {
  GameFilePaths own;
  GameFilePaths& names = paths != nullptr ? *paths : own;
  if (!GamePath(name, names.path) || !NewFilePath(names.path, names.fresh, &names.leftover)) return false;
  if (names.leftover != PathKind::None && !IsReplaceable(names.fresh, names.leftover)) return false;
  const PathKind target = QueryPath(names.path);
  if (target == PathKind::None) return QueryPath(GameDirectory) == PathKind::Directory;
  return IsReplaceable(names.path, target) && CanStepAside(names.path);
}
