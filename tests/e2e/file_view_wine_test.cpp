// The tools' whole-file views against Win32, run under Wine.
// Usage: file_view_wine_test DRIVE, where DRIVE ("R:") is an empty drive.
#include <cstdio>
#include <string>

#include "../common/file_view_cases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_view_wine_test DRIVE\n");
    return 2;
  }
  const std::string failures = CheckFileViews(std::string(argv[1]) + "\\");
  if (!failures.empty()) std::printf("FAIL file views:\n%s", failures.c_str());
  std::printf("file views: %s\n", failures.empty() ? "passed" : "failed");
  return failures.empty() ? 0 : 1;
}
