// Windows' rules for held files against the Win32 service, run under Wine;
// the test program itself holds each file as another program would.
// Usage: file_rules_wine_test DRIVE, where DRIVE ("R:") is an empty drive.
#include <windows.h>

#include <cstdio>
#include <string>

#include "../common/file_rules_cases.h"

namespace {

// Holds at most one file at a time, through either file_ or view_. Hold overwrites both without
// closing them, so Release must come between two holds.
class Win32FileHolder : public FileHolder {
 public:
  bool Hold(const std::string& path, FileHold hold) override {
    // Indexed by the numeric value of FileHold, so the entries must stay in the enum's order.
    static const DWORD kShares[] = {0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SHARE_READ, 0, FILE_SHARE_READ};
    file_ = CreateFileA(path.c_str(), GENERIC_READ, kShares[static_cast<int>(hold)], nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return false;
    if (hold != FileHold::MappedView) return true;
    // Sizes of zero map the whole file; an empty file cannot be mapped, so Hold then returns
    // false.
    const HANDLE mapping = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    view_ = mapping == nullptr ? nullptr : MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // The view keeps the mapping alive by itself, so with both handles closed only the view still
    // holds the file.
    if (mapping != nullptr) CloseHandle(mapping);
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return view_ != nullptr;
  }
  void Release() override {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    // Resetting both members makes a second Release do nothing.
    view_ = nullptr;
    file_ = INVALID_HANDLE_VALUE;
  }
  unsigned long LastError() override { return GetLastError(); }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  void* view_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_rules_wine_test DRIVE\n");
    return 2;
  }
  Win32FileHolder holder;
  // The backslash turns "R:" into the root "R:\"; a bare "R:" would mean the drive's current
  // directory.
  const std::string failures = CheckFileRules(std::string(argv[1]) + "\\", holder);
  if (!failures.empty()) std::printf("FAIL file rules:\n%s", failures.c_str());
  std::printf("file rules: %s\n", failures.empty() ? "passed" : "failed");
  return failures.empty() ? 0 : 1;
}
