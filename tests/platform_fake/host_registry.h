// The host's registry: an in-memory tree that a test fills. Key and value
// names compare without regard to letter case, as on Windows. Values are raw
// bytes with a type, so that a test can store text without a terminator, or
// data of another type. Opening a missing key or reading a missing value
// gives ERROR_FILE_NOT_FOUND; a call failed through HostFailCall gives
// ERROR_ACCESS_DENIED. A read that does not fit gives ERROR_MORE_DATA and
// leaves junk (0xCD) in the bytes allowed, as Windows leaves them undefined.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

constexpr long kHostErrorAccessDenied = 5;

// Creates the key `path` below `root` and every key above it.
void HostAddRegistryKey(RegistryKey root, const std::string& path);
// Stores a value, creating its key.
void HostSetRegistryValue(RegistryKey root, const std::string& path, const std::string& name,
                          std::uint32_t type, const std::string& data);
// Stores `text` and its terminator as a REG_SZ value.
void HostSetRegistryText(RegistryKey root, const std::string& path, const std::string& name,
                         const std::string& text);
// False when the key or the value does not exist.
bool HostGetRegistryValue(RegistryKey root, const std::string& path, const std::string& name,
                          std::uint32_t* type, std::string* data);

// Keys opened through RegistryOpenKey and not closed yet.
int HostOpenRegistryKeys();

void HostClearRegistry();
