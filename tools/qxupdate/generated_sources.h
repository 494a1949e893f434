// What the build makes from a description: the installer's table as C++, the
// resource script that binds the payload, and the build's plan for CMake.
#pragma once

#include <string>
#include <vector>

#include "rebuild_result.h"
#include "update_description.h"

// The file that defines ProcessActionTable (the entries and the end marker),
// UpdateVersion, ResourceSums (the size and CRC-32 of the bytes of each
// resource that the table binds: a stored one's once its source has been
// read, a compressed one's once it has been proved against its source) and
// RequiredFreeSpace, and the installed base the update applies to:
// BaseVersions (the description's base_versions) and RebuildBases (for each
// rebuild of `plans` made from a base, the name, size and CRC-32 of the
// entries it keeps). `shownName` names the description in its first line.
std::string TableSource(const UpdateDescription& description, const std::vector<RebuildPlan>& plans,
                        const std::string& shownName);

// The table as a publisher reads it: one line per entry, then the threshold.
std::string TableListing(const UpdateDescription& description);

// "NUMBER QXDATA "DIR/NUMBER.res"" for each resource the table carries.
std::string ResourceScript(const UpdateDescription& description, const std::string& resourceDirectory);

// CMake settings: the version and its numbers, the demo payload's use, and
// for each bound resource its number, how it is stored, its level (0 for a
// stored one) and its source, and
// the base archives that the rebuilds are made from.
std::string BuildPlan(const UpdateDescription& description);
