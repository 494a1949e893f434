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

// The size and CRC-32 of a stored resource's bytes, as the build recorded them.
struct StoredResourceSum {
  std::uint32_t number;
  std::uint32_t size;
  std::uint32_t crc;
};

// Defined beside the table that the program carries, from the same
// description: one for each stored resource that the program binds, then one
// of number 0. A stored resource carries no checksum of its own.
extern const StoredResourceSum StoredResourceSums[];

// The sums that stored resources are proved against: StoredResourceSums,
// unless a test lays out resources of its own.
extern const StoredResourceSum* RecordedSums;

// Proves resource `number` as ExtractResource(name, number, decode) will
// write it, and writes nothing: a compressed one decodes whole, its CRC-32
// included, into a sink that keeps nothing; a stored one has the size and
// CRC-32 recorded for it. Returns 1 when sound; 0 when it cannot be loaded
// (nothing shown); -1 after the error box that names `name` ("Checksum Error
// with NAME!", "NAME is not a valid update resource!", "Decompress Error with
// NAME!"). When sound, `*size` (when not null) receives the size of the file
// it will write.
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
