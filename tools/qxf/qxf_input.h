// Where qxf reads an archive from: a file, or standard input ("-") or a pipe,
// read whole into memory first (they cannot seek), at most
// kStreamArchiveLimit bytes. What the archive code refuses is refused here
// first, with the archive code's exit code and text and the reason after it.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/qxf_format.h"

struct PlatformFile;

constexpr std::uint64_t kStreamArchiveLimit = std::uint64_t{1} << 30;

// ARCHIVE open for reading at offset 0. Null, after one line saying why, for a
// directory, a device or a stream beyond the limit; a file that cannot be
// opened or read ends the process (14, 15).
PlatformFile* OpenArchiveInput(const char* archive);

// The bytes of `file` from offset 0: the fixed header, and the whole header
// block (or as much of the file as there is) when the fixed header names this
// format; the file's length in `length`. A failed read ends the process (15).
std::vector<unsigned char> ReadHeaderBytes(PlatformFile* file, const char* archive, std::uint64_t* length);

// OpenArchive for the tool: false, after one line, where OpenArchiveInput
// gives null; an archive that OpenArchive would refuse ends the process with
// its code, its text and what is wrong.
bool OpenArchiveForReading(const char* archive, OpenedArchive* opened);
