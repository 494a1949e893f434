#include "ship_record.h"

#include <cstdio>
#include <fstream>

#include <openssl/evp.h>

#include "payload_check.h"

namespace {

std::string Fold(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// The entries whose bytes are in the game directory when the update has run:
// the last write of each name, unless a later entry deletes or rebuilds it.
std::vector<const DescribedEntry*> FilesLeft(const UpdateDescription& description) {
  std::vector<const DescribedEntry*> files;
  for (std::size_t i = 0; i < description.entries.size(); ++i) {
    const DescribedEntry& entry = description.entries[i];
    if (!WritesResource(entry) || !entry.carried) continue;
    bool replaced = false;
    for (std::size_t j = i + 1; j < description.entries.size(); ++j) {
      const DescribedEntry& later = description.entries[j];
      const bool touches = WritesResource(later) || later.kind == EntryKind::Delete ||
                           later.kind == EntryKind::Rebuild;
      replaced = replaced || (touches && Fold(later.name) == Fold(entry.name));
    }
    if (!replaced) files.push_back(&entry);
  }
  return files;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string Sha256Hex(const std::vector<unsigned char>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

bool WriteShipRecord(const UpdateDescription& description, const ShipRecordInputs& inputs,
                     const std::string& recordPath, const std::string& sumsPath, std::string* summary,
                     std::string* error) {
  std::vector<unsigned char> bytes;
  const auto unreadable = [&](const std::string& path) {
    *error = path + ": cannot be read";
    return false;
  };
  if (!ReadWholeFile(description.path, &bytes)) return unreadable(description.path);
  std::string record = "description  " + inputs.shownName + "  sha256 " + Sha256Hex(bytes) + "\n";
  record += "version      " + description.version + "\n";
  record += "free space   " + ThresholdText(description) + "\n";
  record += "\nfiles written into the game directory:\n";
  record += "resource  how      in resource    written  sha256                                                            name\n";
  std::string sums;
  std::uint64_t payload = 0;
  char line[512];
  const std::vector<const DescribedEntry*> left = FilesLeft(description);
  for (const DescribedEntry* entry : left) {
    std::vector<unsigned char> resource;
    const std::string resourcePath = inputs.resourceDirectory + "/" + std::to_string(entry->number) + ".res";
    if (!ReadWholeFile(resourcePath, &resource)) return unreadable(resourcePath);
    if (!ReadWholeFile(entry->sourcePath, &bytes)) return unreadable(entry->sourcePath);
    const std::string sum = Sha256Hex(bytes);
    std::snprintf(line, sizeof line, "%-8u  %-7s  %11zu  %9zu  %s  %s\n", entry->number,
                  IsCompressed(*entry) ? "decoded" : "stored", resource.size(), bytes.size(),
                  sum.c_str(), entry->name.c_str());
    record += line;
    sums += sum + "  " + entry->name + "\n";
  }
  for (const DescribedEntry& entry : description.entries) {
    if (WritesResource(entry) && entry.carried) {
      std::vector<unsigned char> resource;
      ReadWholeFile(inputs.resourceDirectory + "/" + std::to_string(entry.number) + ".res", &resource);
      payload += resource.size();
    }
    if (entry.kind == EntryKind::Delete) record += "deleted: " + entry.name + "\n";
    if (entry.kind == EntryKind::Rebuild)
      record += "rebuilt: " + entry.name + " (from the installed archive: not in the checksums)\n";
    if (entry.kind == EntryKind::SetVersion)
      record += "registry: HKEY_LOCAL_MACHINE\\" + entry.name + " \"" + entry.valueName + "\" = \"" +
                description.version + "\"\n";
  }

  std::vector<unsigned char> exe;
  if (!ReadWholeFile(inputs.exe, &exe)) return unreadable(inputs.exe);
  const std::string exeSum = Sha256Hex(exe);
  const std::string signature = inputs.signer.empty() ? "unsigned" : "signed by " + inputs.signer;
  std::snprintf(line, sizeof line, "\nexe          %s  %zu bytes, program part %llu bytes\n", BaseName(inputs.exe).c_str(),
                exe.size(), static_cast<unsigned long long>(exe.size() - payload));
  record += line;
  record += "exe sha256   " + exeSum + "\n";
  record += "signature    " + signature + "\n";

  if (!WriteText(recordPath, record) || !WriteText(sumsPath, sums)) {
    *error = recordPath + ": cannot be written";
    return false;
  }
  *summary = BaseName(inputs.exe) + ": the update to " + description.version + " from " + inputs.shownName + ", " +
             signature + "\n" + BaseName(inputs.exe) + ": " + std::to_string(exe.size()) + " bytes, sha256 " + exeSum +
             "\n" + BaseName(inputs.exe) + ": " + std::to_string(left.size()) + " files listed in " +
             BaseName(recordPath) + " and " + BaseName(sumsPath) + "\n";
  return true;
}
