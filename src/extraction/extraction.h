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

// Writes resource `number` to GamePath(name), decoded when `decode` is set,
// and logs "Decompressing %s\n" or "Copying %s\n" with `name` once the new
// file is open. Returns 1 once the file is written and in place; 0 when the
// resource cannot be loaded (nothing created, changed or logged); -1 after
// an error box of its own, with the old file unchanged and no new file left.
// Does not return when the target cannot be replaced (the create box, exit 0).
int ExtractResource(const char* name, std::uint32_t number, bool decode);
