#include "platform/registry.h"
#include "platform/call_seam.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

HKEY ToKey(RegistryKey key) { return reinterpret_cast<HKEY>(key); }

constexpr LONG kNoTranslation = ERROR_NO_UNICODE_TRANSLATION;

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The text up to its first zero in the ANSI code page, exactly: the A form
// of the query converts with best fit, which can turn a folder's name that
// the code page cannot spell into the name of another folder. Its zero is
// kept when the data hold one. Data longer than the bytes allowed fail with
// ERROR_MORE_DATA, as in the A form, whatever comes first in them.
LONG ToAnsiExactly(const wchar_t* text, std::size_t count, unsigned char* data, std::uint32_t* size) {
  std::size_t length = 0;
  while (length < count && text[length] != L'\0') ++length;
  const bool terminated = length < count;
  // UTF-8 spells every text and takes neither the flag nor the report.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int bytes = 0;
  if (length > 0) {
    BOOL lossy = FALSE;
    bytes = WideCharToMultiByte(CP_ACP, flags, text, static_cast<int>(length), nullptr, 0, nullptr,
                                utf8 ? nullptr : &lossy);
    if (bytes <= 0 || lossy) return kNoTranslation;
  }
  // What follows the zero is not converted, but counted as the A form counts it.
  const std::size_t after = terminated ? count - length - 1 : 0;
  const int rest = after > 0 ? WideCharToMultiByte(CP_ACP, 0, text + length + 1, static_cast<int>(after), nullptr,
                                                   0, nullptr, nullptr)
                             : 0;
  const std::uint32_t needed = static_cast<std::uint32_t>(bytes) + (terminated ? 1 : 0);
  const std::uint32_t whole = needed + static_cast<std::uint32_t>(rest > 0 ? rest : 0);
  if (data == nullptr || whole > *size) {
    *size = whole;
    return data == nullptr ? ERROR_SUCCESS : ERROR_MORE_DATA;
  }
  if (length > 0) {
    char* out = reinterpret_cast<char*>(data);
    if (WideCharToMultiByte(CP_ACP, flags, text, static_cast<int>(length), out, bytes, nullptr, nullptr) != bytes)
      return kNoTranslation;
    // Converted back, the text must be the one stored.
    const int back = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out, bytes, nullptr, 0);
    wchar_t* again = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (back > 0 ? back : 1)));
    if (again == nullptr) return ERROR_OUTOFMEMORY;
    const bool same = back == static_cast<int>(length) &&
                      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out, bytes, again, back) == back &&
                      std::memcmp(again, text, sizeof(wchar_t) * length) == 0;
    std::free(again);
    if (!same) return kNoTranslation;
  }
  if (terminated) data[bytes] = '\0';
  *size = needed;
  return ERROR_SUCCESS;
}

// Text data read as UTF-16 and converted exactly; data of other types as
// the A form gives them.
LONG QueryExactly(HKEY key, const char* valueName, DWORD* type, unsigned char* data, std::uint32_t* size) {
  wchar_t name[256];
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, valueName, -1, name, 256) == 0)
    return kNoTranslation;
  DWORD stored = 0, bytes = 0;
  LONG result = RegQueryValueExW(key, name, nullptr, &stored, nullptr, &bytes);
  if (result != ERROR_SUCCESS) return result;
  *type = stored;
  if (!IsText(stored)) {
    DWORD sizeSlot = *size;
    result = RegQueryValueExA(key, valueName, nullptr, type, data, &sizeSlot);
    *size = sizeSlot;
    return result;
  }
  auto* wide = static_cast<wchar_t*>(std::malloc(bytes + sizeof(wchar_t)));
  if (wide == nullptr) return ERROR_OUTOFMEMORY;
  DWORD read = bytes;
  result = RegQueryValueExW(key, name, nullptr, &stored, reinterpret_cast<BYTE*>(wide), &read);
  if (result == ERROR_SUCCESS) result = ToAnsiExactly(wide, read / sizeof(wchar_t), data, size);
  std::free(wide);
  return result;
}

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
  DWORD typeSlot = 0;
  std::uint32_t sizeSlot = size != nullptr ? *size : 0;
  const LONG result = QueryExactly(ToKey(key), valueName, &typeSlot, size != nullptr ? data : nullptr, &sizeSlot);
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
