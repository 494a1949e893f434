/*
 * Implements the registry calls over two maps: one from folded full key names to their values, the
 * other from open handles to those names. Opening a key adds a handle, queries and writes go
 * through the handle to the name and then to the key, and closing removes the handle. Tests fill
 * and read the same tree through the Host functions, which record nothing and so cannot trip a
 * fault.
 */
#include "platform/registry.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform_fake/call_log.h"
#include "platform_fake/folded_name.h"
#include "platform_fake/host_registry.h"

namespace {

struct Value {
  std::uint32_t type;
  std::string data;
};

struct Key {
  std::map<std::string, Value> values;  // by folded name
};

struct State {
  std::map<std::string, Key> keys;  // by folded "root\path"
  std::map<RegistryKey, std::string> open;
  // Grows by 4 with each open and is never reused before a reset, so a closed handle stays invalid
  // instead of naming a newer key.
  RegistryKey nextHandle = 0x1000;
};

State& Host() {
  static State state;
  return state;
}

const bool registered = (HostOnReset(&HostClearRegistry), true);

std::string RootName(RegistryKey root) {
  if (root == kHkeyLocalMachine) return "HKLM";
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(root));
  return text;
}

// The folded full name of `path` below `root`, which is a predefined root or
// an open key.
std::string FullName(RegistryKey root, const std::string& path) {
  // An open handle stands for the full name it was opened under, already folded. Any other value
  // is treated as a root and named by RootName.
  const auto open = Host().open.find(root);
  std::string base = open != Host().open.end() ? open->second : Folded(RootName(root));
  return path.empty() ? base : base + "\\" + Folded(path);
}

// Creates the root and each level on the way down. For the path "a\b" under HKLM it makes HKLM,
// HKLM\a and HKLM\a\b, in folded form, and returns the last. An empty path returns the root's own
// key.
Key& AddKey(RegistryKey root, const std::string& path) {
  std::string name = FullName(root, "");
  Key* key = &Host().keys[name];
  std::size_t start = 0;
  while (start <= path.size() && !path.empty()) {
    const std::size_t end = path.find('\\', start);
    name += "\\" + Folded(path.substr(start, end - start));
    key = &Host().keys[name];
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return *key;
}

Value* FindValue(RegistryKey key, const char* name) {
  const auto open = Host().open.find(key);
  if (open == Host().open.end()) return nullptr;
  // This lookup adds no key: a handle is given only for an existing key, and keys go away only in
  // HostClearRegistry, which drops the handles as well.
  Key& found = Host().keys[open->second];
  const auto value = found.values.find(Folded(name != nullptr ? name : ""));
  return value == found.values.end() ? nullptr : &value->second;
}

}  // namespace

long RegistryOpenKey(RegistryKey root, const char* subkey, std::uint32_t access, RegistryKey* key) {
  char accessText[16];
  std::snprintf(accessText, sizeof accessText, "0x%x", access);
  if (HostRecordCall("RegOpenKeyExA " + RootName(root) + " " + subkey + " " + accessText))
    return kHostErrorAccessDenied;
  const std::string name = FullName(root, subkey);
  // A missing key is reported without creating it, and `key` is left untouched.
  if (Host().keys.count(name) == 0) return kErrorFileNotFound;
  *key = Host().nextHandle;
  Host().nextHandle += 4;
  Host().open[*key] = name;
  return kErrorSuccess;
}

long RegistryQueryValue(RegistryKey key, const char* valueName, std::uint32_t* type,
                        unsigned char* data, std::uint32_t* size) {
  // The log line carries the buffer size the caller passed in, or 0 without one, before the call
  // overwrites it.
  if (HostRecordCall(std::string("RegQueryValueExA ") + valueName + " " +
                     std::to_string(size != nullptr ? *size : 0)))
    return kHostErrorAccessDenied;
  if (Host().open.count(key) == 0) return 6;  // ERROR_INVALID_HANDLE
  const Value* value = FindValue(key, valueName);
  if (value == nullptr) return kErrorFileNotFound;
  if (type != nullptr) *type = value->type;
  const std::uint32_t length = static_cast<std::uint32_t>(value->data.size());
  // Without a buffer the call only reports the length, so a caller can ask first and allocate
  // afterwards.
  if (data == nullptr) {
    if (size != nullptr) *size = length;
    return kErrorSuccess;
  }
  if (size == nullptr) return 87;  // ERROR_INVALID_PARAMETER
  // A 12-byte value read into 8 bytes fills those 8 with junk, sets the size to 12 and returns
  // kErrorMoreData. The type has already been stored by then.
  if (length > *size) {
    std::memset(data, 0xCD, *size);
    *size = length;
    return kErrorMoreData;
  }
  std::memcpy(data, value->data.data(), length);
  *size = length;
  return kErrorSuccess;
}

long RegistrySetValue(RegistryKey key, const char* valueName, std::uint32_t type,
                      const unsigned char* data, std::uint32_t size) {
  if (HostRecordCall(std::string("RegSetValueExA ") + valueName + " " + std::to_string(type) +
                     " " + std::to_string(size)))
    return kHostErrorAccessDenied;
  const auto open = Host().open.find(key);
  if (open == Host().open.end()) return 6;
  // Replaces a value whose name differs only in letter case. The bytes are kept exactly as given,
  // with no terminator added.
  Host().keys[open->second].values[Folded(valueName)] =
      Value{type, std::string(reinterpret_cast<const char*>(data), size)};
  return kErrorSuccess;
}

long RegistryCloseKey(RegistryKey key) {
  HostRecordCall("RegCloseKey");
  // erase returns how many handles it removed, so closing the same handle twice gives 6 the second
  // time.
  return Host().open.erase(key) != 0 ? kErrorSuccess : 6;
}

void HostAddRegistryKey(RegistryKey root, const std::string& path) { AddKey(root, path); }

void HostSetRegistryValue(RegistryKey root, const std::string& path, const std::string& name,
                          std::uint32_t type, const std::string& data) {
  AddKey(root, path).values[Folded(name)] = Value{type, data};
}

void HostSetRegistryText(RegistryKey root, const std::string& path, const std::string& name,
                         const std::string& text) {
  // The terminator counts as data: "abc" is stored as 4 bytes.
  HostSetRegistryValue(root, path, name, kRegSz, text + std::string(1, '\0'));
}

bool HostGetRegistryValue(RegistryKey root, const std::string& path, const std::string& name,
                          std::uint32_t* type, std::string* data) {
  // Uses find rather than indexing, so that asking about a missing key does not create it.
  const auto key = Host().keys.find(FullName(root, path));
  if (key == Host().keys.end()) return false;
  const auto value = key->second.values.find(Folded(name));
  if (value == key->second.values.end()) return false;
  if (type != nullptr) *type = value->second.type;
  if (data != nullptr) *data = value->second.data;
  return true;
}

int HostOpenRegistryKeys() { return static_cast<int>(Host().open.size()); }

void HostClearRegistry() { Host() = State{}; }
