// The work of each qxf command. Paths are taken as given. Each returns the
// process's exit status; failures of the archive code end the process with
// their own code and one line on standard error.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // problems found, a name refused or missing, a bad FILE
constexpr int kExitUsage = 2;

int ListArchive(const char* archive);
int VerifyArchiveFile(const char* archive);

struct ExtractRequest {
  const char* archive;
  std::vector<const char*> names;  // empty: every entry
  const char* directory;           // null: the current directory
  bool windowsNames;               // Windows name rules on every platform
};
int ExtractEntries(const ExtractRequest& request);

// `create` refuses an ARCHIVE that exists; `rebuild` replaces the entries of
// the FILES' names and adds the others. FILES are taken in the order given;
// the times taken from them are capped at `timeLimit` (0xFFFFFFFF: none).
int CreateArchiveFrom(const char* archive, const std::vector<const char*>& files, std::uint32_t timeLimit);
int RebuildArchiveFrom(const char* archive, const std::vector<const char*>& files, std::uint32_t timeLimit);
