// The installed release that an update made from a base applies to: the
// installed versions it patches and, for each rebuild, the entries of the
// installed archive that the rebuild keeps. Both are checked before the
// first write; an update of whole files names neither.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlatformFile;
struct QxfHeaderBlock;

// One entry of the base archive that a rebuild keeps: its name, size and the
// CRC-32 of its bytes.
struct BaseEntry {
  const char* name;  // null in the end marker
  std::uint32_t size;
  std::uint32_t crc;
};

// The base of the rebuild at index `entry` of the table: the entries it
// keeps, ended by one whose name is null.
struct RebuildBase {
  std::uint32_t entry;
  const BaseEntry* kept;  // null in the end marker
};

// Defined beside the table that the program carries, from the same
// description: the installed versions the update applies to, ended by null
// (none: any older one), and one RebuildBase for each rebuild made from a
// base, then one whose `kept` is null.
extern const char* const BaseVersions[];
extern const RebuildBase RebuildBases[];

// What the check uses: the two above, unless a test lays out its own.
struct InstalledBase {
  const char* const* versions;
  const RebuildBase* rebuilds;
};
extern InstalledBase RecordedBase;

// True when InstalledVersion is one of the recorded versions, or none is
// recorded; otherwise the box "This update is for Quorvelle V; the installed
// version is W." and false.
bool CheckInstalledVersion();

// The entries that the base of rebuild `index` keeps, or null when that
// rebuild names no base.
const BaseEntry* KeptEntries(std::uint32_t index);

// Whether the open archive (`block`, `file`, as OpenArchive loaded them from
// `path`) is the base that the rebuild of archive `name` patches: each kept
// entry there with its size and the CRC-32 of its bytes, and every other
// entry one of the `replaced` names (the patch files the rebuild merges).
// Otherwise the box "NAME is not the one of Quorvelle V that this update
// patches: ..." and false. A read failure ends the process as the rebuild's
// would (15, naming `path`).
bool MatchesBase(const char* name, const char* path, PlatformFile* file, const QxfHeaderBlock* block,
                 const BaseEntry* kept, const std::vector<std::string>& replaced);
