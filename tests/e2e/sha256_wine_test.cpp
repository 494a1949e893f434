// The tools' SHA-256 against Win32 (CNG), run under Wine.
// Usage: sha256_wine_test DRIVE (not used: the cases need no files).
#include <cstdio>
#include <string>

#include "../common/sha256_cases.h"

int main() {
  const std::string failures = CheckSha256Vectors();
  if (!failures.empty()) std::printf("FAIL sha256:\n%s", failures.c_str());
  std::printf("sha256: %s\n", failures.empty() ? "passed" : "failed");
  return failures.empty() ? 0 : 1;
}
