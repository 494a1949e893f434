// Free space for the game: GetDiskFreeSpaceExA and GetLastError.
#pragma once

#include <cstdint>

// The bytes free to this program in the volume that holds `directory`, asked
// of the directory itself so that a path written as \\?\X:\, or one behind a
// junction, a mounted folder or a link, is measured where its files go. False
// on failure; LastSystemError() then tells why.
bool GetDirectoryFreeSpace(const char* directory, std::uint64_t* freeBytes);

std::uint32_t LastSystemError();
