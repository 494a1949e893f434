// The registry: RegOpenKeyExA, RegQueryValueExA, RegSetValueExA, RegCloseKey.
// Results are the system's error codes (0 on success).
#pragma once

#include <cstdint>

using RegistryKey = std::uintptr_t;  // predefined roots are their handle values

constexpr RegistryKey kHkeyLocalMachine = 0x80000002;
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWrite = 0x20006;
constexpr std::uint32_t kRegSz = 1;

constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorMoreData = 234;

long RegistryOpenKey(RegistryKey root, const char* subkey, std::uint32_t access, RegistryKey* key);
// `size` holds the bytes allowed on entry; `type` receives the stored type.
// Data longer than the bytes allowed, in the ANSI code page, give
// ERROR_MORE_DATA, whatever comes first in them (a zero included). Text data
// (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) that fit come up to and including
// their first zero, converted exactly: a text that the code page cannot spell
// gives ERROR_NO_UNICODE_TRANSLATION (1113), never a best-fit likeness. Data
// of other types come as stored.
long RegistryQueryValue(RegistryKey key, const char* valueName, std::uint32_t* type,
                        unsigned char* data, std::uint32_t* size);
long RegistrySetValue(RegistryKey key, const char* valueName, std::uint32_t type,
                      const unsigned char* data, std::uint32_t size);
long RegistryCloseKey(RegistryKey key);
