/*
 * Turns a TOML description of an update into an UpdateDescription, stopping at the first problem
 * with a message that names the file. ReadUpdateDescription checks the top-level keys first,
 * because entries inherit the update's version and level and are checked against its base
 * versions. An EntryReader then fills one DescribedEntry per [[entry]] table, guided by the
 * ActionWords row that its action selects. The rules that span entries (order, queued patches,
 * unique resource numbers) are checked as each entry is added, and a last pass numbers the entries
 * that gave no number. The kind set from the action is what the small predicates and text helpers
 * work from.
 */
#include "update_description.h"

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "archive/entry_names.h"
#include "base/version_key.h"
#include "codec/encoder.h"

namespace {

// One row ties an action's spelling to its kind, its flag bits and the extra keys it accepts; a
// key outside that list gets the entry refused.
struct ActionWord {
  const char* word;
  EntryKind kind;
  std::uint32_t flags;
  std::vector<std::string> fields;  // besides action, name and version
};

// The action bits are those of the installer's table; the generated table
// spells them with its own constants, and its tests compare the two.
const std::vector<ActionWord>& ActionWords() {
  // The decoded forms are the stored ones with bit 0x8 added: 0x1 becomes 0x9 and 0x10 becomes
  // 0x18. A new row also needs its word in the "unknown action" message, and a place in
  // IsCompressed or IsQueued if it belongs there.
  static const std::vector<ActionWord> words = {
      {"extract decoded", EntryKind::ExtractDecoded, 0x9, {"source", "number", "carried", "level"}},
      {"extract stored", EntryKind::ExtractStored, 0x1, {"source", "number", "carried"}},
      {"delete", EntryKind::Delete, 0x2, {}},
      {"view", EntryKind::View, 0x4, {}},
      {"queue patch", EntryKind::QueuePatch, 0x10, {"source", "number", "carried"}},
      {"queue patch decoded", EntryKind::QueuePatchDecoded, 0x18, {"source", "number", "carried", "level"}},
      {"rebuild", EntryKind::Rebuild, 0x80, {"archive_size", "base"}},
      {"set version", EntryKind::SetVersion, 0x100, {"key", "value"}},
  };
  return words;
}

constexpr std::uint32_t kFirstNumber = 102;
// One less than the buffer size, which leaves a byte for the terminating null. The refusals spell
// this limit out as 15 characters, so they have to change along with kVersionSize.
constexpr std::size_t kVersionLength = kVersionSize - 1;

// Folds only the ASCII letters A to Z, so the result does not depend on the locale; other bytes
// must match exactly.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "37 MiB", "512 KiB", "1 GiB", "4096 B", or a bare number of bytes.
bool ParseByteCount(const toml::node& node, std::uint64_t* bytes) {
  // toml++'s value<> can convert from other types, so is_integer is what keeps a float or boolean
  // from passing as a count.
  if (auto integer = node.value<std::int64_t>(); integer && node.is_integer()) {
    if (*integer < 0) return false;
    *bytes = static_cast<std::uint64_t>(*integer);
    return true;
  }
  const std::string* text = node.is_string() ? &node.as_string()->get() : nullptr;
  if (text == nullptr || text->empty()) return false;
  std::size_t digits = 0;
  std::uint64_t value = 0;
  while (digits < text->size() && (*text)[digits] >= '0' && (*text)[digits] <= '9') {
    // Checked before the multiplication, so that a value which passes can take any further digit,
    // even 9, without wrapping around 64 bits.
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<unsigned>((*text)[digits] - '0');
    ++digits;
  }
  if (digits == 0) return false;
  std::string unit = text->substr(digits);
  // Takes away one space at most and the units are case-sensitive: "37 MiB" and "37MiB" are read,
  // while "37  MiB" and "37 mib" are refused.
  if (!unit.empty() && unit[0] == ' ') unit.erase(0, 1);
  static const std::map<std::string, int> shifts = {{"", 0}, {"B", 0}, {"KiB", 10}, {"MiB", 20}, {"GiB", 30}};
  const auto shift = shifts.find(unit);
  // Refuses a value whose high bits the shift would push out. "37 MiB" passes and gives 37 << 20 =
  // 38797312.
  if (shift == shifts.end() || value > (UINT64_MAX >> shift->second)) return false;
  *bytes = value << shift->second;
  return true;
}

// A level from `node`: 1 (the fastest) to 9 (the smallest output), as qxpack takes it.
bool ParseLevel(const toml::node& node, int* level) {
  const auto value = node.value<std::int64_t>();
  // The level is written only on success, so a caller may preset a default and keep it when the
  // key is absent.
  if (!node.is_integer() || !value || *value < kMinEncodeLevel || *value > kMaxEncodeLevel) return false;
  *level = static_cast<int>(*value);
  return true;
}

// Completes a sentence that starts with "level ", for the update's own level and for an entry's.
// Its digits repeat kMinEncodeLevel and kMaxEncodeLevel, so they must change together.
const char kLevelRange[] = "is not a compression level from 1 (the fastest) to 9 (the smallest output)";

}  // namespace

std::string ByteText(std::uint64_t bytes) {
  std::string digits = std::to_string(bytes);
  // Works from the right so that the positions still to come are not moved by an insertion:
  // 38797312 has 8 digits, gets commas at 5 and then 2, and becomes "38,797,312 bytes". Stopping
  // at 0 avoids a leading comma for lengths divisible by three.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits + " bytes";
}

namespace {

bool IsVersionText(const std::string& version) { return !version.empty() && version.size() <= kVersionLength; }

// "1", "1.1" up to "1.1.0.0": what the version resource and the manifest take.
bool IsVersionNumbers(const std::string& version) {
  // The added dot makes a trailing dot in the text show up as an empty part: "1.1." is split into
  // "1", "1" and "", and is refused. An empty text likewise gives one empty part.
  std::istringstream parts(version + ".");
  std::string part;
  int count = 0;
  while (std::getline(parts, part, '.')) {
    // The limit of five digits and the digits-only test come before std::stoul, which therefore
    // cannot throw here. A part such as 99999 gets through and is caught by the 65535 check.
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::stoul(part) > 65535 || ++count > 4) return false;
  }
  return parts.eof() && count > 0 && version.back() != '.';
}

// Reads one entry; `problem` is set to what is wrong with it.
class EntryReader {
 public:
  // Keeps a reference to the table and a pointer to the entry, so both must outlive the reader.
  // The entry is filled in place, and after a refusal it is only partly filled.
  EntryReader(const toml::table& table, DescribedEntry* entry, DescriptionUse use)
      : table_(table), entry_(entry), use_(use) {}

  // False means either that the key is absent or that it has the wrong type; only the second sets
  // `problem`. Callers must look at both to tell an optional key left out from a bad one. `text`
  // is untouched in either case, so a default put there beforehand survives.
  bool Text(const char* key, std::string* text, std::string* problem) {
    const toml::node* node = table_.get(key);
    if (node == nullptr) return false;
    if (!node->is_string()) {
      *problem = std::string(key) + " is not a text";
      return false;
    }
    *text = node->as_string()->get();
    return true;
  }

  // Returns an empty string when the entry is good, otherwise the complaint without the entry's
  // label, which the caller puts in front. The action or flags must be settled first, since the
  // kind decides which keys are allowed and which later checks apply.
  std::string Read(const std::string& updateVersion, int updateLevel) {
    std::string problem;
    if (const toml::node* name = table_.get("name"); name != nullptr && name->is_string())
      entry_->name = name->as_string()->get();  // for the refusals' label
    const toml::node* action = table_.get("action");
    const toml::node* flags = table_.get("flags");
    std::vector<std::string> fields = {"name", "version"};
    if (action != nullptr && flags != nullptr) return "gives both action and flags";
    if (action != nullptr) {
      if (!action->is_string()) return "action is not a text";
      const std::string word = action->as_string()->get();
      const ActionWord* found = nullptr;
      for (const ActionWord& candidate : ActionWords())
        if (word == candidate.word) found = &candidate;
      if (found == nullptr)
        return "unknown action \"" + word +
               "\" (extract decoded, extract stored, delete, view, queue patch, queue patch decoded, rebuild, "
               "set version)";
      entry_->kind = found->kind;
      entry_->flags = found->flags;
      fields.insert(fields.end(), found->fields.begin(), found->fields.end());
      // Relies on "name" being first in `fields`. With it gone, a set version entry that gives a
      // name is refused by the check of unknown keys below.
      if (found->kind == EntryKind::SetVersion) fields.erase(fields.begin());  // its key is the name
      fields.push_back("action");
    } else if (flags != nullptr) {
      // Raw flags bypass the action words, so the entry gets the kind Flags whatever its bits are.
      // Flags of 0x10, for example, do not make it count as a queued patch, and its number is not
      // checked for duplicates.
      if (use_ != DescriptionUse::TestBuild) return TestBuildKey("flags", "give an action");
      const auto bits = flags->value<std::int64_t>();
      // The upper bound leaves out 0xFFFFFFFF itself, which is the end marker's value; an entry
      // carrying it would end the table early.
      if (!flags->is_integer() || !bits || *bits < 0 || *bits >= 0xFFFFFFFF)
        return "flags is not a number from 0 to 0xFFFFFFFE (the build adds the end marker)";
      entry_->kind = EntryKind::Flags;
      entry_->flags = static_cast<std::uint32_t>(*bits);
      fields.push_back("number");
      fields.push_back("flags");
    } else {
      return "has no action";
    }
    for (auto&& [key, node] : table_) {
      (void)node;
      const std::string name(key.str());
      // Comes before the general check so that a level on a stored resource gets a refusal that
      // explains why. Only action words give these two kinds, so `action` is not null here.
      if (name == "level" && (entry_->kind == EntryKind::ExtractStored || entry_->kind == EntryKind::QueuePatch))
        return "level is for a compressed resource, and \"" + action->as_string()->get() +
               "\" binds its source as stored";
      bool known = false;
      for (const std::string& field : fields) known = known || field == name;
      if (!known) {
        if (action != nullptr)
          return "the action \"" + action->as_string()->get() + "\" takes no field " + name;
        return "an entry given by flags takes no field " + name;
      }
    }

    // The update's version is the default, and Text replaces it only if the entry gives its own. A
    // per-entry version is held to the length limit alone, not to the four-number form asked of
    // the update's version.
    entry_->version = updateVersion;
    if (Text("version", &entry_->version, &problem) || !problem.empty()) {
      if (!problem.empty()) return problem;
      if (!IsVersionText(entry_->version))
        return "version \"" + entry_->version + "\" is empty or longer than 15 characters";
    }
    // Leaves before the file name rules, because here `name` holds a registry key, whose
    // backslashes would not pass as a bare file name.
    if (entry_->kind == EntryKind::SetVersion) return ReadRegistry();

    if (!Text("name", &entry_->name, &problem)) return problem.empty() ? "has no name" : problem;
    if (const std::string name = EntryNameProblem(entry_->name); !name.empty()) return name;
    if (!Text("source", &entry_->source, &problem) && !problem.empty()) return problem;
    if (const toml::node* number = table_.get("number")) {
      const auto value = number->value<std::int64_t>();
      // Zero is refused because a number of 0 in an entry stands for "none given" and is filled in
      // by ReadUpdateDescription.
      if (!number->is_integer() || !value || *value < 1 || *value > 0xFFFF)
        return "number is not a resource number from 1 to 65535";
      entry_->number = static_cast<std::uint32_t>(*value);
    }
    if (IsCompressed(*entry_)) {
      // Set before the entry's own level is looked up, so ParseLevel overwrites it only when the
      // key is there. Kinds that are not compressed keep the level they came with.
      entry_->level = updateLevel;
      if (const toml::node* level = table_.get("level"); level != nullptr && !ParseLevel(*level, &entry_->level))
        return std::string("level ") + kLevelRange;
    }
    if (const toml::node* carried = table_.get("carried")) {
      if (use_ != DescriptionUse::TestBuild)
        return TestBuildKey("carried", "an update carries every resource that it writes");
      if (!carried->is_boolean()) return "carried is not true or false";
      entry_->carried = carried->as_boolean()->get();
    }
    if (const toml::node* size = table_.get("archive_size")) {
      if (!ParseByteCount(*size, &entry_->archiveSize)) return "archive_size is not a number of bytes";
      // An archive of exactly kLargestCount bytes is still accepted.
      if (entry_->archiveSize > kLargestCount)
        return "archive_size " + ByteText(entry_->archiveSize) + " is above the " + ByteText(kLargestCount) +
               " that an archive's 32-bit offsets reach";
    }
    if (!Text("base", &entry_->base, &problem) && !problem.empty()) return problem;
    // A source may be left out only when the entry writes no resource or is marked as not carried.
    // This has to follow the reading of `carried` and `source`.
    if (WritesResource(*entry_) && entry_->carried && entry_->source.empty()) return "has no source";
    return "";
  }

 private:
  // Key and value name start at the ones the installer reads and may be spelled out in the
  // description, but only as the same names. Case is ignored, as the Windows registry ignores it,
  // and the spelling given is the one kept.
  std::string ReadRegistry() {
    std::string problem;
    entry_->name = kPublisherKey;
    entry_->valueName = kVersionValue;
    if (!Text("key", &entry_->name, &problem) && !problem.empty()) return problem;
    if (!Text("value", &entry_->valueName, &problem) && !problem.empty()) return problem;
    if (!EqualIgnoringCase(entry_->name, kPublisherKey) || !EqualIgnoringCase(entry_->valueName, kVersionValue))
      return "sets \"" + entry_->valueName + "\" of " + entry_->name +
             ", but the installer reads the installed version from \"" + kVersionValue + "\" of " +
             kPublisherKey + " (the next run would not see the new version)";
    return "";
  }

  static std::string TestBuildKey(const std::string& key, const std::string& instead) {
    return key + " is a key of the test builds alone (" + instead + ")";
  }

  const toml::table& table_;
  DescribedEntry* entry_;
  DescriptionUse use_;
};

// "updates/a.toml" gives "updates", "a.toml" gives "." and "/a.toml" gives "/", so the result is
// never empty and can be joined to a relative name.
std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Where a file that the description names is read from.
std::string ResolvePath(const std::string& descriptionPath, const SourceDirectories& directories,
                        UpdateDescription* description, const std::string& named) {
  static const std::string demo = "@demo/";
  if (named.empty()) return "";
  // The prefix marks the description as having a demo payload even when neither directory is
  // known. The path is then empty instead of an error, so the description can still be read
  // without the payload. When both directories are given, payload wins over demo.
  if (named.compare(0, demo.size(), demo) == 0) {
    description->demoPayload = true;
    const std::string& directory = !directories.payload.empty() ? directories.payload : directories.demo;
    return directory.empty() ? "" : directory + "/" + named.substr(demo.size());
  }
  if (named[0] == '/') return named;
  return Directory(descriptionPath) + "/" + named;
}

// Must run before the entry is copied into the description, since it writes to the local entry.
void ResolveSource(const std::string& descriptionPath, const SourceDirectories& directories,
                   UpdateDescription* description, DescribedEntry* entry) {
  entry->sourcePath = ResolvePath(descriptionPath, directories, description, entry->source);
  entry->basePath = ResolvePath(descriptionPath, directories, description, entry->base);
}

}  // namespace

// Returns an empty string for an acceptable name and otherwise the full reason. The tests run from
// the most specific to the general one, so that a name which is too long or has a foreign
// character is told so and not merely called "not bare".
std::string EntryNameProblem(const std::string& name) {
  for (const unsigned char c : name)
    if (c < 0x20 || c > 0x7E)
      return "\"" + name +
             "\" has a character outside printable ASCII (0x20 to 0x7E), which the player's code page "
             "would read as another";
  if (name.size() > kLongestEntryName)
    return "the name of " + std::to_string(name.size()) + " characters is longer than " +
           std::to_string(kLongestEntryName) +
           ", the most that fits, with its side names, under a long game folder in C:\\Program Files (x86)\\";
  if (!IsBareEntryName(name.c_str(), EntryNameRules::Windows))
    return "\"" + name + "\" is not a bare Windows file name (no drive, folder, \"..\", device name or wildcard)";
  return "";
}

// Uses the index counted from 1, so the first [[entry]] table is "entry 1". The name is left out
// when it was missing or not a text.
std::string EntryLabel(const DescribedEntry& entry) {
  std::string label = "entry " + std::to_string(entry.index);
  if (!entry.name.empty()) label += " (" + entry.name + ")";
  return label;
}

// A derived size of 0 is taken to mean that the payload was not at hand, not that it is empty.
std::string ThresholdText(const UpdateDescription& description) {
  if (!description.freeSpaceGiven) return ByteText(description.freeSpace) + " (derived from the payload)";
  if (description.derivedFreeSpace == 0)
    return ByteText(description.freeSpace) + " (given; the derived one needs the payload: --payload DIR)";
  return ByteText(description.freeSpace) + " (given; derived from the payload: " +
         ByteText(description.derivedFreeSpace) + ")";
}

const char* EntryKindWord(EntryKind kind) {
  for (const ActionWord& word : ActionWords())
    if (word.kind == kind) return word.word;
  // Raw flags have no row in the table, so that kind falls through to here.
  return "flags";
}

// Goes by kind alone, so it is true also for an entry whose resource is not carried; such an entry
// still takes up a resource number. BindsResource is the narrower question.
bool WritesResource(const DescribedEntry& entry) {
  return entry.kind == EntryKind::ExtractDecoded || entry.kind == EntryKind::ExtractStored || IsQueued(entry);
}

bool BindsResource(const DescribedEntry& entry) { return WritesResource(entry) && entry.carried; }

// Needs the final number: entries without one hold 0 until the last pass of ReadUpdateDescription.
std::string ResourceFile(const std::string& directory, const DescribedEntry& entry) {
  return directory + "/" + std::to_string(entry.number) + ".res";
}

bool IsCompressed(const DescribedEntry& entry) {
  return entry.kind == EntryKind::ExtractDecoded || entry.kind == EntryKind::QueuePatchDecoded;
}

// Empty for the default level too, so only a level that differs from it is mentioned.
std::string LevelNote(const DescribedEntry& entry) {
  if (!IsCompressed(entry) || entry.level == kDefaultLevel) return "";
  return "level " + std::to_string(entry.level);
}

bool IsQueued(const DescribedEntry& entry) {
  return entry.kind == EntryKind::QueuePatch || entry.kind == EntryKind::QueuePatchDecoded;
}

// Pads to four numbers so that versions of different lengths compare part by part: "1.1" becomes
// 1, 1, 0, 0. Parts after the fourth are dropped. std::stoul throws on a part that does not begin
// with a number, so the text must be numeric.
std::vector<unsigned> VersionNumbers(const std::string& version) {
  std::vector<unsigned> numbers;
  std::istringstream parts(version);
  std::string part;
  while (std::getline(parts, part, '.')) numbers.push_back(static_cast<unsigned>(std::stoul(part)));
  numbers.resize(4, 0);
  return numbers;
}

// True when the whole description was accepted. The output is reset first, so nothing from an
// earlier read remains; after a refusal it holds what was read up to that point and should not be
// used, and `error` says why.
bool ReadUpdateDescription(const std::string& path, const SourceDirectories& directories,
                           UpdateDescription* description, std::string* error, DescriptionUse use) {
  *description = UpdateDescription();
  description->path = path;
  const auto refuse = [&](const std::string& what) {
    *error = path + ": " + what;
    return false;
  };
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  // Inserting a stream buffer that yields no characters sets the fail bit, so an empty file is
  // refused here as well.
  if (!file || !(text << file.rdbuf())) return refuse("cannot be read");

  toml::table document;
  try {
    document = toml::parse(text.str(), path);
  } catch (const toml::parse_error& failure) {
    return refuse("line " + std::to_string(failure.source().begin.line) + ": " +
                  std::string(failure.description()));
  }

  // Unknown keys are refused, not skipped; otherwise a misspelt optional key would silently leave
  // its default in force.
  for (auto&& [key, node] : document) {
    (void)node;
    const std::string name(key.str());
    if (name != "version" && name != "free_space" && name != "free_space_unchecked" && name != "base_versions" &&
        name != "level" && name != "entry")
      return refuse("unknown key " + name +
                    " (version, free_space, free_space_unchecked, base_versions, level, entry)");
  }
  // Read before base_versions and the entries, which are compared with this version or take it as
  // their default.
  const toml::node* version = document.get("version");
  if (version == nullptr || !version->is_string()) return refuse("version is not given as a text");
  description->version = version->as_string()->get();
  if (!IsVersionText(description->version))
    return refuse("version \"" + description->version + "\" is empty or longer than 15 characters");
  if (!IsVersionNumbers(description->version))
    return refuse("version \"" + description->version +
                  "\" is not up to four numbers from 0 to 65535 with dots between, as the version resource needs");

  if (const toml::node* space = document.get("free_space")) {
    if (!ParseByteCount(*space, &description->freeSpace))
      return refuse("free_space is not a number of bytes, nor a number with B, KiB, MiB or GiB");
    description->freeSpaceGiven = true;
  }
  if (description->freeSpace > kLargestCount)
    return refuse("free_space " + ByteText(description->freeSpace) + " is above the " + ByteText(kLargestCount) +
                  " that a 32-bit count holds; no update writes that much");
  if (const toml::node* unchecked = document.get("free_space_unchecked")) {
    if (use != DescriptionUse::TestBuild)
      return refuse("free_space_unchecked is a key of the test builds alone (a threshold below the payload's "
                    "lets a small drive be found full half way)");
    // The exemption has meaning only against a stated threshold, which is why free_space must have
    // been read by now.
    if (!unchecked->is_boolean() || !description->freeSpaceGiven)
      return refuse("free_space_unchecked is true or false, beside a free_space");
    description->freeSpaceUnchecked = unchecked->as_boolean()->get();
  }

  if (const toml::node* level = document.get("level"); level != nullptr && !ParseLevel(*level, &description->level))
    return refuse(std::string("level ") + kLevelRange);

  if (const toml::node* bases = document.get("base_versions")) {
    const toml::array* list = bases->as_array();
    if (list == nullptr || list->empty()) return refuse("base_versions is not a list of version texts");
    for (const toml::node& base : *list) {
      if (!base.is_string()) return refuse("base_versions is not a list of version texts");
      const std::string text = base.as_string()->get();
      if (!IsVersionText(text))
        return refuse("base_versions: \"" + text + "\" is empty or longer than 15 characters");
      // Compared as text, so "1.1" and "1.1.0" count as different versions here.
      if (text == description->version)
        return refuse("base_versions: \"" + text + "\" is the version that the update installs");
      description->baseVersions.push_back(text);
    }
  }

  const toml::node* entries = document.get("entry");
  if (entries != nullptr && !entries->is_array_of_tables())
    return refuse("entry is not a list of [[entry]] tables");
  std::set<std::uint32_t> named;
  // Maps a resource number to the index, counted from 1, of the entry that holds it; hence the -1
  // when it is used to look into `entries`.
  std::map<std::uint32_t, int> owners;
  // Patch files queued since the last rebuild. A rebuild needs at least one and sets the count
  // back to 0, so a second rebuild right after the first is refused.
  int queued = 0;
  if (entries != nullptr) {
    for (const toml::node& node : *entries->as_array()) {
      DescribedEntry entry;
      // Set before Read, because a refusal's label needs it.
      entry.index = static_cast<int>(description->entries.size()) + 1;
      const std::string problem = EntryReader(*node.as_table(), &entry, use).Read(description->version, description->level);
      if (!problem.empty()) return refuse(EntryLabel(entry) + ": " + problem);
      // The order is checked when a further entry follows a set version, which covers test builds
      // too. The check after the loop adds, for other builds, that there must be one at all.
      if (!description->entries.empty() && description->entries.back().kind == EntryKind::SetVersion)
        return refuse(EntryLabel(description->entries.back()) +
                      ": set version is not the last entry (the version is written only after every file)");
      if (IsQueued(entry)) ++queued;
      if (!entry.base.empty() && description->baseVersions.empty())
        return refuse(EntryLabel(entry) + ": base names the installed archive of a release, so the update needs "
                                          "base_versions, the installed versions it applies to");
      if (entry.kind == EntryKind::Rebuild) {
        if (queued == 0) return refuse(EntryLabel(entry) + ": rebuild with no patch file queued before it");
        queued = 0;
      }
      // Only numbers given in the description are known at this point; entries still at 0 are left
      // for the last pass.
      if (WritesResource(entry) && entry.number != 0) {
        const auto owner = owners.find(entry.number);
        if (owner != owners.end())
          return refuse(EntryLabel(entry) + ": resource number " + std::to_string(entry.number) +
                        " is also " + EntryLabel(description->entries[owner->second - 1]) + "'s");
        owners[entry.number] = entry.index;
      }
      ResolveSource(path, directories, description, &entry);
      description->entries.push_back(entry);
    }
  }
  if (use != DescriptionUse::TestBuild &&
      (description->entries.empty() || description->entries.back().kind != EntryKind::SetVersion)) {
    const std::string why =
        "set version is not the last entry (without it the installed version never changes and every run "
        "does the update again)";
    if (description->entries.empty()) return refuse("has no entries: " + why);
    return refuse(EntryLabel(description->entries.back()) + ": " + why);
  }
  // Numbers from 102 in table order for the entries that name none.
  std::uint32_t next = kFirstNumber;
  // A separate pass, since a number claimed by a later entry must be known before any is handed
  // out. If the first entry gives none and the second claims 102, the first gets 103.
  for (DescribedEntry& entry : description->entries) {
    if (!WritesResource(entry) || entry.number != 0) continue;
    while (owners.count(next) != 0) ++next;
    // Resource numbers are 16-bit, so the search must not run past 65535.
    if (next > 0xFFFF) return refuse(EntryLabel(entry) + ": no resource number is left for it");
    entry.number = next;
    // Recording the number and stepping past it keeps the next unnumbered entry from getting the
    // same one.
    owners[next++] = entry.index;
  }
  return true;
}
