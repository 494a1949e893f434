// The process actions: one constant table, fixed when the update is built,
// lists everything that the update changes on the machine.
#pragma once

#include <cstdint>

// Action bits of ProcessAction::flags, in three groups of four: 0x00F, 0x0F0
// and 0xF00. PA_END, all bits set, marks the end of the table.
constexpr std::uint32_t PA_EXTRACT = 0x1;
constexpr std::uint32_t PA_DELETE = 0x2;
constexpr std::uint32_t PA_VIEW = 0x4;
constexpr std::uint32_t PA_DECOMPRESS = 0x8;  // modifies PA_EXTRACT
constexpr std::uint32_t PA_QUEUE_PATCH = 0x10;
constexpr std::uint32_t PA_REBUILD = 0x80;
constexpr std::uint32_t PA_SET_REGISTRY = 0x100;
constexpr std::uint32_t PA_END = 0xFFFFFFFF;

struct ProcessAction {
  std::uint32_t flags;
  const char* version;    // the version the entry belongs to; null in the end marker
  const char* name;       // the file, the archive, or the registry key path
  const char* valueName;  // PA_SET_REGISTRY: the value to set
  const char* valueData;  // PA_SET_REGISTRY: the text to store
  std::uint32_t number;   // payload resource number, or the registry root key
};

extern const ProcessAction ProcessActionTable[];

// Works through `table` in order up to its end marker. Returns 1 when it
// reached the end marker.
int RunProcessActions(const ProcessAction* table);
