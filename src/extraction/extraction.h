// Extraction: a payload resource written into the game directory, as stored
// or decoded. A game file is never left cut short: the new contents go to
// its new-file name beside it ("<file>.qxnew") and take its place once they
// are complete, checked and on the disk (SwapInFile).
#pragma once

#include <cstdint>

struct GameFilePaths;
struct PlatformFile;

// The stop of a target that cannot be created: the error box "Can't create
// output file!\nThis program can't continue!", then exit code 0.
[[noreturn]] void StopCannotCreate();

// Creates the new file of a checked game file (CanReplaceGameFile) exclusively,
// after removing one that a killed run left there. Does not return on
// failure: the box "Can't create output file!" and exit code 0.
PlatformFile* CreateGameFile(const GameFilePaths& paths);

// The size and CRC-32 of a resource's bytes as the build bound them.
struct ResourceSum {
  std::uint32_t number;
  std::uint32_t size;
  std::uint32_t crc;
};

// Defined beside the table that the program carries, from the same
// description: one for each resource that the program binds, then one of
// number 0. A stored resource carries no checksum of its own; the build has
// decoded each compressed one back to its source, so bytes equal to those it
// bound decode the same.
extern const ResourceSum ResourceSums[];

// The sums that resources are proved against: ResourceSums, unless a test
// lays out resources of its own.
extern const ResourceSum* RecordedSums;

// Proves resource `number` as ExtractResource(name, number, decode) will
// write it, and writes nothing. A stored one must have the size and CRC-32
// recorded for it. A compressed one must be tagged; then its bytes are
// compared with its recorded sum, and only when they differ, or no sum is
// recorded, is it decoded whole, its CRC-32 included, into a sink that keeps
// nothing (a difference that decodes soundly still fails, as a checksum
// error). Returns 1 when sound; 0 when it cannot be loaded (nothing shown);
// -1 after the error box that names `name` ("Checksum Error with NAME!",
// "NAME is not a valid update resource!", "Decompress Error with NAME!").
// When sound, `*size` (when not null) receives the size of the file it will
// write.
int ProveResource(const char* name, std::uint32_t number, bool decode, std::uint32_t* size = nullptr);

// Writes resource `number` to GamePath(name), decoded when `decode` is set,
// and logs "Decompressing %s\n" or "Copying %s\n" with `name` once the new
// file is open. Returns 1 once the file is written and in place; 0 when the
// resource cannot be loaded (nothing created, changed or logged); -1 after
// an error box of its own, with the old file unchanged and no new file left.
// A stored resource is checked against its recorded sum again before its
// file is created, and a compressed one against its CRC-32 before its file
// takes the old one's place.
// Does not return when the target cannot be replaced (the create box, exit 0).
int ExtractResource(const char* name, std::uint32_t number, bool decode);
