// The tools' whole-file views, for the host platform and for Win32 under
// Wine: a view holds the file's bytes, an empty file maps to none, a missing
// file or a directory maps to nothing, and a closed view leaves the file free
// to be deleted.
#pragma once

#include <string>
#include <vector>

#include "platform/file_view.h"
#include "platform/files.h"

// Runs every case in the empty folder `root` (ending with a separator);
// returns one line per failure, empty when none.
inline std::string CheckFileViews(const std::string& root) {
  std::string failures;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{70000}}) {
    const std::string path = root + "view" + std::to_string(size) + ".bin";
    const auto fail = [&](const char* what) { failures += path + ": " + what + "\n"; };
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    PlatformFile* file = FileOpen(path.c_str(), FileMode::Write);
    if (file == nullptr || (size != 0 && FileWrite(file, bytes.data(), size) != size) || !FileClose(file)) {
      fail("not written");
      continue;
    }
    FileView view;
    if (!FileViewOpen(path.c_str(), &view)) {
      fail("not mapped");
    } else if (view.size != size || (size == 0 ? view.bytes != nullptr
                                              : view.bytes == nullptr || std::vector<unsigned char>(
                                                                             view.bytes, view.bytes + size) != bytes)) {
      fail("other bytes");
    }
    FileViewClose(&view);
    if (view.bytes != nullptr || view.size != 0) fail("still open after its close");
    if (!FileDelete(path.c_str())) fail("not deleted after its view closed");
  }
  FileView view;
  if (FileViewOpen((root + "missing.bin").c_str(), &view)) failures += "a missing file mapped\n";
  if (FileViewOpen(root.c_str(), &view)) failures += "a directory mapped\n";
  return failures;
}
