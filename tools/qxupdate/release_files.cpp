/*
 * Lists a release directory and holds the name rules that comparing two releases rests on.
 * ReadRelease refuses names that the game's file system would take for one file, so a name finds
 * at most one file in an accepted release. FindReleaseFile and ReleaseNames build on that when
 * they match files across releases that may spell them differently.
 */
#include "release_files.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "archive/qxf_format.h"
#include "platform/name_case.h"

namespace fs = std::filesystem;

std::string FoldedName(const std::string& name) {
  std::string folded = name;
  // The cast to unsigned char keeps bytes above 127 from becoming negative numbers where char is
  // signed.
  for (char& c : folded) c = static_cast<char>(FoldNameLetter(static_cast<unsigned char>(c)));
  return folded;
}

bool ReadRelease(const std::string& directory, Release* release, std::vector<std::string>* problems) {
  release->directory = directory;
  release->files.clear();
  // `problems` may already hold lines from the other release, so success is judged by whether this
  // call added any.
  const std::size_t before = problems->size();
  std::error_code failure;
  if (!fs::is_directory(directory, failure)) {
    problems->push_back(directory + ": is not a directory (a release is the game's directory)");
    return false;
  }
  fs::directory_iterator entries(directory, failure);
  if (failure) {
    problems->push_back(directory + ": cannot be read: " + failure.message());
    return false;
  }
  std::vector<fs::directory_entry> listed(fs::begin(entries), fs::end(entries));
  std::sort(listed.begin(), listed.end());     // the refusals in one order on every machine
  std::map<std::string, std::string> spelled;  // folded name -> the first spelling met
  for (const fs::directory_entry& entry : listed) {
    const std::string name = entry.path().filename().string();
    const std::string shown = directory + "/" + name;
    if (entry.is_directory(failure)) {
      problems->push_back(shown + ": is a subdirectory, and a release is a flat game directory");
      continue;
    }
    if (!entry.is_regular_file(failure)) {
      problems->push_back(shown + ": is not a plain file");
      continue;
    }
    // With both MAP.TXT and map.txt present, the second one met finds the key "map.txt" taken, and
    // the refusal names both spellings.
    const auto [other, inserted] = spelled.emplace(FoldedName(name), name);
    if (!inserted) {
      problems->push_back(shown + " and " + directory + "/" + other->second +
                          " differ only in case, and the game's file system holds one file of that name");
      continue;
    }
    release->files.push_back({name, entry.path().string()});
  }
  std::sort(release->files.begin(), release->files.end(), [](const ReleaseFile& a, const ReleaseFile& b) {
    return CompareEntryNames(a.name.c_str(), b.name.c_str()) < 0;
  });
  return problems->size() == before;
}

const ReleaseFile* FindReleaseFile(const Release& release, const std::string& name) {
  for (const ReleaseFile& file : release.files)
    if (CompareEntryNames(file.name.c_str(), name.c_str()) == 0) return &file;
  return nullptr;
}

std::set<std::string> ReleaseNames(const Release& first, const Release& second) {
  std::set<std::string> names;
  for (const Release* release : {&first, &second})
    for (const ReleaseFile& file : release->files) names.insert(FoldedName(file.name));
  return names;
}

bool HasArchiveExtension(const std::string& name) {
  // The length test keeps size() - 4 from wrapping around; ".QXF" alone passes, "qxf" does not.
  return name.size() >= 4 && FoldedName(name.substr(name.size() - 4)) == ".qxf";
}
