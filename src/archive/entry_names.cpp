#include "archive/entry_names.h"

#include <cstring>

#include "platform/name_case.h"

namespace {

bool SameWithoutCase(const char* a, std::size_t length, const char* b) {
  if (std::strlen(b) != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (FoldNameLetter(static_cast<unsigned char>(a[i])) != FoldNameLetter(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Windows takes the part before the first dot, trailing spaces dropped, as
// the device name: "nul.txt" and "CON .log" are devices as well.
bool IsDeviceName(const char* name) {
  static const char* const kDevices[] = {
      "CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM1", "COM2", "COM3",
      "COM4", "COM5", "COM6", "COM7", "COM8",   "COM9",    "LPT1", "LPT2", "LPT3",
      "LPT4", "LPT5", "LPT6", "LPT7", "LPT8",   "LPT9",
      // COM and LPT with the superscript digits of code page 1252
      "COM\xB9", "COM\xB2", "COM\xB3", "LPT\xB9", "LPT\xB2", "LPT\xB3"};
  std::size_t length = std::strcspn(name, ".");
  while (length > 0 && name[length - 1] == ' ') --length;
  for (const char* device : kDevices)
    if (SameWithoutCase(name, length, device)) return true;
  return false;
}

}  // namespace

bool IsBareEntryName(const char* name, EntryNameRules rules) {
  if (name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '/' || c == '\\' || c == ':') return false;
  }
  if (rules == EntryNameRules::Portable) return true;

  if (std::strpbrk(name, "<>\"|?*") != nullptr) return false;
  const char last = name[std::strlen(name) - 1];
  if (last == '.' || last == ' ') return false;
  return !IsDeviceName(name);
}
