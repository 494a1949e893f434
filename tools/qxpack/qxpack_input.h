// Reading a whole input, a named file or standard input ("-").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/file_view.h"

// The most that is read from standard input or a pipe: the payload header
// holds 32-bit sizes, so a larger input can be neither compressed nor a
// payload. Memory grows with the bytes read and stops one byte beyond it.
constexpr std::uint64_t kStreamInputLimit = 0xFFFFFFFFu;

// The bytes of an input: a named file's mapped where the system can map it,
// else read into memory (pipes, standard input).
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes() {
    FileViewClose(&view_);
    std::free(read_);
  }
  const unsigned char* data() const { return view_.bytes != nullptr ? view_.bytes : read_; }
  std::size_t size() const { return view_.bytes != nullptr ? view_.size : readSize_; }

 private:
  friend bool ReadInput(const char* name, InputBytes* input, bool payload);
  FileView view_;
  unsigned char* read_ = nullptr;  // malloc'd
  std::size_t readSize_ = 0;
};

// False after reporting why the input cannot be read; a stream beyond
// kStreamInputLimit is refused as an input to compress or, with `payload`,
// as a payload.
bool ReadInput(const char* name, InputBytes* input, bool payload);
