#include <cstring>

#include "actions/process_actions.h"
#include "platform/registry.h"

// The key is opened, never created; the write's result is not examined.
void SetRegistryValue(const ProcessAction& entry) {
  RegistryKey key = 0;
  if (RegistryOpenKey(entry.number, entry.name, kKeyWrite, &key) != kErrorSuccess) return;
  const auto length = static_cast<std::uint32_t>(std::strlen(entry.valueData) + 1);
  RegistrySetValue(key, entry.valueName, kRegSz, reinterpret_cast<const unsigned char*>(entry.valueData), length);
  RegistryCloseKey(key);
}
