// Holds a file as other programs on a player's machine hold one, or makes a
// registry key readable but not writable, and creates MARKER once it does;
// lets go (and gives the key its access list back) when RELEASE exists, or
// after two minutes.
//
//   holdfile PATH MARKER RELEASE          open without sharing, as the running game
//   holdfile --share PATH MARKER RELEASE  open for reading with read, write and delete
//                                         sharing, as a sync client or an indexer
//   holdfile --share-read-write PATH MARKER RELEASE
//                                         open for reading with read and write sharing
//                                         only, as the run time's fopen(..., "rb")
//   holdfile --map PATH MARKER RELEASE    a view of the file mapped, its handles
//                                         closed, as a game maps its archives
//   holdfile --read-only-key SUBKEY MARKER RELEASE
//                                         HKEY_LOCAL_MACHINE\SUBKEY: Everyone may only read
// Exit code: 0, 1 when PATH or SUBKEY could not be taken, 2 for bad usage.
#include <windows.h>

#include <aclapi.h>

#include <cstdio>
#include <cstring>

namespace {

void WaitForRelease(const char* release) {
  for (int waited = 0; waited < 120000 && GetFileAttributesA(release) == INVALID_FILE_ATTRIBUTES; waited += 20)
    Sleep(20);
}

void Mark(const char* marker) {
  const HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

int Fail(const char* what, const char* name) {
  std::fprintf(stderr, "holdfile: cannot %s %s (error %lu)\n", what, name, GetLastError());
  return 1;
}

int HoldFile(const char* path, DWORD share, bool map, const char* marker, const char* release) {
  const DWORD access = map || share != 0 ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const HANDLE held = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return Fail("open", path);
  const void* view = nullptr;
  if (map) {
    const HANDLE mapping = CreateFileMappingA(held, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return Fail("map", path);
    view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) return Fail("map a view of", path);
    CloseHandle(mapping);
    CloseHandle(held);
  }
  Mark(marker);
  WaitForRelease(release);
  if (map) {
    UnmapViewOfFile(view);
  } else {
    CloseHandle(held);
  }
  return 0;
}

// Wine keeps a key's access list only while its server runs; this process
// keeps it running until the release, and puts the old list back.
int HoldKeyReadOnly(const char* subkey, const char* marker, const char* release) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS)
    return Fail("open the key", subkey);
  PACL oldList = nullptr;
  PSECURITY_DESCRIPTOR oldDescriptor = nullptr;
  if (GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldList, nullptr,
                      &oldDescriptor) != ERROR_SUCCESS)
    return Fail("read the access list of", subkey);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
    return Fail("make the SID for", "Everyone");
  EXPLICIT_ACCESSA grant = {};
  grant.grfAccessPermissions = KEY_READ;
  grant.grfAccessMode = SET_ACCESS;
  grant.grfInheritance = NO_INHERITANCE;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  grant.Trustee.ptstrName = static_cast<LPSTR>(everyone);
  PACL readOnly = nullptr;
  if (SetEntriesInAclA(1, &grant, nullptr, &readOnly) != ERROR_SUCCESS) return Fail("make a list for", subkey);
  if (SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, readOnly, nullptr) != ERROR_SUCCESS)
    return Fail("set the access list of", subkey);
  Mark(marker);
  WaitForRelease(release);
  SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, oldList, nullptr);
  LocalFree(readOnly);
  LocalFree(oldDescriptor);
  FreeSid(everyone);
  RegCloseKey(key);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc == 5 ? argv[1] : "";
  if (argc != 4 && !(argc == 5 && (std::strcmp(mode, "--share") == 0 || std::strcmp(mode, "--share-read-write") == 0 ||
                                   std::strcmp(mode, "--map") == 0 || std::strcmp(mode, "--read-only-key") == 0))) {
    std::fprintf(stderr,
                 "usage: holdfile [--share | --share-read-write | --map | --read-only-key] PATH MARKER RELEASE\n");
    return 2;
  }
  char** rest = argv + argc - 3;
  if (std::strcmp(mode, "--read-only-key") == 0) return HoldKeyReadOnly(rest[0], rest[1], rest[2]);
  DWORD shareMode = 0;
  if (std::strcmp(mode, "--share") == 0) shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (std::strcmp(mode, "--share-read-write") == 0) shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
  return HoldFile(rest[0], shareMode, std::strcmp(mode, "--map") == 0, rest[1], rest[2]);
}
