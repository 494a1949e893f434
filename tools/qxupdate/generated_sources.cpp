/*
 * Renders an update description as text: the C++ source of its action table, a listing for people,
 * a resource script and settings for CMake. Each function walks the entries in their order and
 * returns a string; none writes a file. BindsResource picks the entries for the sums, the script
 * and the plan, and the entry's number links a resource across them. Strings that end up quoted in
 * C++ or CMake go through Literal or CmakeText first.
 */
#include "generated_sources.h"

#include <cstdio>

#include "codec/checksum.h"

#include "base/version_key.h"

namespace {

// A C++ text literal of any bytes.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    // The question mark is escaped so that two in a row cannot begin a trigraph.
    if (c == '\\' || c == '"' || c == '?') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char octal[5];
      // Always three digits, the most that an octal escape takes, so a digit that follows stays a
      // character of its own: a newline and "1" become \0121. A hexadecimal escape would swallow
      // it.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + "\"";
}

std::string CmakeText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // An unescaped dollar sign could begin a variable reference, and a semicolon would split the
    // value in two where CMake reads it as a list.
    if (c == '\\' || c == '"' || c == '$' || c == ';') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string FlagsExpression(const DescribedEntry& entry) {
  switch (entry.kind) {
    case EntryKind::ExtractDecoded: return "PA_EXTRACT | PA_DECOMPRESS";
    case EntryKind::ExtractStored: return "PA_EXTRACT";
    case EntryKind::Delete: return "PA_DELETE";
    case EntryKind::View: return "PA_VIEW";
    case EntryKind::QueuePatch: return "PA_QUEUE_PATCH";
    case EntryKind::QueuePatchDecoded: return "PA_QUEUE_PATCH | PA_DECOMPRESS";
    case EntryKind::Rebuild: return "PA_REBUILD";
    case EntryKind::SetVersion: return "PA_SET_REGISTRY";
    // This kind has no symbolic form, so its number is written as it stands: flags of 18 become
    // 0x12.
    case EntryKind::Flags: break;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", entry.flags);
  return hex;
}

}  // namespace

std::string TableSource(const UpdateDescription& description, const std::vector<RebuildPlan>& plans,
                        const std::string& shownName) {
  // An entry with the update's own version refers to the UpdateVersion array, so that text stands
  // once in the source.
  const auto version = [&](const std::string& text) {
    return text == description.version ? std::string("UpdateVersion") : Literal(text);
  };
  // UpdateVersion is defined ahead of the table because the rows refer to it.
  std::string out = "// Made by qxupdate from " + shownName + ": the table of the update to " +
                    description.version + ".\n"
                    "#include \"actions/installed_base.h\"\n"
                    "#include \"actions/process_actions.h\"\n"
                    "#include \"actions/update_version.h\"\n"
                    "#include \"extraction/extraction.h\"\n"
                    "#include \"platform/registry.h\"\n\n"
                    "const char UpdateVersion[] = " + Literal(description.version) + ";\n\n"
                    "const ProcessAction ProcessActionTable[] = {\n";
  for (const DescribedEntry& entry : description.entries) {
    out += "    {" + FlagsExpression(entry) + ", " + version(entry.version) + ", ";
    // A registry row uses the fields differently: the name is the key, then come the value's name
    // and the version to store, and the last number holds the registry root where other rows have
    // the entry's number.
    if (entry.kind == EntryKind::SetVersion) {
      out += (entry.name == kPublisherKey ? std::string("kPublisherKey") : Literal(entry.name)) + ", ";
      out += (entry.valueName == kVersionValue ? std::string("kVersionValue") : Literal(entry.valueName)) + ", ";
      out += "UpdateVersion, static_cast<std::uint32_t>(kHkeyLocalMachine)},\n";
    } else {
      out += Literal(entry.name) + ", nullptr, nullptr, " + std::to_string(entry.number) + "},\n";
    }
  }
  // The table carries no count; this row ends it and is written even when there are no entries.
  out += "    {PA_END, nullptr, nullptr, nullptr, nullptr, 0},\n};\n\n";
  // The installer proves each resource by the size and CRC-32 of its bytes
  // as bound: a stored one's are its source's, a compressed one's those that
  // were decoded back to its source here.
  out += "const ResourceSum ResourceSums[] = {\n";
  for (const DescribedEntry& entry : description.entries) {
    const bool compressed = IsCompressed(entry);
    const std::optional<std::uint32_t>& crc = compressed ? entry.resourceCrc : entry.sourceCrc;
    // An entry whose checksum is not known gets no row.
    if (!BindsResource(entry) || !crc) continue;
    char sum[64];
    // The longest row, with a 10-digit number and a 20-digit size, has 52 characters and fits the
    // buffer.
    std::snprintf(sum, sizeof sum, "    {%u, %llu, 0x%08X},\n", static_cast<unsigned>(entry.number),
                  static_cast<unsigned long long>(compressed ? entry.resourceSize : entry.sourceSize),
                  static_cast<unsigned>(*crc));
    out += sum;
  }
  out += "    {0, 0, 0},\n};\n\n"
         "const std::uint64_t RequiredFreeSpace = " + std::to_string(description.freeSpace) + ";\n\n";
  // The installed release that the update applies to, checked before the
  // first write: its versions, and what each rebuild keeps of its archive.
  out += "const char* const BaseVersions[] = {";
  // Each version brings its own comma and the closing null follows the last: 1.0 and 1.1 give
  // {"1.0", "1.1", nullptr}.
  for (const std::string& base : description.baseVersions) out += Literal(base) + ", ";
  out += "nullptr};\n";
  // Gathered apart because each BaseKept array must be defined before the RebuildBases row that
  // names it.
  std::string bases;
  for (const RebuildPlan& plan : plans) {
    // A plan without a base gets neither an array nor a row.
    if (!plan.hasBase) continue;
    // The index counts from one and the generated number from zero: index 3 gives BaseKept2 and a
    // row that begins with 2.
    const std::string index = std::to_string(plan.rebuild->index - 1);
    out += "const BaseEntry BaseKept" + index + "[] = {\n";
    for (const ArchiveEntryData& kept : plan.kept) {
      char sum[64];
      // Only the two numbers go through the fixed buffer; the name can have any length and is
      // joined to them as a string.
      std::snprintf(sum, sizeof sum, ", %u, 0x%08X},\n", static_cast<unsigned>(kept.size),
                    static_cast<unsigned>(kept.crc));
      out += "    {" + Literal(kept.name) + sum;
    }
    out += "    {nullptr, 0, 0},\n};\n";
    bases += "    {" + index + ", BaseKept" + index + "},\n";
  }
  out += "const RebuildBase RebuildBases[] = {\n" + bases + "    {0, nullptr},\n};\n";
  return out;
}

std::string TableListing(const UpdateDescription& description) {
  std::string out = "the update to " + description.version + "\n";
  char line[512];
  for (const DescribedEntry& entry : description.entries) {
    // Holds the aligned columns; what follows is appended as strings, so long sources are not
    // bound by this buffer.
    std::snprintf(line, sizeof line, "%3d  0x%03X  %-15s  %-15s  %s", entry.index, entry.flags,
                  EntryKindWord(entry.kind), entry.version.c_str(), entry.name.c_str());
    out += line;
    if (entry.kind == EntryKind::SetVersion)
      out += " \"" + entry.valueName + "\" = \"" + description.version + "\" (HKEY_LOCAL_MACHINE)";
    // An entry given as plain flags has no kind to tell of a resource, so a number other than 0
    // shows it.
    if (WritesResource(entry) || (entry.kind == EntryKind::Flags && entry.number != 0)) {
      out += "  resource " + std::to_string(entry.number);
      if (!entry.carried) out += " (not carried)";
      else if (!entry.source.empty()) out += " from " + entry.source;
      if (!LevelNote(entry).empty()) out += ", " + LevelNote(entry);
    }
    out += "\n";
  }
  // Stands for the PA_END row that TableSource adds; it is not among the description's entries.
  out += "end  0xFFFFFFFF  (added by the build)\n";
  out += "free space " + ThresholdText(description) + "\n";
  return out;
}

// Binds each file under the number that its table row carries, so the script and the table must
// come from the same description.
std::string ResourceScript(const UpdateDescription& description, const std::string& resourceDirectory) {
  std::string out = "LANGUAGE 9, 1\n";
  for (const DescribedEntry& entry : description.entries)
    if (BindsResource(entry))
      out += std::to_string(entry.number) + " QXDATA \"" + ResourceFile(resourceDirectory, entry) + "\"\n";
  return out;
}

std::string BuildPlan(const UpdateDescription& description) {
  const std::vector<unsigned> numbers = VersionNumbers(description.version);
  std::string commas, dots, resources, how, levels, sources, bases;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The separator goes before each number but the first: 2, 10 and 3 become 2,10,3 and 2.10.3.
    commas += (i ? "," : "") + std::to_string(numbers[i]);
    dots += (i ? "." : "") + std::to_string(numbers[i]);
  }
  // A loop of its own, since a base path counts here whether or not the entry binds a resource.
  for (const DescribedEntry& entry : description.entries)
    if (!entry.basePath.empty()) bases += " " + CmakeText(entry.basePath);
  for (const DescribedEntry& entry : description.entries) {
    // The four lists below are parallel: the same position in each means the same resource.
    // Skipping before the first append keeps them equally long.
    if (!BindsResource(entry)) continue;
    resources += " " + std::to_string(entry.number);
    how += IsCompressed(entry) ? " decoded" : " stored";
    levels += " " + std::to_string(entry.level);
    sources += " " + CmakeText(entry.sourcePath);
  }
  // Each list item brings a leading space, so a list joins directly to its variable's name. An
  // empty list leaves set() with the name alone, which unsets the variable in CMake.
  return "set(QV_UPDATE_VERSION " + CmakeText(description.version) + ")\n" +
         "set(QV_UPDATE_VERSION_COMMAS " + commas + ")\n" + "set(QV_UPDATE_VERSION_DOTS " + dots + ")\n" +
         "set(QV_UPDATE_DEMO_PAYLOAD " + (description.demoPayload ? "TRUE" : "FALSE") + ")\n" +
         "set(QV_UPDATE_RESOURCES" + resources + ")\n" + "set(QV_UPDATE_STORAGE" + how + ")\n" +
         "set(QV_UPDATE_LEVELS" + levels + ")\n" +
         "set(QV_UPDATE_SOURCES" + sources + ")\n" + "set(QV_UPDATE_BASES" + bases + ")\n";
}
