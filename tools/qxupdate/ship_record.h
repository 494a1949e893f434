// The record of what ships: the description, the version, each file that the
// update writes with its resource, sizes and SHA-256, and the exe itself. It
// holds no time and no path of the machine that built it, so that two builds
// of one commit write the same record.
#pragma once

#include <string>

#include "payload_files.h"
#include "update_description.h"

struct ShipRecordInputs {
  std::string shownName;          // the description as the record names it
  std::string resourceDirectory;  // NUMBER.res, the bytes bound under each number
  std::string exe;
  std::string signer;             // the certificate's subject; empty when unsigned
};

// Writes the record and the checksum file that `sha256sum -c` reads (names
// relative to the game directory) to `recordPath` and `sumsPath`, and puts a
// few lines that summarise them in `summary`. The payload is read through
// `files` (the record pass's, which CheckPayload has filled; when null, one
// of its own). False with `error` set when a file cannot be read or written.
bool WriteShipRecord(const UpdateDescription& description, const ShipRecordInputs& inputs,
                     const std::string& recordPath, const std::string& sumsPath, std::string* summary,
                     std::string* error, PayloadFiles* files = nullptr);

// The SHA-256 of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(const std::vector<unsigned char>& bytes);
