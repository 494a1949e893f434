// The actions on a file of the game directory that write nothing: delete and view.
#include <cstdio>

#include "actions/process_actions.h"
#include "base/paths.h"
#include "platform/files.h"
#include "platform/process.h"
#include "ui/message_box.h"

namespace {

constexpr std::size_t kViewBoxSize = 260;  // at most 259 characters

// Notepad of the system directory, never one found in the current directory
// or along PATH: the update runs with administrator rights.
bool NotepadPath(char* result) {
  char system[kPathSize];
  return GetSystemFolder(system, sizeof system) && JoinPath(nullptr, system, "notepad.exe", nullptr, result);
}

}  // namespace

void DeleteGameFile(const char* name) {
  char path[kPathSize];
  if (GamePath(name, path)) FileDelete(path);
}

void ViewGameFile(const char* name) {
  char path[kPathSize], notepad[kPathSize];
  const char* const arguments[] = {"notepad.exe", path, nullptr};
  if (GamePath(name, path) && NotepadPath(notepad) && StartProgramAndWait(notepad, arguments)) return;
  char text[kViewBoxSize];
  std::snprintf(text, sizeof text, "Can't find NODEPAD.EXE to view %s!", name);
  ShowErrorBox(text);
}
