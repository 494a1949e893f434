// An update made from two releases of the game: what differs between them,
// written as a description and the payload files it names, in one directory
// that the build takes as it is.
#pragma once

#include <string>
#include <vector>

struct ReleasePair {
  std::string oldDirectory;      // the installed release
  std::string newDirectory;      // the release the update installs
  std::string installedVersion;  // the old release's version: the update's base
  std::string version;           // the new release's version
  std::string outDirectory;      // where update.toml and its payload go
};

// Compares the releases and writes OUT/update.toml with every file it names
// under OUT/: "extract decoded" for each plain file that is new or differs,
// "delete" for each that is gone, an archive's changed and new entries as
// patch files merged by a rebuild of the installed archive (then deleted), or
// the whole archive, and "set version" last. `report` gets one line per
// archive that differs or is unchanged. False, with one line per problem in
// `problems`, when the releases cannot make a sound update; nothing is left
// in OUT then (it must be empty or missing).
bool MakeReleaseUpdate(const ReleasePair& pair, std::vector<std::string>* report, std::vector<std::string>* problems);
