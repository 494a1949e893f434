/*
 * Reads payload files whole and keeps, by path, the facts taken from each, so a repeated request
 * can be answered without opening the file again. Source and Base turn the pass into a set of
 * bits, and Read does the work for both. The pointers they return lead into that map: they last as
 * long as the PayloadFiles object, but a new read of the same path replaces the facts behind them.
 */
#include "payload_files.h"

#include <cstdio>

#include "archive/validate.h"
#include "codec/checksum.h"
#include "file_bytes.h"
#include "platform/sha256.h"

const FileFacts* PayloadFiles::Source(const std::string& path, bool entrySums, const Use& use) {
  unsigned wanted = kCrc;
  if (pass_ == PayloadPass::Record) wanted |= kSha256 | (entrySums ? kEntrySha256 : 0u);
  return Read(path, wanted, use);
}

const FileFacts* PayloadFiles::Base(const std::string& path) {
  const unsigned wanted = pass_ == PayloadPass::Generate ? kEntryCrc : pass_ == PayloadPass::Record ? kEntrySha256 : 0u;
  return Read(path, wanted, nullptr);
}

const FileFacts* PayloadFiles::Read(const std::string& path, unsigned wanted, const Use& use) {
  const auto known = read_.find(path);
  // A call with a use reads the file again in any case, since its bytes are not kept. New facts
  // replace the old ones, so the bits taken before are added: 3 known and 8 wanted are read as 11.
  if (known != read_.end() && (known->second.first & wanted) == wanted && !use) return &known->second.second;
  if (known != read_.end()) wanted |= known->second.first;
  FileBytes bytes;
  if (!bytes.Open(path)) return nullptr;
  FileFacts facts;
  facts.size = bytes.size();
  if (wanted & kCrc) facts.crc = UpdateCrc32(0, bytes.data(), bytes.size());
  if (wanted & kSha256) facts.sha256 = Sha256Text(bytes.data(), bytes.size());
  std::vector<ArchiveProblem> problems;
  facts.sound = ReadArchiveEntries(bytes.data(), bytes.size(), &facts.entries, &problems);
  if (!problems.empty()) facts.problem = problems.front().text;
  for (ArchiveEntryData& entry : facts.entries) {
    const unsigned char* const data = bytes.data() + entry.offset;
    if (wanted & kEntryCrc) entry.crc = UpdateCrc32(0, data, entry.size);
    if (wanted & kEntrySha256) entry.sha256 = Sha256Text(data, entry.size);
  }
  if (use) use(bytes.data(), bytes.size());
  auto& slot = read_[path];
  slot = {wanted, std::move(facts)};
  return &slot.second;
}

bool RebuiltLater(const UpdateDescription& description, std::size_t index) {
  // Names are compared without ASCII case, so a rebuild of DATA.qxf matches an entry that writes
  // data.qxf.
  const auto folded = [](std::string name) {
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
  };
  const std::string name = folded(description.entries[index].name);
  for (std::size_t later = index + 1; later < description.entries.size(); ++later)
    if (description.entries[later].kind == EntryKind::Rebuild && folded(description.entries[later].name) == name)
      return true;
  return false;
}

std::string Sha256Text(const unsigned char* bytes, std::size_t count) {
  unsigned char digest[kSha256Bytes];
  Sha256Hash* hash = Sha256Start();
  // A hash that fails gives 64 question marks: the usual width, but never to be taken for a
  // digest.
  if (hash == nullptr || !Sha256Add(hash, bytes, count) || !Sha256Finish(hash, digest)) return std::string(64, '?');
  std::string hex;
  char pair[3];
  for (const unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}
