// The bytes of a whole file as qxupdate's passes read them: mapped where the
// system maps it, else read in large pieces. A pass holds one only while it
// works on that file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_view.h"

class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() { FileViewClose(&view_); }

  // False when `path` is not a plain file or cannot be read.
  bool Open(const std::string& path);
  const unsigned char* data() const { return view_.bytes != nullptr ? view_.bytes : read_.data(); }
  std::size_t size() const { return view_.bytes != nullptr ? view_.size : read_.size(); }

 private:
  FileView view_;
  std::vector<unsigned char> read_;  // only when the file cannot be mapped
};

// The size of the plain file at `path`, when it can be opened for reading.
bool ReadableFileSize(const std::string& path, std::uint64_t* size);
