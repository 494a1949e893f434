// The process actions: one constant table, fixed when the update is built,
// lists everything that the update changes on the machine.
#pragma once

#include <cstdint>

// Action bits of ProcessAction::flags, in three groups of four: 0x00F, 0x0F0
// and 0xF00. PA_END, all bits set, marks the end of the table.
constexpr std::uint32_t PA_EXTRACT = 0x1;
constexpr std::uint32_t PA_DELETE = 0x2;
constexpr std::uint32_t PA_VIEW = 0x4;
constexpr std::uint32_t PA_DECOMPRESS = 0x8;  // modifies PA_EXTRACT, or PA_QUEUE_PATCH (below)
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

// The table that the program carries (the shipped update's, or a test
// build's), ended by an entry whose flags are PA_END.
extern const ProcessAction ProcessActionTable[];

// The free space that the update needs on the game's drive, defined beside
// the table that the program carries (37 MiB for the shipped update).
extern const std::uint64_t RequiredFreeSpace;

// What one entry does once it is reached, after the version gate and the
// precedence of groups (1, then 2, then 3) and of bits within a group. One
// entry reaches across groups: PA_QUEUE_PATCH | PA_DECOMPRESS (0x18), with no
// other bit of group 1, queues a patch file that is decoded as it is written
// ("Decompressing NAME"); with PA_EXTRACT, PA_DELETE or PA_VIEW set, group 1
// wins as for any entry.
enum class EntryAction {
  End,          // the end marker
  Skipped,      // the gate: not newer than InstalledVersion
  Nothing,      // selects a group but no action of it
  Delete,
  Extract,
  View,
  QueuePatch,
  Rebuild,
  SetRegistry,
  Invalid,      // selects no group: the run stops there
};
EntryAction SelectEntryAction(const ProcessAction& entry);

// Whether the payload resource that an Extract or QueuePatch entry writes is
// decoded as it is written: either with PA_DECOMPRESS; without it, as
// stored. The plan of the table records it for the check and the run.
bool DecodesResource(const ProcessAction& entry, EntryAction action);

// The box of a payload resource that cannot be loaded: "Can't alloc Resource!\n".
void ShowNoResource();

// Works through `table` in order, as planned once (PlanTable). Every payload
// resource that it will write, every file that it will write, every archive
// that it will rebuild and every registry key that it will write is checked
// first, before anything is written (CheckTableTargets). Returns 1 when it
// reached the end marker or stopped at an entry that selects no group, 0 when
// the installed release is not the one an update made from a base applies
// to, a payload resource is missing or damaged or a registry value could not
// be written.
// Does not return when a target cannot be created or the archive code meets
// a fatal error.
int RunProcessActions(const ProcessAction* table);

// True when version text `a` is greater than `b`, compared as strings of
// unsigned bytes (1.1.0 is newer than 1.0.9 and 1.1, not than 1.10).
bool IsNewerVersion(const char* a, const char* b);

// Deletes GamePath(name); the result is not examined.
void DeleteGameFile(const char* name);

// Shows GamePath(name) in the system directory's Notepad and waits until it
// ends; an error box naming `name` when Notepad cannot be started.
void ViewGameFile(const char* name);

// Stores the entry's valueData as the REG_SZ value valueName of the existing
// key `name` below root `number`. False when the key cannot be opened for
// writing (it is never created) or the value cannot be set.
bool SetRegistryValue(const ProcessAction& entry);
// True when the entry's key opens for writing now; it is closed again.
bool CanSetRegistryValue(const ProcessAction& entry);
// The box "Can't set VALUE in the registry!" with the entry's valueName.
void ShowRegistryFailure(const ProcessAction& entry);
