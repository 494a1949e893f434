// Extraction writes each entry under a fresh name that it creates
// exclusively, then puts that file in the entry's place in one step. So an
// existing symbolic link (or reparse point) of the entry's name is replaced,
// never followed, a file cut short is never seen under the entry's name, and
// a file of that name survives a failed extraction untouched.
#include <cstdio>
#include <string>

#include "archive/entry_names.h"
#include "archive/qxf_format.h"
#include "archive/rebuild.h"
#include "base/game.h"
#include "base/paths.h"
#include "base/temporary_file.h"
#include "platform/files.h"
#include "platform/system.h"
#include "qxf_commands.h"
#include "qxf_text.h"

namespace {

std::string InDirectory(const char* directory, const std::string& name) {
  if (directory == nullptr) return name;
  std::string path = directory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + name;
}

enum class Outcome { Written, Failed, DirectoryFailed };

Outcome ExtractEntry(const char* archive, PlatformFile* source, const QxfEntry& entry, const char* name,
                     const char* directory) {
  const std::string target = InDirectory(directory, name);
  char path[kPathSize];
  PlatformFile* file = CreateTemporaryBeside(target.c_str(), path, TemporaryUse::Plain, nullptr);
  const std::string temporary = file != nullptr ? path : "";
  if (file == nullptr) {
    ReportError("%s: cannot create a file there", directory != nullptr ? directory : ".");
    return Outcome::DirectoryFailed;
  }
  enum class Failure { None, Read, Write, Replace } failure = Failure::None;
  if (!FileSeek(source, entry.dataOffset)) {
    failure = Failure::Read;
  } else {
    switch (CopyBytes(source, file, entry.size)) {
      case CopyResult::ReadFailed: failure = Failure::Read; break;
      case CopyResult::WriteFailed: failure = Failure::Write; break;
      case CopyResult::Done: break;
    }
  }
  if (failure == Failure::None && !FileFlush(file)) failure = Failure::Write;
  if (!FileClose(file) && failure == Failure::None) failure = Failure::Write;
  if (failure == Failure::None && !FileReplace(temporary.c_str(), target.c_str())) failure = Failure::Replace;
  if (failure == Failure::None) return Outcome::Written;

  FileDelete(temporary.c_str());
  const std::string shown = PrintableName(target.c_str());
  if (failure == Failure::Read)
    ReportError("%s: read error in entry %s; %s not written", archive, PrintableName(name).c_str(), shown.c_str());
  else if (failure == Failure::Write)
    ReportError("%s: write error; not written", shown.c_str());
  else
    ReportError("%s: cannot be replaced; not written", shown.c_str());
  return Outcome::Failed;
}

}  // namespace

int ExtractEntries(const ExtractRequest& request) {
  const OpenedArchive opened = OpenArchive(request.archive);
  const QxfHeader header = GetHeader(opened.block);
  const char* const* names = opened.block->names;
  std::uint64_t length = 0;
  if (!FileLength(opened.file, &length)) length = 0;

  std::vector<bool> selected(header.entryCount, request.names.empty());
  bool missing = false;
  for (const char* wanted : request.names) {
    bool found = false;
    for (std::uint32_t i = 0; i < header.entryCount; ++i) {
      if (CompareEntryNames(names[i], wanted) == 0) {
        selected[i] = true;
        found = true;
      }
    }
    if (!found) {
      ReportError("%s: no entry named %s", request.archive, PrintableName(wanted).c_str());
      missing = true;
    }
  }

  int status = missing ? kExitFailure : kExitOk;
  const EntryNameRules rules =
      request.windowsNames || PlatformIsWindows() ? EntryNameRules::Windows : EntryNameRules::Portable;
  for (std::uint32_t i = 0; i < header.entryCount && !missing; ++i) {
    if (!selected[i]) continue;
    const QxfEntry entry = GetEntry(opened.block, i);
    if (!IsBareEntryName(names[i], rules)) {
      ReportError("%s: entry \"%s\" is not a bare file name; not extracted", request.archive,
                  PrintableName(names[i]).c_str());
      status = kExitFailure;
      continue;
    }
    if (std::uint64_t{entry.dataOffset} + entry.size > length) {
      ReportError("%s: the data of entry %s lie beyond the end of the file; not extracted", request.archive,
                  PrintableName(names[i]).c_str());
      status = kExitFailure;
      continue;
    }
    const Outcome outcome = ExtractEntry(request.archive, opened.file, entry, names[i], request.directory);
    if (outcome != Outcome::Written) status = kExitFailure;
    if (outcome == Outcome::DirectoryFailed) break;
  }
  FileClose(opened.file);
  FreeArchiveHeader(opened.block);
  return status;
}
