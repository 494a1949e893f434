// File services on names that hold the search's wildcards, for the test
// platform and for Win32 under Wine: Windows refuses "*" and "?" in a file
// name (ERROR_INVALID_NAME), so nothing of that name can be asked about,
// created, opened, replaced or deleted, and the folder stays empty.
#pragma once

#include <string>

#include "platform/dir_search.h"
#include "platform/files.h"

inline const char* const kWildcardNames[] = {"*.f", "AM?2PT.F", "*", "a*b.qxf.qxnew"};

// Runs every service on each name in the empty folder `root` (ending with a
// separator); returns one line per difference from Windows, empty when none.
inline std::string CheckWildcardNames(const std::string& root) {
  std::string failures;
  const std::string existing = root + "plain.f";
  if (PlatformFile* file = FileOpen(existing.c_str(), FileMode::Write)) FileClose(file);
  for (const char* name : kWildcardNames) {
    const std::string path = root + name;
    const auto fail = [&](const char* what) { failures += std::string(name) + ": " + what + "\n"; };
    if (QueryPath(path.c_str()) != PathKind::Unknown) fail("attributes read");
    for (const FileMode mode : {FileMode::Read, FileMode::Write, FileMode::CreateExclusive}) {
      if (PlatformFile* file = FileOpen(path.c_str(), mode)) {
        FileClose(file);
        fail("opened");
      }
    }
    if (FileOpensForReplace(path.c_str())) fail("opens for replace");
    if (FileReplace(existing.c_str(), path.c_str())) fail("took a file's place");
    if (FileDelete(path.c_str())) fail("deleted");
  }
  SearchEntry entry;
  std::string listing;
  if (DirectorySearch* search = StartDirectorySearch((root + "*").c_str(), &entry)) {
    do {
      const std::string found = entry.name;
      if (found != "." && found != "..") listing += found + " ";
    } while (NextDirectoryEntry(search, &entry));
    CloseDirectorySearch(search);
  }
  if (listing != "plain.f ") failures += "folder holds " + listing + "\n";
  FileDelete(existing.c_str());
  return failures;
}
