/*
 * Computes SHA-256 with an OpenSSL digest context kept in a malloc'd record: one start, then adds
 * in order, then one finish, which frees both.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

struct Sha256Hash {
  EVP_MD_CTX* context;
};

Sha256Hash* Sha256Start() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return nullptr;
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return nullptr;
  }
  Sha256Hash* hash = static_cast<Sha256Hash*>(std::malloc(sizeof(Sha256Hash)));
  if (hash == nullptr) {
    EVP_MD_CTX_free(context);
    return nullptr;
  }
  hash->context = context;
  return hash;
}

bool Sha256Add(Sha256Hash* hash, const void* bytes, std::size_t count) {
  // An empty piece succeeds without reaching OpenSSL.
  return count == 0 || EVP_DigestUpdate(hash->context, bytes, count) == 1;
}

bool Sha256Finish(Sha256Hash* hash, unsigned char digest[kSha256Bytes]) {
  unsigned int length = 0;
  // OpenSSL reports how many bytes it wrote; any count but 32 is a failure too.
  const bool done = EVP_DigestFinal_ex(hash->context, digest, &length) == 1 && length == kSha256Bytes;
  EVP_MD_CTX_free(hash->context);
  std::free(hash);
  return done;
}
