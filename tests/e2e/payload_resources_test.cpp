// Checks, under Wine, that QuorvelleUpdate.exe carries its payload: "QXDATA"
// resources 102 to 107, each a tagged payload that the Windows build of the
// decoder turns back into the payload file byte for byte.
//
//   payload_resources_test.exe R: EXE FILES_DIR
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder.h"

namespace {

// The order is the numbering: entry 0 is resource 102, "Quorvelle.exe", and entry 5 is resource
// 107, "Italian.qxf".
const char* const kPayloadNames[] = {"Quorvelle.exe", "Fonts.qxf",  "English.qxf",
                                     "UK.qxf",        "German.qxf", "Italian.qxf"};

// Appends to `bytes` without clearing it, so the caller passes an empty vector. An empty file
// gives true and adds nothing.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: payload_resources_test R: EXE FILES_DIR\n");
    return 2;
  }
  // Loaded as data only: none of the program's code runs, and its resources can still be found.
  const HMODULE module = LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", argv[2], GetLastError());
    return 1;
  }
  int failures = 0;
  for (int index = 0; index < 6; ++index) {
    const int number = 102 + index;
    const std::string path = std::string(argv[3]) + "\\" + kPayloadNames[index];
    std::vector<unsigned char> expected, decoded;
    // Each step depends on the one before, so a missing resource ends as a null pointer and size
    // 0. It is then reported as a failure and the loop goes on to the next.
    const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), "QXDATA");
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    const bool read = ReadWholeFile(path, &expected);
    const DecodeResult result =
        bytes ? DecodePayloadToMemory(static_cast<const unsigned char*>(bytes), size, &decoded)
              : DecodeResult::Truncated;
    // The size is tested first, so a resource shorter than the tag is not read past its end.
    const bool tagged = bytes && size >= 8 && std::memcmp(bytes, kPayloadTag, 8) == 0;
    // `read` is needed as well: an unreadable file leaves `expected` empty, which would equal an
    // empty decoded result.
    const bool ok = bytes && read && tagged && result == DecodeResult::Ok && decoded == expected;
    std::printf("%s QXDATA %d (%s): %lu bytes, %s, decodes to %zu bytes%s\n", ok ? "ok  " : "FAIL",
                number, kPayloadNames[index], static_cast<unsigned long>(size),
                tagged ? "tagged" : "not tagged", decoded.size(),
                read ? (decoded == expected ? ", same as the payload file" : ", differs from the payload file")
                     : ", payload file unreadable");
    if (!ok) ++failures;
  }
  // Only after the loop, as the resource pointers refer to memory of the loaded module.
  FreeLibrary(module);
  return failures == 0 ? 0 : 1;
}
