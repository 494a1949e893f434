// The program's process-wide state back to what a new process starts with:
// every test begins from it (test_support.cpp), and a test of several cases
// calls it between them.
#pragma once

#include <cstring>
#include <vector>

#include "actions/installed_base.h"
#include "actions/update_version.h"
#include "app/installation_probe.h"
#include "archive/rebuild.h"
#include "base/fatal_error.h"
#include "base/program_wide_state.h"
#include "extraction/extraction.h"
#include "ui/main_window.h"

// The sums of the resources that a test laid out with one (RecordSum), ended
// by one of number 0.
inline std::vector<ResourceSum>& TestResourceSums() {
  static std::vector<ResourceSum> sums;
  return sums;
}

inline void ResetProgramState() {
  TestResourceSums().assign(1, ResourceSum{0, 0, 0});
  RecordedSums = ResourceSums;
  RecordedBase = InstalledBase{BaseVersions, RebuildBases};
  ProgramInstance = nullptr;
  std::memset(GameDirectory, 0, sizeof GameDirectory);
  std::memset(&TempFileList, 0, sizeof TempFileList);
  ClearFileProcessList();
  SetRebuildTarget(nullptr);
  SetNewEntryTimeLimit(0xFFFFFFFFu);
  SetCopyProgress(nullptr);
  MainWindow = nullptr;
  OutputList = nullptr;
  std::memset(InstalledVersion, 0, sizeof InstalledVersion);
  std::memset(GameFileName, 0, sizeof GameFileName);
}
