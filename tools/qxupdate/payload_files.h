// What a pass of qxupdate learns of each file that it reads: the file is
// read once, and everything the pass needs of it is taken then.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rebuild_result.h"
#include "update_description.h"

// What the pass takes of its files beyond their size and soundness as
// archives.
enum class PayloadPass {
  Check,     // the CRC-32 of each source
  Generate,  // and the CRC-32 of each entry of a base archive, for the table
  Record,    // and the SHA-256 of each source and of each entry of an archive it lists
};

struct FileFacts {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;   // of the whole file, when taken
  std::string sha256;      // of the whole file, when taken
  bool sound = false;      // a sound archive (qxf verify passes it)
  std::string problem;     // the first of VerifyArchive's problems, when not
  std::vector<ArchiveEntryData> entries;  // a sound archive's, in table order, with their sums when taken
};

class PayloadFiles {
 public:
  explicit PayloadFiles(PayloadPass pass) : pass_(pass) {}

  // Bytes of the file while they are at hand, for a check that needs them.
  using Use = std::function<void(const unsigned char* bytes, std::size_t size)>;

  // A file the update writes, a source: its CRC-32, and for the record its
  // SHA-256 and, with `entrySums`, those of its entries. Null when it is
  // not a plain file or cannot be read.
  const FileFacts* Source(const std::string& path, bool entrySums = false, const Use& use = nullptr);
  // An installed archive that a rebuild starts from.
  const FileFacts* Base(const std::string& path);

 private:
  enum : unsigned { kCrc = 1, kSha256 = 2, kEntryCrc = 4, kEntrySha256 = 8 };
  const FileFacts* Read(const std::string& path, unsigned wanted, const Use& use);

  PayloadPass pass_;
  std::map<std::string, std::pair<unsigned, FileFacts>> read_;  // by path: what was taken, and the facts
};

// True when a rebuild later in the table names the file that entry `index`
// writes: the record lists that archive's entries.
bool RebuiltLater(const UpdateDescription& description, std::size_t index);

// The SHA-256 of `count` bytes as 64 lower-case hex digits.
std::string Sha256Text(const unsigned char* bytes, std::size_t count);
