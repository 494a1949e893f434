// What each rebuild of a description merges and keeps: the patch files
// queued before it and, when it names the installed release's archive
// (`base`), the entries of that archive that survive it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/validate.h"
#include "update_description.h"

class PayloadFiles;

// One entry of an archive read from its bytes.
struct ArchiveEntryData {
  std::string name;
  std::uint32_t size = 0;
  std::uint32_t time = 0;
  std::uint64_t offset = 0;  // of its data in the archive's bytes
  std::uint32_t crc = 0;     // of its data, when the pass takes it
  std::string sha256;        // of its data, when the pass takes it
};

// The entries of the sound archive of `size` bytes at `archive`, in table
// order. False when it is not one, with VerifyArchive's reasons in
// `problems` when given.
bool ReadArchiveEntries(const unsigned char* archive, std::size_t size, std::vector<ArchiveEntryData>* entries,
                        std::vector<ArchiveProblem>* problems = nullptr);

struct RebuildPlan {
  const DescribedEntry* rebuild = nullptr;
  std::vector<const DescribedEntry*> patches;  // the queue entries that it merges, in table order
  bool hasBase = false;
  std::vector<ArchiveEntryData> kept;          // the base's entries that no patch file replaces, with their sums
};

// One plan for each rebuild of the description, in table order. A rebuild
// merges the files queued since the one before it (the build has them all,
// so each rebuild finds files) but those that a "delete" removes before it;
// a patch file replaces every entry of its name, names compared as the
// archive compares them. Each base is read through `files` (the pass's, so
// that a base the pass has read already is not read again; when null, one
// that takes the CRC-32 of each kept entry). False, with one line in
// `error`, when a base cannot be read or is not a sound archive.
bool PlanRebuilds(const UpdateDescription& description, std::vector<RebuildPlan>* plans, std::string* error,
                  PayloadFiles* files = nullptr);
