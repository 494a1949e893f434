// The .qxf writer of the C++ tests: archives laid out from the format itself,
// byte by byte, never through the archive code under test, so that a fault in
// that code cannot hide in the fixture as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qxf_test {

inline void Put32(std::string* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

inline std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// The fixed header, magic and version included, over the first 24 bytes.
inline void PutFixedHeader(std::string* bytes, std::uint32_t totalSize, std::uint32_t entryCount,
                           std::uint32_t headerSize, std::uint32_t tableOffset) {
  std::memcpy(&(*bytes)[0], "QXFs", 4);
  Put32(bytes, 4, 0x10001);
  Put32(bytes, 8, totalSize);
  Put32(bytes, 12, entryCount);
  Put32(bytes, 16, headerSize);
  Put32(bytes, 20, tableOffset);
}

// Slot `index` of the table at 24.
inline void PutSlot(std::string* bytes, std::size_t index, std::uint32_t nameOffset, std::uint32_t size,
                    std::uint32_t time, std::uint32_t dataOffset) {
  const std::size_t slot = 24 + 16 * index;
  Put32(bytes, slot, nameOffset);
  Put32(bytes, slot + 4, size);
  Put32(bytes, slot + 8, time);
  Put32(bytes, slot + 12, dataOffset);
}

struct SlotEntry {
  std::string name;
  std::uint32_t size;
  std::uint32_t time;
};

// A header block as the writer lays it out: the entries in the table in the
// order given, their names packed in that order after `spareSlots` zero
// slots, `sparePool` zero bytes after the names, the data counted back to
// back from headerSize, and totalSize the length of the whole archive.
inline std::string MakeHeaderBlock(const std::vector<SlotEntry>& entries, std::uint32_t spareSlots = 0,
                                   std::uint32_t sparePool = 0) {
  std::size_t pool = sparePool;
  for (const SlotEntry& e : entries) pool += e.name.size() + 1;
  const std::size_t slots = entries.size() + spareSlots;
  const std::size_t headerSize = 24 + 16 * slots + pool;
  std::string bytes(headerSize, '\0');
  std::size_t name = 24 + 16 * slots;
  std::uint64_t data = headerSize;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SlotEntry& e = entries[i];
    PutSlot(&bytes, i, static_cast<std::uint32_t>(name), e.size, e.time, static_cast<std::uint32_t>(data));
    std::memcpy(&bytes[name], e.name.c_str(), e.name.size() + 1);
    name += e.name.size() + 1;
    data += e.size;
  }
  PutFixedHeader(&bytes, static_cast<std::uint32_t>(data), static_cast<std::uint32_t>(entries.size()),
                 static_cast<std::uint32_t>(headerSize), 24);
  return bytes;
}

struct TestEntry {
  std::string name;
  std::string data;
  std::uint32_t time;
};

// The whole archive: MakeHeaderBlock's block followed by the data.
inline std::string MakeArchive(const std::vector<TestEntry>& entries, std::uint32_t spareSlots = 0,
                               std::uint32_t sparePool = 0) {
  std::vector<SlotEntry> slots;
  for (const TestEntry& e : entries) slots.push_back({e.name, static_cast<std::uint32_t>(e.data.size()), e.time});
  std::string bytes = MakeHeaderBlock(slots, spareSlots, sparePool);
  for (const TestEntry& e : entries) bytes += e.data;
  return bytes;
}

}  // namespace qxf_test
