/*
 * Gives the bytes of a plain file, mapped where possible and otherwise read in 16 MiB pieces, and
 * finds a file's size once it has proved readable.
 */
#include "file_bytes.h"

#include <cstdio>
#include <filesystem>

namespace {

constexpr std::size_t kPiece = 16u << 20;

bool IsPlainFile(const std::string& path) {
  std::error_code failure;
  return std::filesystem::is_regular_file(path, failure);
}

}  // namespace

bool FileBytes::Open(const std::string& path) {
  FileViewClose(&view_);
  read_.clear();
  if (!IsPlainFile(path)) return false;
  if (FileViewOpen(path.c_str(), &view_)) return true;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::size_t got = 0;
  do {
    // Grows by a piece, then cuts back to what came: 20 MiB takes two turns, 16 and 4, and the
    // short one ends the loop.
    read_.resize(read_.size() + kPiece);
    got = std::fread(read_.data() + read_.size() - kPiece, 1, kPiece, file);
    read_.resize(read_.size() - kPiece + got);
  } while (got == kPiece);
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  if (!read) read_.clear();
  return read;
}

bool ReadableFileSize(const std::string& path, std::uint64_t* size) {
  if (!IsPlainFile(path)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // Opened only as a test, since a file's size can be had without the right to read it.
  std::fclose(file);
  std::error_code failure;
  *size = std::filesystem::file_size(path, failure);
  return !failure;
}
