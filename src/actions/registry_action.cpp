/*
 * Checks, stores and reports a table entry's registry value; the check asks for the same write
 * access as the store, so a refused key shows up before anything is written.
 */
#include <cstdio>
#include <cstring>

#include "actions/process_actions.h"
#include "base/paths.h"
#include "platform/registry.h"
#include "ui/message_box.h"

bool CanSetRegistryValue(const ProcessAction& entry) {
  RegistryKey key = 0;
  if (RegistryOpenKey(entry.number, entry.name, kKeyWrite, &key) != kErrorSuccess) return false;
  RegistryCloseKey(key);
  return true;
}

// The key is opened, never created.
bool SetRegistryValue(const ProcessAction& entry) {
  RegistryKey key = 0;
  if (RegistryOpenKey(entry.number, entry.name, kKeyWrite, &key) != kErrorSuccess) return false;
  // The size is in bytes and includes the terminator, so "1.1.0" is stored as 6 bytes.
  const auto length = static_cast<std::uint32_t>(std::strlen(entry.valueData) + 1);
  const long set =
      RegistrySetValue(key, entry.valueName, kRegSz, reinterpret_cast<const unsigned char*>(entry.valueData), length);
  // Closed before the result is examined, so a failed store releases the key too.
  RegistryCloseKey(key);
  return set == kErrorSuccess;
}

void ShowRegistryFailure(const ProcessAction& entry) {
  char text[kPathSize + 32];
  std::snprintf(text, sizeof text, "Can't set %s in the registry!", entry.valueName);
  ShowErrorBox(text);
}
