// What the file service may do to a file that another program holds, as a
// table that runs against the test platform and against the Win32 service
// under Wine, with the same expected results: the results Wine shows. Where
// Windows is known to answer otherwise, the row's `windows` says how.
#pragma once

#include <string>

#include "platform/files.h"

// How another program holds the file: open for reading with the share modes
// named, or a view of it mapped with its handles closed.
enum class FileHold { Free, ShareAll, ShareReadWrite, ShareRead, ShareNone, MappedView };

enum class FileAct {
  Replace,          // FileReplace of a fresh file onto it
  RenameAway,       // FileRename to a free name, then back
  OpenRead,         // FileOpen(Read)
  OpenWrite,        // FileOpen(Write)
  OpensForReplace,  // FileOpensForReplace
  Delete            // FileDelete
};

struct FileRuleCase {
  FileHold hold;
  FileAct act;
  bool succeeds;
  unsigned long error;  // when it fails: the system's error (5 access denied, 32 sharing violation)
  bool nameStays;       // a delete that succeeds: the name is still there while the file is held
  const char* windows;  // null, or how Windows differs from Wine
};

inline const FileRuleCase kFileRuleCases[] = {
    {FileHold::Free, FileAct::Replace, true, 0, false, nullptr},
    {FileHold::ShareAll, FileAct::Replace, false, 5, false,
     "recent Windows 10 and 11 builds on NTFS may replace it (POSIX rename semantics)"},
    {FileHold::ShareReadWrite, FileAct::Replace, false, 5, false, nullptr},
    {FileHold::ShareNone, FileAct::Replace, false, 5, false, nullptr},
    {FileHold::MappedView, FileAct::Replace, false, 5, false, nullptr},

    {FileHold::Free, FileAct::RenameAway, true, 0, false, nullptr},
    {FileHold::ShareAll, FileAct::RenameAway, true, 0, false, nullptr},
    {FileHold::ShareReadWrite, FileAct::RenameAway, false, 32, false, nullptr},
    {FileHold::ShareNone, FileAct::RenameAway, false, 32, false, nullptr},
    {FileHold::MappedView, FileAct::RenameAway, true, 0, false, nullptr},

    {FileHold::Free, FileAct::OpenRead, true, 0, false, nullptr},
    {FileHold::ShareAll, FileAct::OpenRead, true, 0, false, nullptr},
    {FileHold::ShareRead, FileAct::OpenRead, true, 0, false, nullptr},
    {FileHold::ShareNone, FileAct::OpenRead, false, 32, false, nullptr},
    {FileHold::MappedView, FileAct::OpenRead, true, 0, false, nullptr},

    {FileHold::Free, FileAct::OpenWrite, true, 0, false, nullptr},
    {FileHold::ShareReadWrite, FileAct::OpenWrite, true, 0, false, nullptr},
    {FileHold::ShareRead, FileAct::OpenWrite, false, 32, false, nullptr},
    {FileHold::ShareNone, FileAct::OpenWrite, false, 32, false, nullptr},

    {FileHold::Free, FileAct::OpensForReplace, true, 0, false, nullptr},
    {FileHold::ShareAll, FileAct::OpensForReplace, true, 0, false, nullptr},
    {FileHold::ShareReadWrite, FileAct::OpensForReplace, false, 32, false, nullptr},
    {FileHold::ShareNone, FileAct::OpensForReplace, false, 32, false, nullptr},
    {FileHold::MappedView, FileAct::OpensForReplace, true, 0, false, nullptr},

    {FileHold::Free, FileAct::Delete, true, 0, false, nullptr},
    {FileHold::ShareAll, FileAct::Delete, true, 0, true,
     "recent Windows 10 and 11 builds on NTFS remove the name at once (POSIX delete semantics)"},
    {FileHold::ShareReadWrite, FileAct::Delete, false, 32, false, nullptr},
    {FileHold::ShareNone, FileAct::Delete, false, 32, false, nullptr},
    {FileHold::MappedView, FileAct::Delete, true, 0, true,
     "Windows refuses to delete a mapped file: it fails with 5"},
};

// Holds one file at a time the way another program would.
class FileHolder {
 public:
  virtual ~FileHolder() = default;
  virtual bool Hold(const std::string& path, FileHold hold) = 0;
  virtual void Release() = 0;
  // The system's error of the file call that failed last.
  virtual unsigned long LastError() = 0;
};

inline const char* FileHoldName(FileHold hold) {
  static const char* const kNames[] = {"free", "shared all", "shared read/write", "shared read", "shared none",
                                       "mapped"};
  return kNames[static_cast<int>(hold)];
}

inline const char* FileActName(FileAct act) {
  static const char* const kNames[] = {"replace", "rename", "open read", "open write", "opens for replace",
                                       "delete"};
  return kNames[static_cast<int>(act)];
}

inline bool WriteRuleFile(const std::string& path, const char* text) {
  PlatformFile* file = FileOpen(path.c_str(), FileMode::Write);
  if (file == nullptr) return false;
  const std::size_t size = std::char_traits<char>::length(text);
  const bool written = FileWrite(file, text, size) == size;
  return FileClose(file) && written;
}

inline bool RunFileAct(FileAct act, const std::string& target, const std::string& fresh, const std::string& away,
                       std::string* failures) {
  switch (act) {
    case FileAct::Replace:
      return FileReplace(fresh.c_str(), target.c_str());
    case FileAct::RenameAway: {
      if (!FileRename(target.c_str(), away.c_str())) return false;
      if (!FileRename(away.c_str(), target.c_str())) *failures += target + ": not renamed back\n";
      return true;
    }
    case FileAct::OpenRead:
    case FileAct::OpenWrite: {
      PlatformFile* file = FileOpen(target.c_str(), act == FileAct::OpenRead ? FileMode::Read : FileMode::Write);
      if (file != nullptr) FileClose(file);
      return file != nullptr;
    }
    case FileAct::OpensForReplace:
      return FileOpensForReplace(target.c_str());
    case FileAct::Delete:
      return FileDelete(target.c_str());
  }
  return false;
}

// Runs every case in the empty folder `root` (ending with a separator);
// returns one line per failure, empty when none.
inline std::string CheckFileRules(const std::string& root, FileHolder& holder) {
  std::string failures;
  int number = 0;
  for (const FileRuleCase& c : kFileRuleCases) {
    const std::string stem = root + "rule" + std::to_string(++number);
    const std::string target = stem + ".dat", fresh = stem + ".new", away = stem + ".old";
    const std::string row = stem + " (" + FileActName(c.act) + ", " + FileHoldName(c.hold) + "): ";
    if (!WriteRuleFile(target, "held") || !WriteRuleFile(fresh, "fresh")) {
      failures += row + "not written\n";
      continue;
    }
    if (c.hold != FileHold::Free && !holder.Hold(target, c.hold)) {
      failures += row + "not held\n";
      continue;
    }
    const bool succeeded = RunFileAct(c.act, target, fresh, away, &failures);
    const unsigned long error = succeeded ? 0 : holder.LastError();
    if (succeeded != c.succeeds) {
      failures += row + (succeeded ? "succeeded\n" : "failed with " + std::to_string(error) + "\n");
    } else if (!succeeded && error != c.error) {
      failures += row + "failed with " + std::to_string(error) + ", not " + std::to_string(c.error) + "\n";
    }
    const bool deleted = c.act == FileAct::Delete && succeeded;
    if (deleted && (QueryPath(target.c_str()) != PathKind::None) != c.nameStays)
      failures += row + (c.nameStays ? "the name went\n" : "the name stayed\n");
    if (c.hold != FileHold::Free) holder.Release();
    if (deleted && c.hold != FileHold::MappedView && QueryPath(target.c_str()) != PathKind::None)
      failures += row + "the name stayed after the holder closed the file\n";
    FileDelete(target.c_str());
    FileDelete(fresh.c_str());
  }
  return failures;
}
