// Reading a whole input, a named file or standard input ("-").
#pragma once

#include <cstddef>
#include <vector>

#include "platform/file_view.h"

// The bytes of an input: a named file's mapped where the system can map it,
// else read into memory (pipes, standard input).
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes() { FileViewClose(&view_); }
  const unsigned char* data() const { return view_.bytes != nullptr ? view_.bytes : read_.data(); }
  std::size_t size() const { return view_.bytes != nullptr ? view_.size : read_.size(); }

 private:
  friend bool ReadInput(const char* name, InputBytes* input);
  FileView view_;
  std::vector<unsigned char> read_;
};

// False after reporting why the input cannot be read.
bool ReadInput(const char* name, InputBytes* input);
