// The installation probe: where the game is and which version it has, from
// the registry entries of its DirectPlay registration and of its publisher.
#pragma once

#include <cstdint>

#include "actions/update_version.h"
#include "platform/registry.h"

constexpr unsigned kGameFileNameSize = 256;  // at most 255 characters

extern const char kDirectPlayKey[];  // SOFTWARE\Microsoft\DirectPlay\Applications\Quorvelle

// Filled by the probe: the game executable's file name as the registry gives it.
extern char GameFileName[kGameFileNameSize];

// Reads the value into `buffer` as a text of at most `size` bytes, its
// terminator included. The buffer is zero-filled first, so shorter data are
// always terminated; the text ends at the first zero byte, whatever the
// stored type. The key is closed
// whatever the read gave. Returns 0 on success, otherwise the system's code;
// data that fill all `size` bytes with no zero byte give ERROR_MORE_DATA.
long ReadRegistryValue(RegistryKey root, const char* subkey, const char* valueName, char* buffer,
                       std::uint32_t size);

// Whether the file name part of "File" names one file of the game directory
// itself: the archive entry rule under Windows' names (no wildcard, not "."
// or "..", no separator, no device name, ...), each double-byte character of
// the ANSI code page taken as one character, so that a second byte 0x5C or
// 0x7C is neither a backslash nor "|". A byte below 0x40 after a lead byte
// (a wildcard, a dot, a slash) is judged on its own.
bool IsPlainFileName(const char* name);

// Fills `directory` (kPathSize bytes, given a trailing backslash) and
// `fileName` (kGameFileNameSize bytes) from the DirectPlay registration and
// returns 1 when the executable is present in that directory, else 0.
int FindInstallation(char* directory, char* fileName);

// Copies the publisher's "Version" into `version` (kVersionSize bytes) and
// returns 1; returns 0 and leaves `version` alone when it cannot be read or
// is longer than 15 characters.
int ReadInstalledVersion(char* version);
