// Shared by the tests of the dispatcher: an installed game at 1.0.0 on drive
// C:, a window to log into, two resources (110 stored, 102 compressed), and a
// runner for a table of entries that catches the end of the process.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "actions/process_actions.h"
#include "actions/work_phase.h"
#include "app_fixture.h"
#include "archive/rebuild.h"
#include "archive_rebuild_fixture.h"
#include "base/fatal_error.h"
#include "exit_catch.h"
#include "platform_fake/host_files.h"
#include "platform_fake/host_process.h"
#include "platform_fake/host_window.h"

namespace actions_test {

// Tests compare whole box texts for equality, so every letter, line break and punctuation mark in
// these strings counts.
inline const char kCannotCreate[] = "Can't create output file!\nThis program can't continue!";
inline const char kNoResource[] = "Can't alloc Resource!\n";
inline const char kInvalid[] = "Invalid Process Action!";
inline const char kFailed[] = "There was a error copying the files. This update did not compleate.";
inline const char kUpdated[] = "Quorvelle is now updated!\nTo Exit click on the X in the upper right corner.";
inline const char kKey[] = "SOFTWARE\\Tavistrand\\Quorvelle";

inline constexpr std::uint32_t kHklm = 0x80000002;

// The default version, 1.1.0, is above the installed 1.0.0, so the entry runs; a test passes
// "1.0.0" to put an entry behind the gate.
inline ProcessAction Entry(std::uint32_t flags, const char* name, std::uint32_t number = 0,
                    const char* version = "1.1.0") {
  return ProcessAction{flags, version, name, nullptr, nullptr, number};
}

// Marks where the walk of a table stops. Run appends it; a test that hands a table straight to
// RunWorkPhase or PlanTable adds it itself.
inline const ProcessAction kEnd{PA_END, nullptr, nullptr, nullptr, nullptr, 0};

class Dispatcher : public InstalledGame {
 public:
  void SetUp() override {
    InstalledGame::SetUp();
    std::strcpy(GameDirectory, "C:\\Games\\Quorvelle\\");
    std::strcpy(InstalledVersion, "1.0.0");
    // Turns the end of the process into a throw that Run can catch. Restart comes through here
    // too, so a case that switched it off must do so again.
    HostExitThrows(true);
    CreateMainWindow();
    AddStoredResource(110, "stored bytes");
    HostAddResource(102, CompressedResource("decoded bytes"));
    Put("readme.txt", "read me");
    // Comes last, so that the recorded calls are those of the test and not of this setup.
    HostClearCalls();
  }

  // A new case inside one test.
  void Restart() {
    FileCloseAll();
    // Listing returns a finished set, so removing files does not disturb a directory walk;
    // remove_all also takes directories that a case put in a file's place.
    for (const std::string& name : Listing()) std::filesystem::remove_all(Host(name));
    HostResetPlatform();
    SetUp();
  }

  void TearDown() override {
    FileCloseAll();
    ClearFileProcessList();
  }

  std::string Host(const std::string& name) const { return drive.path() + "/Games/Quorvelle/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Host(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    // The bracketed words keep a directory and a missing file distinct from an empty file, which
    // reads as "".
    if (std::filesystem::is_directory(Host(name))) return "(directory)";
    std::ifstream in(Host(name), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(missing)");
  }
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drive.path() + "/Games/Quorvelle"))
      names.insert(entry.path().filename().string());
    return names;
  }

  // RunProcessActions' result, or 100 + the exit code when it ended the process.
  static int Run(const std::vector<ProcessAction>& entries) {
    std::vector<ProcessAction> table = entries;
    table.push_back(kEnd);
    // A run that returns 1 gives 1, while one that exits with code 14 gives 114.
    return ResultOrExit([&table] { return RunProcessActions(table.data()); });
  }

  static std::vector<std::string> Lines() { return HostFindWindow(OutputList)->lines; }
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    // Boxes add up until the platform is reset, so a second run's texts follow the first's.
    for (const HostMessageBox& box : HostMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  static std::vector<std::string> Queued() {
    std::vector<std::string> paths;
    for (FileProcessNode* node = FileProcessList; node != nullptr; node = node->next) paths.push_back(node->path);
    return paths;
  }
};

}  // namespace actions_test
