// How an archive that differs between two releases reaches the player: as
// its changed and new entries, patch files that a rebuild merges into the
// installed archive, or whole.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "file_bytes.h"

enum class ArchiveForm {
  Unchanged,  // the same entries: names, sizes and bytes
  Patch,      // patch files merged into the installed archive
  Whole,      // the whole new archive
};

struct PatchFile {
  std::string name;          // the entry's name in the new release
  std::uint64_t offset = 0;  // of the entry's bytes in the new release's archive
  std::uint32_t size = 0;
  bool isNew = false;        // no entry of its name in the old release
};

struct ArchiveChoice {
  ArchiveForm form = ArchiveForm::Whole;
  std::vector<PatchFile> patches;  // Patch: in the new archive's table order
  std::string line;                // what was chosen and why, with the sizes
};

// The two releases as an archive's line names them.
struct ReleaseVersions {
  std::string installed;
  std::string version;
};

// Chooses the form for the archive `name` from its bytes in both releases
// (the new one a sound archive). Whole when the old one is not a sound
// archive, when either holds two entries of one name, when an entry is gone
// (a rebuild cannot remove one), when a patch file's name is one the
// installer cannot write or is one of `releaseNames` (the folded names of
// both releases' files, which writing it would replace), or when the whole
// archive compresses smaller than its patch files together. Sizes are those
// of the payload encoder at level 9.
ArchiveChoice ChooseArchiveForm(const std::string& name, const FileBytes& oldBytes, const FileBytes& newBytes,
                                const std::set<std::string>& releaseNames, const ReleaseVersions& versions);

// The bytes of the payload resource that the build makes from `count` bytes.
std::uint64_t CompressedSize(const unsigned char* bytes, std::size_t count);
