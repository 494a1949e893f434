/*
 * Converts a checksum list between its in-memory form and its text. SumsListText writes the files
 * first, then each archive line followed by its entry lines, which is an order ParseSumsList
 * accepts: an entry is attached to an archive that was already read. Parsing is one pass over the
 * lines and stops at the first one refused, leaving in the list what came before it.
 */
#include "sums_list.h"

#include "archive/qxf_format.h"

namespace {

constexpr std::size_t kHexDigits = 64;

// Upper-case digits fail, so a hash has just one accepted spelling.
bool IsHash(const std::string& text) {
  if (text.size() != kHexDigits) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "#entry HASH SIZE ARCHIVE/NAME" after its keyword.
bool ParseEntry(const std::string& rest, std::string* archive, SumsEntry* entry) {
  const std::size_t hashEnd = rest.find(' ');
  if (hashEnd == std::string::npos || !IsHash(rest.substr(0, hashEnd))) return false;
  const std::size_t sizeEnd = rest.find(' ', hashEnd + 1);
  // Ten digits are the length of 4294967295, so the 64-bit sum below cannot overflow before it
  // meets the 32-bit limit. Two spaces in a row make an empty size, refused here too.
  if (sizeEnd == std::string::npos || sizeEnd == hashEnd + 1 || sizeEnd - hashEnd - 1 > 10) return false;
  std::uint64_t size = 0;
  for (std::size_t i = hashEnd + 1; i < sizeEnd; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    size = size * 10 + static_cast<unsigned>(rest[i] - '0');
  }
  if (size > 0xFFFFFFFFu) return false;
  const std::string path = rest.substr(sizeEnd + 1);
  const std::size_t slash = path.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return false;
  *archive = path.substr(0, slash);
  entry->sha256 = rest.substr(0, hashEnd);
  entry->size = static_cast<std::uint32_t>(size);
  entry->name = path.substr(slash + 1);
  return true;
}

}  // namespace

// A line break would split the line, and a "/" would move the point where ParseEntry parts archive
// from entry.
bool IsListableName(const std::string& name) {
  return !name.empty() && name.find_first_of("\r\n/") == std::string::npos;
}

std::string SumsListText(const SumsList& list) {
  std::string text =
      "# SHA-256 of the game directory's files. sha256sum -c checks the files;\n"
      "# qxf check checks them and each archive entry by entry (the #archive and #entry lines).\n";
  for (const SumsFile& file : list.files) text += file.sha256 + "  " + file.name + "\n";
  for (const SumsArchive& archive : list.archives) {
    text += (archive.complete ? "#archive " : "#archive-part ") + archive.name + "\n";
    for (const SumsEntry& entry : archive.entries)
      text += "#entry " + entry.sha256 + " " + std::to_string(entry.size) + " " + archive.name + "/" + entry.name + "\n";
  }
  return text;
}

bool ParseSumsList(const std::string& text, SumsList* list, std::string* error) {
  *list = SumsList{};
  std::size_t start = 0;
  for (unsigned number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // For a last line without a newline this is size + 1, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Returns false so that a caller can report and leave in one statement. Blank and comment
    // lines count in `number`.
    const auto refuse = [&](const char* what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (line.empty()) continue;
    if (StartsWith(line, "#archive ") || StartsWith(line, "#archive-part ")) {
      const bool complete = StartsWith(line, "#archive ");
      // 9 and 14 are the lengths of the two prefixes, their space included. "#archive-part x" does
      // not match "#archive " because of its dash.
      const std::string name = line.substr(complete ? 9 : 14);
      if (!IsListableName(name)) return refuse("an archive line needs the archive's name");
      list->archives.push_back(SumsArchive{name, {}, complete});
    } else if (StartsWith(line, "#entry ")) {
      std::string archive;
      SumsEntry entry;
      if (!ParseEntry(line.substr(7), &archive, &entry))
        return refuse("an entry line is \"#entry HASH SIZE ARCHIVE/NAME\"");
      SumsArchive* owner = nullptr;
      // The loop runs to the end, so of several matching archives the last takes the entry.
      for (SumsArchive& listed : list->archives)
        if (CompareEntryNames(listed.name.c_str(), archive.c_str()) == 0) owner = &listed;
      if (owner == nullptr) return refuse("an entry of an archive that no \"#archive\" line before it names");
      owner->entries.push_back(entry);
    } else if (line[0] == '#') {
      continue;
    } else {
      // sha256sum's text (two spaces) and binary (" *") forms.
      if (line.size() < kHexDigits + 3 || !IsHash(line.substr(0, kHexDigits)) || line[kHexDigits] != ' ' ||
          (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*'))
        return refuse("not a checksum line: \"HASH  NAME\" with 64 lower-case hex digits");
      // The name starts at 66, after 64 digits and two separators; the length test above leaves it
      // at least one character.
      list->files.push_back(SumsFile{line.substr(kHexDigits + 2), line.substr(0, kHexDigits)});
    }
  }
  return true;
}
