#include "app/installation_probe.h"

#include <cstring>

#include "archive/entry_names.h"
#include "base/ansi_text.h"
#include "base/file_swap.h"
#include "base/paths.h"
#include "base/version_key.h"
#include "platform/files.h"

const char kDirectPlayKey[] = "SOFTWARE\\Microsoft\\DirectPlay\\Applications\\Quorvelle";
char GameFileName[kGameFileNameSize];

namespace {

constexpr std::uint32_t kVersionBufferSize = 80;
constexpr std::uint32_t kVersionBytesAllowed = 79;

}  // namespace

bool IsPlainFileName(const char* name) {
  // Judged with the second byte of each double-byte character replaced by
  // its first, a byte that the rule never refuses; nothing else changes. A
  // byte below 0x40 is the second byte of no character in any double-byte
  // code page of Windows (it would be a wildcard, a dot, a slash or a
  // control byte): after a lead byte it is judged on its own.
  constexpr unsigned char kFirstSecondByte = 0x40;
  char judged[2 * kPathPartSize];
  std::size_t used = 0;
  for (const char* p = name; *p != '\0';) {
    if (used + 2 >= sizeof judged) return false;
    const bool pair = CharacterLength(p) == 2 && static_cast<unsigned char>(p[1]) >= kFirstSecondByte;
    judged[used++] = p[0];
    if (pair) judged[used++] = p[0];
    p += pair ? 2 : 1;
  }
  judged[used] = '\0';
  return IsBareEntryName(judged, EntryNameRules::Windows);
}

long ReadRegistryValue(RegistryKey root, const char* subkey, const char* valueName, char* buffer,
                       std::uint32_t size) {
  std::memset(buffer, 0, size);
  RegistryKey key = 0;
  long result = RegistryOpenKey(root, subkey, kKeyRead, &key);
  if (result != kErrorSuccess) return result;
  std::uint32_t typeSlot = 0;
  std::uint32_t bytes = size;
  result = RegistryQueryValue(key, valueName, &typeSlot, reinterpret_cast<unsigned char*>(buffer),
                              &bytes);
  RegistryCloseKey(key);
  if (result != kErrorSuccess) return result;
  // Data that fill every byte allowed leave no room for the terminator.
  if (std::memchr(buffer, '\0', size) == nullptr) return kErrorMoreData;
  return kErrorSuccess;
}

int FindInstallation(char* directory, char* fileName) {
  if (ReadRegistryValue(kHkeyLocalMachine, kDirectPlayKey, "CurrentDirectory", directory, kPathSize) != kErrorSuccess)
    return 0;
  if (ReadRegistryValue(kHkeyLocalMachine, kDirectPlayKey, "File", fileName, kGameFileNameSize) != kErrorSuccess)
    return 0;

  // Without the backslash the last folder would be taken for a file name.
  const char* last = LastCharacter(directory);
  if (last == nullptr || *last != '\\') {
    const std::size_t length = std::strlen(directory);
    if (length + 1 >= kPathSize) return 0;
    directory[length] = '\\';
    directory[length + 1] = '\0';
  }

  // The search takes wildcards, and "." names the directory itself: only a
  // plain file name can name the executable.
  char name[kPathPartSize], extension[kPathPartSize], plain[2 * kPathPartSize];
  if (!SplitPath(fileName, nullptr, nullptr, name, extension)) return 0;
  std::strcpy(plain, name);
  std::strcat(plain, extension);
  if (!IsPlainFileName(plain)) return 0;

  char path[kPathSize];
  if (!PathInDirectory(directory, fileName, path)) return 0;
  if (FileExists(path)) return 1;
  // A run that stepped the executable aside for a program that maps it ends
  // with the new one in its place; killed in between, it leaves the old one
  // under its old-file name, and the next run completes the update.
  char old[kPathSize];
  PathKind kind;
  return OldFilePath(path, old, &kind) && kind == PathKind::File ? 1 : 0;
}

int ReadInstalledVersion(char* version) {
  char working[kVersionBufferSize] = {};
  if (ReadRegistryValue(kHkeyLocalMachine, kPublisherKey, kVersionValue, working, kVersionBytesAllowed) != kErrorSuccess)
    return 0;
  const std::size_t length = std::strlen(working);
  if (length >= kVersionSize) return 0;
  std::memcpy(version, working, length + 1);
  return 1;
}
