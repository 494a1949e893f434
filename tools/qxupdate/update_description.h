// An update described in one file: the version it installs, the free space it
// needs and its entries in table order, each with the payload file it writes.
// The installer's table, payload and version resource are all made from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class EntryKind {
  ExtractDecoded,  // "extract decoded": the resource is compressed and decoded as it is written
  ExtractStored,   // "extract stored": the resource's bytes are the file's bytes
  Delete,          // "delete"
  View,            // "view"
  QueuePatch,      // "queue patch": written as stored, then queued for the next rebuild
  QueuePatchDecoded,  // "queue patch decoded": compressed, decoded as it is written, then queued
  Rebuild,         // "rebuild": the archive `name` from the queued patch files
  SetVersion,      // "set version": the new version where the installer reads it back
  Flags,           // `flags = N`: the action bits as they stand (test builds)
};

// The level of a compressed resource where neither the description nor its
// entry gives one: the smallest output.
constexpr int kDefaultLevel = 9;

struct DescribedEntry {
  int index = 0;              // 1 for the first entry
  EntryKind kind = EntryKind::Flags;
  std::uint32_t flags = 0;    // the action bits of the table entry
  std::string version;        // the entry's version gate
  std::string name;           // the file, the archive, or the registry key path
  std::string valueName;      // SetVersion: the value that holds the version
  std::string source;         // the payload file as the description gives it
  std::string sourcePath;     // where it is read from
  bool carried = true;        // false: no resource is bound under `number` (test builds)
  std::uint32_t number = 0;   // the payload resource, 0 for none
  std::uint64_t archiveSize = 0;  // Rebuild: the installed archive's size, 0 when not given
  std::string base;           // Rebuild: the installed release's archive, as the description gives it
  std::string basePath;       // where it is read from
  std::uint64_t sourceSize = 0;   // the bytes the entry writes, once CheckPayload has read them
  std::optional<std::uint32_t> sourceCrc;  // their CRC-32 (the payload's), once CheckPayload has read them
  std::uint64_t resourceSize = 0;  // a compressed entry's: the bytes of its resource, once proved against its source
  std::optional<std::uint32_t> resourceCrc;  // their CRC-32, once proved
  int level = 0;              // the level its resource is compressed at; 0 for one bound as stored
};

struct UpdateDescription {
  std::string path;           // as given on the command line
  std::string version;        // UpdateVersion
  bool freeSpaceGiven = false;
  std::uint64_t freeSpace = 0;  // bytes; derived from the payload when not given
  std::uint64_t derivedFreeSpace = 0;  // what the payload needs, once CheckPayload has read it; 0 before
  bool freeSpaceUnchecked = false;  // a threshold below the payload, for a test build's small drive
  bool demoPayload = false;     // a source is taken from the demo payload
  int level = kDefaultLevel;    // `level`: each compressed resource's, unless its entry gives its own
  std::vector<std::string> baseVersions;  // the installed versions it applies to; empty: any older one
  std::vector<DescribedEntry> entries;
};

// Who reads the description. Only a test build may use the keys that make an
// installer no update could ship: `flags`, `carried = false` and
// `free_space_unchecked`, and a table that does not end by setting the version.
enum class DescriptionUse { Update, TestBuild };

// The longest entry name: with its longest side name (".qxnew", ".qxold", 6
// more characters) it fits the installer's 259-character paths under
// "C:\Program Files (x86)\" and a game folder of up to 130 characters.
constexpr std::size_t kLongestEntryName = 100;

// The largest count that the installer's 32-bit sizes, offsets and threshold
// hold: each payload file, each archive, the threshold.
constexpr std::uint64_t kLargestCount = 0xFFFFFFFFu;

// Where sources are found: "@demo/NAME" in the demo payload that the build
// makes (or in `payload` when the publisher gives their own), any other
// relative path from the description's directory.
struct SourceDirectories {
  std::string demo;
  std::string payload;
};

// Why the installer cannot write a file of this name into the game
// directory, or "" when it can: printable ASCII, at most kLongestEntryName
// characters, a bare Windows file name.
std::string EntryNameProblem(const std::string& name);

// The entry as the refusals name it: "entry 3 (English.qxf)".
std::string EntryLabel(const DescribedEntry& entry);

// A count of bytes as the refusals and listings write it: "38,797,312 bytes".
std::string ByteText(std::uint64_t bytes);

// The threshold as the listings write it: "38,797,312 bytes (given; derived
// from the payload: 2,099,200 bytes)", or "... (derived from the payload)".
std::string ThresholdText(const UpdateDescription& description);

// The word of each kind, as the description writes it.
const char* EntryKindWord(EntryKind kind);

// True when the entry writes a payload resource into the game directory.
bool WritesResource(const DescribedEntry& entry);

// True when the program carries the entry's resource: it writes one, and
// the build binds it (a test build's entry may name one it leaves out).
bool BindsResource(const DescribedEntry& entry);

// Where the build makes the entry's resource: DIRECTORY/NUMBER.res.
std::string ResourceFile(const std::string& directory, const DescribedEntry& entry);

// True when the entry's resource is compressed by the build and decoded as
// it is written.
bool IsCompressed(const DescribedEntry& entry);

// "level 5" for a compressed resource at another level than the default, for
// the listings that show how a resource is bound; "" otherwise, so that a
// description at the default lists as it did before it could give a level.
std::string LevelNote(const DescribedEntry& entry);

// True when the entry writes a patch file and queues it for the next rebuild.
bool IsQueued(const DescribedEntry& entry);

// Reads and checks the description at `path`: its keys and actions, the
// names, the versions, the sizes, the resource numbers and the order of its
// entries, the last of which sets the version (but under TestBuild).
// On a refusal, `error` holds one line that names the file and the entry.
// Sources are resolved but not read (see CheckPayload).
bool ReadUpdateDescription(const std::string& path, const SourceDirectories& directories,
                           UpdateDescription* description, std::string* error,
                           DescriptionUse use = DescriptionUse::Update);

// The version's numbers for the version resource and the manifest: "1.1.0"
// gives 1, 1, 0, 0.
std::vector<unsigned> VersionNumbers(const std::string& version);
