// SHA-256 for the command-line tools: OpenSSL's libcrypto on the host, the
// system's CNG (BCryptHashData) on Windows. The installer never calls these,
// so they carry no call seam.
#pragma once

#include <cstddef>

constexpr std::size_t kSha256Bytes = 32;

struct Sha256Hash;

// A new hash, or null when the system cannot make one.
Sha256Hash* Sha256Start();
// Adds `count` bytes; false when the system refuses them.
bool Sha256Add(Sha256Hash* hash, const void* bytes, std::size_t count);
// Writes the digest of everything added and releases `hash` (also on
// failure, which is false).
bool Sha256Finish(Sha256Hash* hash, unsigned char digest[kSha256Bytes]);
