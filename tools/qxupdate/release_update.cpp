/*
 * Turns two release directories into an update directory: payload copies and the update.toml that
 * names them. MakeReleaseUpdate first collects the problems of both releases and of the out
 * directory, then ChooseChanges settles in memory what happens to each file, and only after that
 * does WriteChanges touch the disk. The description is then read back and checked together with
 * its payload, and a refusal at that stage removes what was written. Changes point into the two
 * Release objects, whose file lists must stay as they are until WriteChanges is done.
 */
#include "release_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "file_bytes.h"
#include "payload_check.h"
#include "rebuild_result.h"
#include "release_archive.h"
#include "release_files.h"
#include "update_description.h"

namespace fs = std::filesystem;

namespace {

// One file of the releases that the update changes.
struct Change {
  // Extract has newFile, and oldFile too when it replaces one; Delete has only oldFile; Patch has
  // both, along with `patches` and `archive`.
  enum class Kind { Extract, Delete, Patch } kind;
  const ReleaseFile* oldFile = nullptr;
  const ReleaseFile* newFile = nullptr;
  std::vector<PatchFile> patches;      // Patch
  std::string line;                    // the archive's line, for the description's comment
  // The patches' offsets index these bytes, so they are held until the patch files are written. An
  // Extract holds none, and CopyInto opens its file again.
  std::shared_ptr<FileBytes> archive;  // Patch: the new archive, which holds the patch files' bytes
};

// A TOML basic string.
std::string TomlText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Made unsigned first: where char is signed, a byte such as 0xC3 would be negative and pass
    // the test for control characters below.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string EntryText(const char* action, const std::string& name, const std::string& field = "",
                      const std::string& value = "") {
  std::string out = "[[entry]]\naction = " + TomlText(action) + "\nname = " + TomlText(name) + "\n";
  if (!field.empty()) out += field + " = " + TomlText(value) + "\n";
  return out + "\n";
}

// True when `inner` is `outer` or lies below it, once both are resolved.
bool LiesWithin(const std::string& inner, const std::string& outer) {
  std::error_code failure;
  // weakly_canonical accepts a path whose last parts do not exist yet, as the out directory may
  // not.
  const fs::path a = fs::weakly_canonical(inner, failure), b = fs::weakly_canonical(outer, failure);
  if (failure) return false;
  // Compares whole path components: /g/new/out lies within /g/new, but /g/newer does not, though
  // its text begins the same.
  auto [end, unused] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  (void)unused;
  return end == b.end();
}

bool WriteBytes(const fs::path& path, const unsigned char* bytes, std::size_t count) {
  std::error_code failure;
  // A failure here is not tested, because the open below then fails and the stream's state carries
  // it to the return value.
  fs::create_directories(path.parent_path(), failure);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  // Closing before the test brings out errors that show only when the buffer is flushed.
  file.close();
  return static_cast<bool>(file);
}

bool CopyInto(const fs::path& path, const std::string& from) {
  FileBytes bytes;
  return bytes.Open(from) && WriteBytes(path, bytes.data(), bytes.size());
}

// Refuses an out directory that would mix with other files or with a release.
void CheckOutDirectory(const ReleasePair& pair, std::vector<std::string>* problems) {
  std::error_code failure;
  if (fs::exists(pair.outDirectory, failure) &&
      (!fs::is_directory(pair.outDirectory, failure) || !fs::is_empty(pair.outDirectory, failure)))
    problems->push_back("--out " + pair.outDirectory +
                        ": exists and is not an empty directory (the update's files would mix with others)");
  for (const std::string* release : {&pair.oldDirectory, &pair.newDirectory})
    if (LiesWithin(pair.outDirectory, *release))
      problems->push_back("--out " + pair.outDirectory + ": lies within the release " + *release);
}

// What the update does to each file, in name order: the files it writes,
// then those it deletes.
bool ChooseChanges(const ReleasePair& pair, const Release& oldRelease, const Release& newRelease,
                   std::vector<Change>* changes, std::vector<std::string>* report, std::vector<std::string>* problems) {
  const std::size_t before = problems->size();
  const std::set<std::string> names = ReleaseNames(oldRelease, newRelease);
  const ReleaseVersions versions{pair.installedVersion, pair.version};
  // Adds a problem line as well as answering, so it is asked only about files that change: an
  // unwritable name does not stop the update while its file stays as it is.
  const auto writable = [&](const ReleaseFile& file) {
    const std::string problem = EntryNameProblem(file.name);
    if (!problem.empty()) problems->push_back(file.path + ": the installer cannot write it: " + problem);
    return problem.empty();
  };
  for (const ReleaseFile& file : newRelease.files) {
    const ReleaseFile* old = FindReleaseFile(oldRelease, file.name);
    const auto mapped = std::make_shared<FileBytes>();
    FileBytes& newBytes = *mapped;
    FileBytes oldBytes;
    if (!newBytes.Open(file.path) || (old != nullptr && !oldBytes.Open(old->path))) {
      problems->push_back((old != nullptr ? old->path + " or " : std::string()) + file.path + ": cannot be read");
      continue;
    }
    const bool archive = HasArchiveExtension(file.name);
    // Equal bytes settle it even when the two names differ in case, so such a renaming makes no
    // change. The size test lets one length serve both buffers, and empty files skip memcmp.
    if (old != nullptr && oldBytes.size() == newBytes.size() &&
        (newBytes.size() == 0 || std::memcmp(oldBytes.data(), newBytes.data(), newBytes.size()) == 0)) {
      if (archive) report->push_back(file.name + ": unchanged");
      continue;
    }
    if (!writable(file)) continue;
    Change change{Change::Kind::Extract, old, &file, {}, "", nullptr};
    if (archive) {
      std::vector<ArchiveEntryData> entries;
      if (!ReadArchiveEntries(newBytes.data(), newBytes.size(), &entries)) {
        problems->push_back(file.path + ": is not a sound archive (qxf verify says why), and the build refuses it");
        continue;
      }
      if (old != nullptr) {
        ArchiveChoice choice = ChooseArchiveForm(file.name, oldBytes, newBytes, names, versions);
        report->push_back(choice.line);
        // The archive's bytes differ but its entries do not, so the player keeps the installed one
        // and no change is recorded.
        if (choice.form == ArchiveForm::Unchanged) continue;
        // A Whole choice leaves the kind at Extract, so the archive is copied like a plain file.
        if (choice.form == ArchiveForm::Patch) {
          change.kind = Change::Kind::Patch;
          change.patches = std::move(choice.patches);
          change.archive = mapped;
        }
        change.line = choice.line;
      } else {
        change.line = file.name + ": the whole archive, " + ByteText(CompressedSize(newBytes.data(), newBytes.size())) +
                      " compressed: new in " + pair.version;
        report->push_back(change.line);
      }
    }
    changes->push_back(std::move(change));
  }
  for (const ReleaseFile& file : oldRelease.files) {
    // The order of the tests matters: `writable` adds a problem, so it must run only for files
    // that are gone from the new release.
    if (FindReleaseFile(newRelease, file.name) != nullptr || !writable(file)) continue;
    changes->push_back({Change::Kind::Delete, &file, nullptr, {}, "", nullptr});
  }
  return problems->size() == before;
}

// Writes the payload files of the changes under OUT and returns the
// description's text, or "" with a problem when a file cannot be written.
std::string WriteChanges(const ReleasePair& pair, const std::vector<Change>& changes,
                         std::vector<std::string>* problems) {
  const fs::path out = pair.outDirectory;
  std::string text = "# The update from " + pair.installedVersion + " to " + pair.version +
                     ", made by qxupdate releases from the two releases.\n"
                     "version = " +
                     TomlText(pair.version) +
                     "\n"
                     "base_versions = [" +
                     TomlText(pair.installedVersion) + "]\n\n";
  // An empty string stands for failure; finished text cannot be mistaken for it, since it starts
  // with the lines above.
  const auto failed = [&](const fs::path& path) {
    problems->push_back(path.string() + ": cannot be written");
    return std::string();
  };
  for (const Change& change : changes) {
    if (!change.line.empty()) text += "# " + change.line + "\n";
    if (change.kind == Change::Kind::Delete) {
      text += EntryText("delete", change.oldFile->name);
    } else if (change.kind == Change::Kind::Extract) {
      const std::string source = "new/" + change.newFile->name;
      if (!CopyInto(out / source, change.newFile->path)) return failed(out / source);
      text += EntryText("extract decoded", change.newFile->name, "source", source);
    } else {
      const std::string archive = change.newFile->name;
      // A rebuild merges what was queued since the one before, so an archive's patches stand
      // directly before its own rebuild. Their deletes come after it, because an earlier delete
      // would take them off the queue. Patches a and b give: queue a, queue b, rebuild, delete a,
      // delete b.
      for (const PatchFile& patch : change.patches) {
        // The archive's name in the path keeps equally named entries of two archives apart in the
        // out directory.
        const std::string source = "patch/" + archive + "/" + patch.name;
        if (!WriteBytes(out / source, change.archive->data() + patch.offset, patch.size)) return failed(out / source);
        text += EntryText("queue patch decoded", patch.name, "source", source);
      }
      const std::string base = "base/" + change.oldFile->name;
      if (!CopyInto(out / base, change.oldFile->path)) return failed(out / base);
      text += EntryText("rebuild", archive, "base", base);
      // The patch files are written into the game directory; once merged
      // they would only stay there.
      for (const PatchFile& patch : change.patches) text += EntryText("delete", patch.name);
    }
  }
  return text + "[[entry]]\naction = \"set version\"\n";
}

}  // namespace

bool MakeReleaseUpdate(const ReleasePair& pair, std::vector<std::string>* report, std::vector<std::string>* problems) {
  const std::size_t before = problems->size();
  if (pair.installedVersion == pair.version)
    problems->push_back("--installed and --version are both \"" + pair.version +
                        "\": an update installs another version than the one it applies to");
  Release oldRelease, newRelease;
  ReadRelease(pair.oldDirectory, &oldRelease, problems);
  ReadRelease(pair.newDirectory, &newRelease, problems);
  CheckOutDirectory(pair, problems);
  // Nothing has been compared or written yet. The checks above run whatever the others found, so
  // one call reports their problems together.
  if (problems->size() != before) return false;

  std::vector<Change> changes;
  if (!ChooseChanges(pair, oldRelease, newRelease, &changes, report, problems)) return false;

  std::error_code failure;
  // Taken before the directory is made, so that a refusal removes the directory itself only when
  // it was not there before.
  const bool created = !fs::exists(pair.outDirectory, failure);
  fs::create_directories(pair.outDirectory, failure);
  // The out directory was empty or missing: what a refusal leaves is removed.
  const auto refused = [&]() {
    for (const char* written : {"update.toml", "new", "base", "patch"})
      fs::remove_all(fs::path(pair.outDirectory) / written, failure);
    if (created) fs::remove(pair.outDirectory, failure);
    return false;
  };
  const std::string text = WriteChanges(pair, changes, problems);
  if (text.empty()) return refused();
  const std::string path = (fs::path(pair.outDirectory) / "update.toml").string();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    problems->push_back(path + ": cannot be written");
    return refused();
  }
  // What the build will say of it, said now.
  UpdateDescription description;
  std::string error;
  if (!ReadUpdateDescription(path, SourceDirectories{}, &description, &error) || !CheckPayload(&description, &error)) {
    problems->push_back(error);
    return refused();
  }
  return true;
}
