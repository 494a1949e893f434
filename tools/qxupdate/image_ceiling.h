// The installer's image that a payload makes, against what a player's 32-bit
// process can map. The build refuses a payload past it: no player could run
// the update, and each would learn that only half way through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update_description.h"

// The largest image that the installer starts with under Wine, linked
// large-address-aware: from its base at 0x400000 to the loader's own mapping
// at 0x7D000000. An image that reaches past it does not start ("Not enough
// memory"); the system's libraries, heaps and stack move above 2 GiB.
constexpr std::uint64_t kInstallerImageCeiling = 0x7CC00000;  // 2,092,957,696 bytes

// Kept below the ceiling: a tenth of it, for loaders that place their own
// mappings lower, and what the run maps beside its image (its libraries, code
// page tables, window theme and heaps, 68 MB at its first box under Wine),
// for a system that keeps them below 2 GiB.
constexpr std::uint64_t kImageCeilingMargin = kInstallerImageCeiling / 10;
constexpr std::uint64_t kRunBesideImage = 64u << 20;

// The largest image the build takes.
constexpr std::uint64_t kLargestInstallerImage = kInstallerImageCeiling - kImageCeilingMargin - kRunBesideImage;

// The image's part that is not payload, as it is mapped: code, data, the
// decoder's window in .bss, the version and manifest resources and the
// resource directory, each section rounded to its 4 KiB page (438,272 bytes
// for the shipped update), with room to grow.
constexpr std::uint64_t kProgramImage = 512u << 10;

// The bytes a resource of `size` bytes takes in `.rsrc`: the linker starts
// each resource's data on an 8-byte boundary.
std::uint64_t PlacedResourceSize(std::uint64_t size);

// The refusal of an installer whose resources have `resourceSizes` bytes,
// one line naming `path`, the image and the ceiling; "" when it fits.
std::string ImageCeilingRefusal(const std::string& path, const std::vector<std::uint64_t>& resourceSizes);

// The same for the resources of `description` as the build made them in
// `resourceDirectory` (NUMBER.res), by their sizes alone: a resource that is
// missing counts 0 bytes and is refused by its own check.
bool CheckImageCeiling(const UpdateDescription& description, const std::string& resourceDirectory,
                       std::string* error);
