#include "platform/registry.h"
#include "platform/call_seam.h"

#include <windows.h>

namespace {

HKEY ToKey(RegistryKey key) { return reinterpret_cast<HKEY>(key); }

}  // namespace

long RegistryOpenKey(RegistryKey root, const char* subkey, std::uint32_t access, RegistryKey* key) {
  NotePlatformCall(PlatformCall::RegistryOpenKey);
  HKEY opened = nullptr;
  const LONG result = RegOpenKeyExA(ToKey(root), subkey, 0, access, &opened);
  if (result == ERROR_SUCCESS) *key = reinterpret_cast<RegistryKey>(opened);
  return result;
}

long RegistryQueryValue(RegistryKey key, const char* valueName, std::uint32_t* type,
                        unsigned char* data, std::uint32_t* size) {
  NotePlatformCall(PlatformCall::RegistryQueryValue);
  DWORD typeSlot = type != nullptr ? *type : 0;
  DWORD sizeSlot = size != nullptr ? *size : 0;
  const LONG result = RegQueryValueExA(ToKey(key), valueName, nullptr, type ? &typeSlot : nullptr,
                                       data, size ? &sizeSlot : nullptr);
  if (type != nullptr) *type = typeSlot;
  if (size != nullptr) *size = sizeSlot;
  return result;
}

long RegistrySetValue(RegistryKey key, const char* valueName, std::uint32_t type,
                      const unsigned char* data, std::uint32_t size) {
  NotePlatformCall(PlatformCall::RegistrySetValue);
  return RegSetValueExA(ToKey(key), valueName, 0, type, data, size);
}

long RegistryCloseKey(RegistryKey key) {
  NotePlatformCall(PlatformCall::RegistryCloseKey);
  return RegCloseKey(ToKey(key));
}
