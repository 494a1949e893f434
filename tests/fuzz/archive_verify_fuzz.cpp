// The validation core on arbitrary bytes: the input is the start of a file
// whose length is the input's length, or, when the input's first byte is
// odd, a longer file of which only the input was read. Neither check may read
// outside the bytes it is given, and they must agree on the block's structure;
// notes (entries of one name) come only from a block that holds itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exact-size copies, so that a read past the end is caught.
  std::vector<unsigned char> bytes(data, data + size);
  const std::uint64_t fileLength =
      (size > 0 && (data[0] & 1) != 0) ? std::uint64_t{size} + 0x100000000ull : size;
  std::vector<ArchiveProblem> problems, notes;
  const bool sound = VerifyArchive(bytes.data(), bytes.size(), fileLength, &problems, &notes);
  if (sound != problems.empty()) std::abort();
  for (const ArchiveProblem& note : notes)
    if (note.kind != ArchiveProblemKind::DuplicateName) std::abort();

  if (size >= 24) {
    const std::uint32_t headerSize = static_cast<std::uint32_t>(data[16]) |
                                     static_cast<std::uint32_t>(data[17]) << 8 |
                                     static_cast<std::uint32_t>(data[18]) << 16 |
                                     static_cast<std::uint32_t>(data[19]) << 24;
    if (headerSize <= size) {
      std::vector<unsigned char> block(data, data + headerSize);
      std::vector<ArchiveProblem> structural;
      const bool holds = HeaderBlockHoldsItself(block.data(), headerSize, &structural);
      if (holds != structural.empty()) std::abort();
      if (sound && !holds) std::abort();  // a sound archive holds its own table and names
      if (!notes.empty() && !holds) std::abort();
    }
  }
  return 0;
}
