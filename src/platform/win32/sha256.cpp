#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <cstdlib>

// CNG's SHA-256 (bcrypt.dll, Windows Vista and later). The provider is opened
// for each hash: the tools hash a few files a run.
struct Sha256Hash {
  BCRYPT_ALG_HANDLE algorithm;
  BCRYPT_HASH_HANDLE hash;
};

namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

void Release(Sha256Hash* hash) {
  if (hash->hash != nullptr) BCryptDestroyHash(hash->hash);
  if (hash->algorithm != nullptr) BCryptCloseAlgorithmProvider(hash->algorithm, 0);
  std::free(hash);
}

}  // namespace

Sha256Hash* Sha256Start() {
  Sha256Hash* hash = static_cast<Sha256Hash*>(std::calloc(1, sizeof(Sha256Hash)));
  if (hash == nullptr) return nullptr;
  if (!Succeeded(BCryptOpenAlgorithmProvider(&hash->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !Succeeded(BCryptCreateHash(hash->algorithm, &hash->hash, nullptr, 0, nullptr, 0, 0))) {
    Release(hash);
    return nullptr;
  }
  return hash;
}

bool Sha256Add(Sha256Hash* hash, const void* bytes, std::size_t count) {
  // BCryptHashData takes a 32-bit count and a non-const buffer that it only reads.
  const unsigned char* next = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    const ULONG chunk = count > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(count);
    if (!Succeeded(BCryptHashData(hash->hash, const_cast<PUCHAR>(next), chunk, 0))) return false;
    next += chunk;
    count -= chunk;
  }
  return true;
}

bool Sha256Finish(Sha256Hash* hash, unsigned char digest[kSha256Bytes]) {
  const bool done = Succeeded(BCryptFinishHash(hash->hash, digest, kSha256Bytes, 0));
  Release(hash);
  return done;
}
