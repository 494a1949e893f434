// A release as the publisher keeps it: a flat game directory, its files
// named as the game's file system compares them (A to Z without regard to
// case).
#pragma once

#include <set>
#include <string>
#include <vector>

struct ReleaseFile {
  std::string name;  // as the directory spells it
  std::string path;  // where it is read from
};

struct Release {
  std::string directory;           // as given on the command line
  std::vector<ReleaseFile> files;  // in the archive's name order
};

// The name with A to Z folded to a to z: one key per file of the game's file
// system.
std::string FoldedName(const std::string& name);

// Lists the files of the release at `directory`. False, with one line per
// problem added to `problems`, when it is not a directory, holds anything but
// plain files (a subdirectory, a device) or two files whose names differ only
// in case.
bool ReadRelease(const std::string& directory, Release* release, std::vector<std::string>* problems);

// The file of the release named `name` as the game's file system compares
// names, or null.
const ReleaseFile* FindReleaseFile(const Release& release, const std::string& name);

// The folded names of every file of both releases.
std::set<std::string> ReleaseNames(const Release& first, const Release& second);

// True when the name ends in ".qxf", in any case.
bool HasArchiveExtension(const std::string& name);
