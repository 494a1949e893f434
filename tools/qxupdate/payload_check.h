// The checks that need the payload's bytes: each source there and readable,
// each archive sound, the free-space threshold enough for what the update
// writes, and each compressed resource decoding back to its source.
#pragma once

#include <string>
#include <vector>

#include "payload_files.h"
#include "update_description.h"

// The room kept above what the payload needs when the threshold is derived.
constexpr std::uint64_t kFreeSpaceMargin = 1 << 20;

// Reads every source that the description binds and fills each entry's
// sourceSize; derives the free-space threshold (every file written, the
// largest archive a rebuild copies, and kFreeSpaceMargin), takes it when none
// is given and refuses a given one below it (but free_space_unchecked), and
// refuses a file, a rebuilt archive or a threshold above kLargestCount.
// With `resourceDirectory`, each source also proves its resource there
// (NUMBER.res, as CheckResource) while it is read, and a compressed one that
// holds fills resourceSize and resourceCrc; a resource that fails is refused
// once the payload passes. Files are read through `files` (the
// pass's; when null, one of the check's own). On a refusal, `error` holds
// one line naming the description and the entry.
bool CheckPayload(UpdateDescription* description, std::string* error, PayloadFiles* files = nullptr,
                  const std::string* resourceDirectory = nullptr);

// The bytes the update needs on the game's drive: every file it writes, and
// the largest archive a rebuild copies (the installed one and its patches).
std::uint64_t PayloadNeeds(const UpdateDescription& description);

// True when the resource at `resourcePath`, made from the entry's source,
// gives back the source byte for byte (decoded, or as stored). A compressed
// one is decoded into a comparison with the source as it goes: no decoded
// copy is kept.
bool CheckResource(const UpdateDescription& description, const DescribedEntry& entry,
                   const std::string& resourcePath, std::string* error);
