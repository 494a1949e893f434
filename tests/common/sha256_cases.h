// The SHA-256 service against the digests of FIPS 180-2's examples, for the
// host platform and for Win32 under Wine: one block, two blocks, a million
// bytes added in pieces that split blocks, and no bytes at all.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sha256.h"

// One line per failure, empty when none.
inline std::string CheckSha256Vectors() {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t piece;  // added this many bytes at a time
    const char* digest;
  };
  const std::vector<Case> cases = {
      {"abc", "abc", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 56,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"two blocks a byte at a time", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1000000, 'a'), 8191,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"nothing", "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  std::string failures;
  for (const Case& c : cases) {
    Sha256Hash* hash = Sha256Start();
    if (hash == nullptr) {
      failures += std::string(c.what) + ": no hash\n";
      continue;
    }
    bool added = true;
    for (std::size_t at = 0; at < c.bytes.size(); at += c.piece) {
      const std::size_t count = c.bytes.size() - at < c.piece ? c.bytes.size() - at : c.piece;
      added = Sha256Add(hash, c.bytes.data() + at, count) && added;
    }
    unsigned char digest[kSha256Bytes];
    const bool finished = Sha256Finish(hash, digest);
    std::string hex;
    char pair[3];
    for (const unsigned char byte : digest) {
      std::snprintf(pair, sizeof pair, "%02x", byte);
      hex += pair;
    }
    if (!added || !finished || hex != c.digest)
      failures += std::string(c.what) + ": " + (added && finished ? hex : "refused") + ", not " + c.digest + "\n";
  }
  return failures;
}
