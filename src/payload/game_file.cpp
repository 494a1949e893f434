#include "payload/game_file.h"

#include <cstring>

#include "base/game.h"
#include "base/paths.h"
#include "platform/files.h"

const char kNewFileSuffix[] = ".qxnew";

bool NewFilePath(const char* path, char* result) {
  const std::size_t length = std::strlen(path);
  result[0] = '\0';
  if (length + sizeof kNewFileSuffix > kPathSize) return false;
  std::memcpy(result, path, length);
  std::memcpy(result + length, kNewFileSuffix, sizeof kNewFileSuffix);
  return true;
}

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
