// The path rules on arbitrary text, against a plain model of them: SplitPath,
// JoinPath, PathInDirectory and GamePath never write outside their buffers,
// cut parts and results only between whole characters, report a cut exactly
// when one happens, and give back the path they split when nothing is cut.
//
// The input: one byte for the code page (single-byte, cp932, or every byte
// from 0x81 to 0xFE a lead byte), then up to six texts separated by NUL:
// GameDirectory, a name, and the drive, directory, file name and extension
// given to JoinPath.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/program_wide_state.h"
#include "platform/code_page.h"
#include "platform_fake/host_code_page.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Character lengths as the rules count them: a lead byte and the byte after
// it are one character when that byte is inside `text`.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    i += (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
  }
  return starts;
}

// The longest run of whole characters of `part` (its own characters) that has
// at most `room` bytes.
std::string Fit(const std::string& part, std::size_t room) {
  std::size_t taken = 0;
  std::vector<std::size_t> ends = CharacterStarts(part);
  ends.push_back(part.size());
  for (std::size_t i = 1; i < ends.size() && ends[i] <= room; ++i) taken = ends[i];
  return part.substr(0, taken);
}

struct Parts {
  std::string drive, directory, fileName, extension;
  bool whole;
};

Parts ModelSplit(const std::string& path) {
  Parts parts;
  std::size_t rest = 0;
  if (path.size() >= 2 && !IsLeadByte(static_cast<unsigned char>(path[0])) && path[1] == ':') rest = 2;
  std::size_t nameStart = rest, dot = std::string::npos;
  for (std::size_t start : CharacterStarts(path)) {
    if (start < rest) continue;
    if (path[start] == '\\' || path[start] == '/') nameStart = start + 1;
    if (path[start] == '.') dot = start;
  }
  if (dot == std::string::npos || dot < nameStart) dot = path.size();
  const std::string whole[] = {path.substr(0, rest), path.substr(rest, nameStart - rest),
                               path.substr(nameStart, dot - nameStart), path.substr(dot)};
  parts.whole = whole[1].size() < kPathPartSize && whole[2].size() < kPathPartSize && whole[3].size() < kPathPartSize;
  parts.drive = whole[0];
  parts.directory = Fit(whole[1], kPathPartSize - 1);
  parts.fileName = Fit(whole[2], kPathPartSize - 1);
  parts.extension = Fit(whole[3], kPathPartSize - 1);
  return parts;
}

// Each piece is cut to whole characters of its own; nothing follows a cut one.
bool ModelJoin(const std::string& drive, const std::string& directory, const std::string& fileName,
               const std::string& extension, std::string* result) {
  std::vector<std::string> pieces;
  if (!drive.empty()) pieces.push_back(std::string{drive[0], ':'});
  if (!directory.empty()) {
    pieces.push_back(directory);
    const char last = directory[CharacterStarts(directory).back()];
    if (last != '\\' && last != '/') pieces.push_back("\\");
  }
  pieces.push_back(fileName);
  if (!extension.empty()) {
    if (extension[0] != '.') pieces.push_back(".");
    pieces.push_back(extension);
  }
  result->clear();
  for (const std::string& piece : pieces) {
    const std::string fitted = Fit(piece, kPathSize - 1 - result->size());
    *result += fitted;
    if (fitted.size() != piece.size()) return false;
  }
  return true;
}

// A buffer of exactly `size` bytes on the heap, so that a write past it is
// caught, filled with a byte that no result leaves behind.
struct Buffer {
  explicit Buffer(std::size_t size) : bytes(new char[size]), size(size) { std::memset(bytes, 0x7F, size); }
  ~Buffer() { delete[] bytes; }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  std::string Text() const {
    const void* end = std::memchr(bytes, '\0', size);
    Check(end != nullptr);
    return std::string(bytes, static_cast<const char*>(end) - bytes);
  }
  char* bytes;
  std::size_t size;
};

void CheckSplit(const std::string& path) {
  const Parts expected = ModelSplit(path);
  Buffer drive(kDriveSize), directory(kPathPartSize), fileName(kPathPartSize), extension(kPathPartSize);
  Check(SplitPath(path.c_str(), drive.bytes, directory.bytes, fileName.bytes, extension.bytes) == expected.whole);
  Check(drive.Text() == expected.drive && directory.Text() == expected.directory);
  Check(fileName.Text() == expected.fileName && extension.Text() == expected.extension);
  Check(SplitPath(path.c_str(), nullptr, nullptr, nullptr, nullptr) == expected.whole);

  // What was split whole joins back into the same path.
  Buffer joined(kPathSize);
  const bool fits = JoinPath(drive.bytes, directory.bytes, fileName.bytes, extension.bytes, joined.bytes);
  if (expected.whole) Check(fits == (path.size() < kPathSize) && (!fits || joined.Text() == path));
}

void CheckJoin(const std::string& drive, const std::string& directory, const std::string& fileName,
               const std::string& extension) {
  std::string expected;
  const bool whole = ModelJoin(drive, directory, fileName, extension, &expected);
  Buffer result(kPathSize);
  Check(JoinPath(drive.c_str(), directory.c_str(), fileName.c_str(), extension.c_str(), result.bytes) == whole);
  Check(result.Text() == expected);
}

void CheckPathInDirectory(const std::string& base, const std::string& name) {
  const Parts place = ModelSplit(base);
  const Parts file = ModelSplit(name);
  std::string expected;
  bool whole = place.whole && file.whole &&
               ModelJoin(place.drive, place.directory, file.fileName, file.extension, &expected);
  if (!whole) expected.clear();
  Buffer result(kPathSize);
  Check(PathInDirectory(base.c_str(), name.c_str(), result.bytes) == whole);
  Check(result.Text() == expected);

  std::memcpy(GameDirectory, base.c_str(), base.size() + 1);
  Buffer game(kPathSize);
  Check(GamePath(name.c_str(), game.bytes) == whole);
  Check(game.Text() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  HostClearLeadBytes();
  if (data[0] % 3 == 1) {
    HostAddLeadBytes(0x81, 0x9F);
    HostAddLeadBytes(0xE0, 0xFC);
  } else if (data[0] % 3 == 2) {
    HostAddLeadBytes(0x81, 0xFE);
  }
  std::vector<std::string> texts(6);
  std::size_t at = 1;
  for (std::string& text : texts) {
    std::size_t stop = at;
    while (stop < size && data[stop] != 0) ++stop;
    text.assign(reinterpret_cast<const char*>(data + at), stop - at);
    at = stop < size ? stop + 1 : size;
  }
  // GameDirectory holds at most 259 characters.
  if (texts[0].size() >= kPathSize) texts[0].resize(kPathSize - 1);

  CheckSplit(texts[0]);
  CheckSplit(texts[1]);
  CheckJoin(texts[2], texts[3], texts[4], texts[5]);
  CheckPathInDirectory(texts[0], texts[1]);
  return 0;
}
