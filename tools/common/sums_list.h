// The checksum list of a game directory: the file that ships beside the exe
// (QuorvelleUpdate.sha256) and that `qxf sums` makes from a directory.
//
//   HASH  NAME                     a file, byte for byte, as sha256sum writes it
//   #archive NAME                  an archive checked by its entries: it holds
//                                  the entries listed for it and no others
//   #archive-part NAME             an archive that holds the entries listed
//                                  for it, and may hold others (a rebuild of
//                                  an installed archive that the build lacks)
//   #entry HASH SIZE ARCHIVE/NAME  one entry of that archive: its name, its
//                                  size and the SHA-256 of its bytes
//
// HASH is 64 lower-case hex digits; names are bare file names. Other lines
// that start with "#" are comments. `sha256sum -c` skips every "#" line, so
// it checks the files and `qxf check` checks everything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SumsFile {
  std::string name;
  std::string sha256;
};

struct SumsEntry {
  std::string name;
  std::uint32_t size = 0;
  std::string sha256;
};

struct SumsArchive {
  std::string name;
  std::vector<SumsEntry> entries;
  bool complete = true;  // false: "#archive-part", other entries may be there too
};

struct SumsList {
  std::vector<SumsFile> files;
  std::vector<SumsArchive> archives;
};

// The list as text: a comment that says how to check it, the files, then
// each archive with its entries, in the order given.
std::string SumsListText(const SumsList& list);

// False, with "line N: what is wrong" in `error`, when a line is none of the
// forms above, an entry names an archive without an "#archive" or
// "#archive-part" line before it, or a name is empty. Lines may end with CR LF.
bool ParseSumsList(const std::string& text, SumsList* list, std::string* error);

// True when `name` can stand in a list: not empty, no line break, no "/".
bool IsListableName(const std::string& name);
