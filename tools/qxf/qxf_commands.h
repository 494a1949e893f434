// The work of each qxf command. Paths are taken as given. Each returns the
// process's exit status; failures of the archive code end the process with
// their own code and one line on standard error.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // problems found, a name refused or missing, a bad FILE
constexpr int kExitUsage = 2;

enum class ListFormat {
  Table,  // aligned columns under a header: name, size, time (UTC), data offset
  Names,  // names only, one a line
  Tabs    // name, size and data offset separated by tabs, no header
};
// Names are printed as PrintableName gives them, in every format.
int ListArchive(const char* archive, ListFormat format);
int VerifyArchiveFile(const char* archive);

struct ExtractRequest {
  const char* archive;
  std::vector<const char*> names;  // empty: every entry
  const char* directory;           // null: the current directory
  bool windowsNames;               // Windows name rules on every platform
  bool keep;                       // never replace an existing file
  const char* toStandardOutput;    // the one entry whose data go to standard output, or null
};
int ExtractEntries(const ExtractRequest& request);

// `create` refuses an ARCHIVE that exists; `rebuild` replaces the entries of
// the FILES' names and adds the others. FILES are taken in the order given;
// the times taken from them are capped at `timeLimit` (0xFFFFFFFF: none).
int CreateArchiveFrom(const char* archive, const std::vector<const char*>& files, std::uint32_t timeLimit);
int RebuildArchiveFrom(const char* archive, const std::vector<const char*>& files, std::uint32_t timeLimit);

// `check`: the directory against a checksum list (tools/common/sums_list.h),
// one line on standard output for each difference; with `allFiles` every file
// of the directory that the list does not name is one too. `sums` makes the
// list of a directory: each sound archive by its entries, every other file
// whole.
struct CheckRequest {
  const char* sums;
  const char* directory;  // null: the current directory
  bool allFiles;
};
int CheckSums(const CheckRequest& request);
int ListSums(const char* directory);
