// Extraction of payload resources into the game directory: stored and
// decoded, the checks before anything is written, and what a failure or a
// kill at any step leaves: the old file or the new one, never a cut one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "app_fixture.h"
#include "archive_rebuild_fixture.h"
#include "exit_catch.h"
#include "extraction/extraction.h"
#include "extraction/game_file.h"
#include "extraction/resource_blob.h"
#include "platform/resources.h"
#include "platform_fake/host_files.h"
#include "platform_fake/host_resources.h"
#include "platform_fake/host_window.h"
#include "ui/main_window.h"

namespace {

// Compared as a whole with the one box that each blocked case shows, so the line break inside it
// counts too.
const char kCannotCreate[] = "Can't create output file!\nThis program can't continue!";

class Extraction : public archive_test::GameDirectoryTest {
 protected:
  void SetUp() override {
    GameDirectoryTest::SetUp();
    Start();
  }

  // Every case begins with a fresh platform, a window to log into and the
  // two resources the cases use: 102 compressed, 110 stored.
  void Start() {
    StartCase();
    ResetProgramState();
    std::strcpy(GameDirectory, "C:\\Game\\");
    CreateMainWindow();
    HostAddResource(102, CompressedResource(kNew));
    AddStoredResource(110, kNew);
    HostClearCalls();
  }

  // ExtractResource's result, or 100 + the exit code when it ended the process.
  static int Extract(const char* name, std::uint32_t number, bool decode) {
    // The offset keeps an exit with code 0, seen here as 100, apart from the plain results -1, 0
    // and 1.
    return ResultOrExit([=] { return ExtractResource(name, number, decode); });
  }

  // Looks the list up through OutputList, so it needs the window that Start creates.
  static std::vector<std::string> Lines() { return HostFindWindow(OutputList)->lines; }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const HostMessageBox& box : HostMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  // 9039 bytes against the 5026 of kNew. Writing the new contents over the old ones without
  // truncating would leave 4013 old bytes at the end, and the comparison with kNew would show it.
  const std::string kOld = "the old file, longer than the new one: " + std::string(9000, 'o');
  const std::string kNew = "MZ the new executable " + std::string(5000, 'n') + " end";
};

// `name` goes to ExtractResource as it stands and `line` is the single list line expected for it.
// The line repeats the whole name, even where the file on disk gets just its last part.
struct WriteCase {
  const char* what;
  std::uint32_t number;
  bool decode;
  const char* name;
  const char* line;
};

TEST_F(Extraction, WritesTheResourceIntoTheGameDirectoryUnderItsFileName) {
  // 0x10066 has 0x66 = 102 in its low 16 bits, so it must find the compressed resource that Start
  // adds under 102.
  const WriteCase cases[] = {
      {"decoded", 102, true, "Quorvelle.exe", "Decompressing Quorvelle.exe"},
      {"stored", 110, false, "Quorvelle.exe", "Copying Quorvelle.exe"},
      {"low 16 bits of the number", 0x10066, true, "Quorvelle.exe", "Decompressing Quorvelle.exe"},
      {"drive and folders dropped", 110, false, "D:\\Patches\\Quorvelle.exe", "Copying D:\\Patches\\Quorvelle.exe"},
  };
  for (const WriteCase& c : cases) {
    // Both ways in: creating a file that was not there, and replacing a longer one.
    for (const bool existing : {false, true}) {
      Start();
      std::filesystem::remove(HostFile("Quorvelle.exe"));
      if (existing) WriteFile("Quorvelle.exe", kOld);
      EXPECT_EQ(Extract(c.name, c.number, c.decode), 1) << c.what;
      EXPECT_EQ(ReadFile("Quorvelle.exe"), kNew) << c.what;
      // The target is the sole entry, so the temporary new file must have been renamed, not copied
      // and left behind.
      EXPECT_EQ(Listing(), std::set<std::string>{"Quorvelle.exe"}) << c.what;
      EXPECT_EQ(Lines(), std::vector<std::string>{c.line}) << c.what;
      EXPECT_TRUE(HostMessageBoxes().empty()) << c.what;
      EXPECT_EQ(HostOpenFileCount(), 0u) << c.what;
    }
  }
  // Start cleared the calls of the earlier passes, so this sees the last one alone: the stored
  // resource 110 is looked up a single time.
  EXPECT_EQ(HostCallsNamed("FindResourceA"), std::vector<std::string>{"FindResourceA 110"});
}

TEST_F(Extraction, StoredResourcesOfEverySizeAreCopiedInOneWrite) {
  for (const std::size_t size : {0u, 1u, 65536u, 200001u}) {
    Start();
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    AddStoredResource(111, bytes);
    EXPECT_EQ(Extract("Data.bin", 111, false), 1);
    EXPECT_EQ(ReadFile("Data.bin"), bytes) << size;
    EXPECT_EQ(HostCallsNamed("fwrite").size(), 1u) << size;
  }
}

TEST_F(Extraction, AResourceThatCannotBeLoadedChangesNothing) {
  for (const char* step : {"", "FindResourceA", "LoadResourceX", "LoadResource", "LockResource"}) {
    Start();
    WriteFile("Quorvelle.exe", kOld);
    // Number 199 is not among the resources that Start adds, so that case fails without any fault;
    // the other steps ask for 102, which exists, and depend on the injected fault.
    const std::uint32_t number = std::string(step).empty() ? 199 : 102;
    if (!std::string(step).empty()) HostFailCall(step);
    const int result = Extract("Quorvelle.exe", number, true);
    // The control case: with a fault that is never met, the same set-up succeeds, so the refusals
    // in the other passes come from the faulted step.
    if (std::string(step) == "LoadResourceX") {
      EXPECT_EQ(result, 1);  // a fault on a call that is never made
      continue;
    }
    // Result 0 is silent: no line, no box and no exit. Reporting it is left to the caller.
    EXPECT_EQ(result, 0) << step;
    EXPECT_EQ(ReadFile("Quorvelle.exe"), kOld) << step;
    EXPECT_EQ(Listing(), std::set<std::string>{"Quorvelle.exe"}) << step;
    EXPECT_TRUE(Lines().empty()) << step;
    EXPECT_TRUE(HostMessageBoxes().empty()) << step;
    // The resource has to be in hand before any file is opened, which is why the old file cannot
    // have suffered.
    EXPECT_TRUE(HostCallsNamed("fopen").empty()) << step;
  }
}

// The blob is the module's own mapped bytes, never a copy of them.
TEST_F(Extraction, ABlobRefersToTheMappedBytesAndNoneIsFreedAsNothing) {
  FreeResourceBlob(nullptr);
  const LoadedResource loaded = LoadPayloadResource(nullptr, FindPayloadResource(nullptr, 110));
  const unsigned char* mapped = LockPayloadResource(loaded);
  ResourceBlob* blob = LoadResourceBlob(nullptr, 0x10000 + 110);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->id, 0x10000u + 110);
  EXPECT_EQ(blob->data, mapped);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob->data), blob->size), kNew);
  FreeResourceBlob(blob);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped), kNew.size()), kNew);
}

struct BlockedCase {
  const char* what;
  std::function<void(const std::string& game)> lay;  // the game directory on the host
};

// Takes a full host path. The temporary stream closes at the end of the statement, so the bytes
// are on disk before a chmod that follows.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Each kind of target that cannot be replaced: the create box, exit code 0,
// the old file as it was, nothing created and no line.
TEST_F(Extraction, AnUnreplaceableTargetStopsWithTheCreateBoxBeforeAnyWrite) {
  const BlockedCase cases[] = {
      {"a directory of that name", [](const std::string& game) {
         std::filesystem::remove(game + "/Quorvelle.exe");
         std::filesystem::create_directory(game + "/Quorvelle.exe");
       }},
      {"a read-only file", [](const std::string& game) { chmod((game + "/Quorvelle.exe").c_str(), 0444); }},
      {"a file that a running program holds", [](const std::string&) {
         ASSERT_TRUE(HostHoldFile("C:\\Game\\Quorvelle.exe", 0));
       }},
      {"a file held sharing all but deletion", [](const std::string&) {
         ASSERT_TRUE(HostHoldFile("C:\\Game\\Quorvelle.exe", HostShareRead | HostShareWrite));
       }},
      {"a leftover new file that is read-only", [](const std::string& game) {
         Put(game + "/Quorvelle.exe.qxnew", "half");
         chmod((game + "/Quorvelle.exe.qxnew").c_str(), 0444);
       }},
      {"a leftover new file that cannot be removed", [](const std::string& game) {
         Put(game + "/Quorvelle.exe.qxnew", "half");
         HostFailCall("DeleteFileA", 1);
       }},
      {"a missing game directory", [](const std::string&) { std::strcpy(GameDirectory, "C:\\Missing\\"); }},
      {"no name for the old file to step aside to", [](const std::string& game) {
         std::filesystem::create_directory(game + "/Quorvelle.exe.qxold");
         for (const char* mark : {"#", "@", "^", "{", "}"}) Put(game + "/Quorvelle.ex" + mark, "the player's");
       }},
      {"a path that does not fit", [](const std::string&) {
         std::strcpy(GameDirectory, ("C:\\" + std::string(250, 'd') + "\\").c_str());
       }},
  };
  for (const BlockedCase& c : cases) {
    Start();
    for (const std::string& name : Listing()) std::filesystem::remove_all(HostFile(name));
    WriteFile("Quorvelle.exe", kOld);
    const std::set<std::string> before = Listing();
    c.lay(game_);
    const std::set<std::string> laid = Listing();
    EXPECT_EQ(Extract("Quorvelle.exe", 102, true), 100) << c.what;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCannotCreate}) << c.what;
    EXPECT_EQ(HostMessageBoxes().at(0).type, kMbIconError);
    EXPECT_EQ(HostMessageBoxes().at(0).owner, MainWindow);
    EXPECT_TRUE(Lines().empty()) << c.what;
    EXPECT_EQ(Listing(), laid) << c.what;
    if (std::filesystem::is_regular_file(HostFile("Quorvelle.exe"))) {
      EXPECT_EQ(ReadFile("Quorvelle.exe"), kOld) << c.what;
    }
    EXPECT_EQ(HostOpenFileCount(), 0u) << c.what;
    chmod(HostFile("Quorvelle.exe").c_str(), 0644);
    chmod(HostFile("Quorvelle.exe.qxnew").c_str(), 0644);
  }
}

// A directory under the new file's name is a player's: it stays, and the
// new contents go to the short new-file name instead.
TEST_F(Extraction, ADirectoryUnderTheNewFileNameIsLeftAlone) {
  WriteFile("Quorvelle.exe", kOld);
  std::filesystem::create_directory(HostFile("Quorvelle.exe.qxnew"));
  EXPECT_EQ(Extract("Quorvelle.exe", 102, true), 1);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(ReadFile("Quorvelle.exe"), kNew);
  EXPECT_TRUE(std::filesystem::is_directory(HostFile("Quorvelle.exe.qxnew")));
  EXPECT_EQ(Listing(), (std::set<std::string>{"Quorvelle.exe", "Quorvelle.exe.qxnew"}));
  // The short name is the target's with its last letter turned into a tilde, so it is no longer
  // than the target itself. This is the one move made: the new contents go straight from there
  // onto the old file.
  EXPECT_EQ(HostCallsNamed("MoveFileExA"),
            std::vector<std::string>{"MoveFileExA C:\\Game\\Quorvelle.ex~ C:\\Game\\Quorvelle.exe"});
}

// Where ".qxnew" and ".qxold" do not fit, files of the player's under the
// short side names stay byte for byte, also when the old file must step
// aside (a program holds it open sharing everything).
TEST_F(Extraction, AtTheEdgeThePlayersFilesUnderShortSideNamesStay) {
  const std::string folder = std::string(237, 'g');  // Quorvelle.exe ends at 259
  std::filesystem::create_directory(game_ + "/" + folder);
  const std::string players[] = {"Quorvelle.ex~", "Quorvelle.ex!", "Quorvelle.ex#"};
  for (const bool held : {false, true}) {
    Start();
    std::strcpy(GameDirectory, ("C:\\Game\\" + folder + "\\").c_str());
    for (const auto& entry : std::filesystem::directory_iterator(game_ + "/" + folder))
      std::filesystem::remove(entry.path());
    WriteFile(folder + "/Quorvelle.exe", kOld);
    for (const std::string& name : players) WriteFile(folder + "/" + name, "the player's " + name);
    const std::string target = std::string(GameDirectory) + "Quorvelle.exe";
    if (held) {
      ASSERT_TRUE(HostHoldFile(target.c_str(), HostShareRead | HostShareWrite | HostShareDelete));
    }
    EXPECT_EQ(Extract("Quorvelle.exe", 102, true), 1) << held;
    EXPECT_TRUE(BoxTexts().empty()) << held;
    EXPECT_EQ(ReadFile(folder + "/Quorvelle.exe"), kNew) << held;
    for (const std::string& name : players) EXPECT_EQ(ReadFile(folder + "/" + name), "the player's " + name) << held;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(game_ + "/" + folder))
      names.insert(entry.path().filename().string());
    std::set<std::string> expected{"Quorvelle.exe", "Quorvelle.ex~", "Quorvelle.ex!", "Quorvelle.ex#"};
    if (held) expected.insert("Quorvelle.ex@");  // the old file, deleted, named until the program lets go
    EXPECT_EQ(names, expected) << held;
    EXPECT_EQ(HostCallsNamed("MoveFileExA").at(held ? 2 : 0),
              "MoveFileExA " + std::string(GameDirectory) + "Quorvelle.ex$ " + GameDirectory + "Quorvelle.exe" +
                  (held ? " (rename)" : ""))
        << held;
    if (held) {
      HostReleaseFile((std::string(GameDirectory) + "Quorvelle.ex@").c_str());
      EXPECT_FALSE(std::filesystem::exists(game_ + "/" + folder + "/Quorvelle.ex@"));
    }
  }
}

// Unlike the leftovers in the blocked cases, this one can be removed, so it must neither stop the
// run nor lend any of its bytes to the result.
TEST_F(Extraction, ALeftoverNewFileOfAKilledRunIsReplaced) {
  WriteFile("Quorvelle.exe", kOld);
  WriteFile("Quorvelle.exe.qxnew", "the first half of a killed run's file");
  EXPECT_EQ(Extract("Quorvelle.exe", 102, true), 1);
  EXPECT_EQ(ReadFile("Quorvelle.exe"), kNew);
  EXPECT_EQ(Listing(), std::set<std::string>{"Quorvelle.exe"});
}

struct DamagedCase {
  const char* what;
  std::function<void(std::string*)> damage;
  const char* box;
  bool created;  // refused only once the new file was made
  bool stored = false;  // resource 110, written as stored, against the sum recorded for kNew
};

TEST_F(Extraction, ADamagedResourceGivesItsBoxAndKeepsTheOldFile) {
  const DamagedCase cases[] = {
      {"shorter than its header", [](std::string* r) { r->resize(31); },
       "Quorvelle.exe is not a valid update resource!", false},
      {"untagged", [](std::string* r) { (*r)[0] = 'q'; }, "Quorvelle.exe is not a valid update resource!", false},
      {"a flipped tag byte", [](std::string* r) { (*r)[7] ^= 1; },
       "Quorvelle.exe is not a valid update resource!", false},
      {"a wrong checksum", [](std::string* r) { (*r)[9] ^= 0x40; }, "Checksum Error with Quorvelle.exe!", true},
      {"a changed stream byte", [](std::string* r) { (*r)[r->size() - 3] ^= 0x11; },
       "Checksum Error with Quorvelle.exe!", true},
      {"a cut stream", [](std::string* r) { r->resize(r->size() - 4); }, "Decompress Error with Quorvelle.exe!",
       true},
      {"a changed byte of a stored resource", [](std::string* r) { (*r)[5] ^= 0x01; },
       "Checksum Error with Quorvelle.exe!", false, true},
      {"a stored resource cut short", [](std::string* r) { r->resize(r->size() - 1); },
       "Checksum Error with Quorvelle.exe!", false, true},
      {"a stored resource with no recorded sum", [](std::string*) { RecordedSums = ResourceSums; },
       "Quorvelle.exe is not a valid update resource!", false, true},
  };
  for (const DamagedCase& c : cases) {
    Start();
    WriteFile("Quorvelle.exe", kOld);
    std::string resource = c.stored ? kNew : CompressedResource(kNew);
    c.damage(&resource);
    HostAddResource(c.stored ? 110 : 102, resource);
    EXPECT_EQ(Extract("Quorvelle.exe", c.stored ? 110 : 102, !c.stored), -1) << c.what;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box}) << c.what;
    EXPECT_EQ(HostMessageBoxes().at(0).owner, MainWindow);
    EXPECT_EQ(ReadFile("Quorvelle.exe"), kOld) << c.what;
    EXPECT_EQ(Listing(), std::set<std::string>{"Quorvelle.exe"}) << c.what;
    EXPECT_EQ(Lines().size(), c.created ? 1u : 0u) << c.what;
    EXPECT_EQ(HostCallsNamed("fopen").size(), c.created ? 1u : 0u) << c.what;
    // The new file is gone before the box is shown.
    if (c.created) {
      EXPECT_LT(CallIndex("DeleteFileA C:\\Game\\Quorvelle.exe.qxnew"), CallIndex("MessageBoxA"));
    }
  }
}

// Bytes equal to those the build recorded are proved by their sum alone: the
// build decoded them back to their source. A damage that the sum cannot see
// (one recorded with it) is still refused by the write's own CRC-32 check,
// the old file kept.
TEST_F(Extraction, ACompressedResourceAsRecordedIsProvedByItsSumAndItsWriteStillChecksItsCrc) {
  WriteFile("Quorvelle.exe", kOld);
  std::string resource = CompressedResource(kNew);
  resource[resource.size() - 3] ^= 0x11;
  HostAddResource(102, resource);
  std::uint32_t size = 0;
  EXPECT_EQ(ProveResource("Quorvelle.exe", 102, true, &size), -1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Checksum Error with Quorvelle.exe!"});
  RecordSum(102, resource);
  EXPECT_EQ(ProveResource("Quorvelle.exe", 102, true, &size), 1);
  EXPECT_EQ(size, kNew.size());
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(Extract("Quorvelle.exe", 102, true), -1);
  EXPECT_EQ(BoxTexts().back(), "Checksum Error with Quorvelle.exe!");
  EXPECT_EQ(ReadFile("Quorvelle.exe"), kOld);
  EXPECT_EQ(Listing(), std::set<std::string>{"Quorvelle.exe"});
}

// A failure injected at every platform call of an extraction in turn.
TEST_F(Extraction, AFailureAtAnyCallLeavesTheOldFileOrTheNewOne) {
  // A clean run first, to learn the sequence of calls. Each pass below repeats the same set-up and
  // fails one of them, so calls[i - 1] names the call that was failed.
  WriteFile("Quorvelle.exe", kOld);
  ASSERT_EQ(Extract("Quorvelle.exe", 102, true), 1);
  const std::vector<std::string> calls = HostCalls();
  // Counts the stops by the name of the failed call. The check after the loop uses it to prove
  // that failing each of the five steps of writing the file was tried and did stop the extraction.
  std::map<std::string, int> stoppedBy;
  for (std::size_t i = 1; i <= calls.size(); ++i) {
    Start();
    for (const std::string& name : Listing()) std::filesystem::remove_all(HostFile(name));
    WriteFile("Quorvelle.exe", kOld);
    // The star matches calls of every name, and the count starts at 1, hence the i - 1 where
    // `calls` is read.
    HostFailCall("*", static_cast<int>(i));
    const int result = Extract("Quorvelle.exe", 102, true);
    const std::string failed = calls[i - 1];
    // The log holds the name, a space and the arguments. For a call without arguments find gives
    // npos and substr keeps the whole text.
    const std::string name = failed.substr(0, failed.find(' '));
    const std::string file = ReadFile("Quorvelle.exe");
    // Some failures are tolerated, but success may be reported only with the complete new contents
    // in place.
    if (result == 1) {
      EXPECT_EQ(file, kNew) << failed;
    } else {
      stoppedBy[name] += 1;
      EXPECT_EQ(file, kOld) << failed;
      // A resource that cannot be loaded is the caller's to report.
      EXPECT_EQ(HostMessageBoxes().empty(), result == 0) << failed;
    }
    // Only a failed removal of the new file leaves it; the next run removes it.
    std::set<std::string> expected{"Quorvelle.exe"};
    if (name == "DeleteFileA") expected.insert("Quorvelle.exe.qxnew");
    EXPECT_EQ(Listing(), expected) << failed;
    EXPECT_EQ(HostOpenFileCount(), 0u) << failed;
  }
  // A refused replace alone is no stop: the old file steps aside (SwapInFile).
  for (const char* step : {"fopen", "fwrite", "fflush", "fsync", "fclose"})
    EXPECT_GT(stoppedBy[step], 0) << step << " was never failed";
}

TEST_F(Extraction, AKillAtAnyCallLeavesTheOldFileOrTheNewOneAndTheNextRunCompletes) {
  WriteFile("Quorvelle.exe", kOld);
  ASSERT_EQ(Extract("Quorvelle.exe", 102, true), 1);
  const std::vector<std::string> calls = HostCalls();
  // Finds the rename that puts the new file in place, the point at which the target may change.
  std::size_t replaceAt = 0;
  while (replaceAt < calls.size() && calls[replaceAt].rfind("MoveFileExA", 0) != 0) ++replaceAt;
  ASSERT_LT(replaceAt, calls.size());
  // From a 0-based index to the 1-based count of HostKillAtCall: a move at calls[7] is the 8th
  // call. The kill at that call must still leave the old file, so it strikes before the call takes
  // effect.
  replaceAt += 1;  // the replace is the replaceAt-th call
  for (std::size_t i = 1; i <= calls.size(); ++i) {
    Start();
    std::filesystem::remove(HostFile("Quorvelle.exe.qxnew"));
    WriteFile("Quorvelle.exe", kOld);
    // The child gets its own copy of the fake platform's state but shares the disk, so the parent
    // can look at the files after the kill.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HostKillAtCall("*", static_cast<int>(i));
      // Reached only if the kill never struck; the parent then sees a normal exit and fails. _exit
      // keeps the child from running the test program's own exit handlers.
      _exit(Extract("Quorvelle.exe", 102, true) == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << calls[i - 1];
    const std::string file = ReadFile("Quorvelle.exe");
    EXPECT_TRUE(file == kOld || file == kNew) << "killed at " << calls[i - 1];
    // Up to the replace, the old file stands untouched.
    if (i <= replaceAt) {
      EXPECT_EQ(file, kOld) << "killed at " << calls[i - 1];
    }
    // Stands for a new process: fresh program state over the files that the kill left. This run
    // has to finish the job with no help in between.
    Start();
    EXPECT_EQ(Extract("Quorvelle.exe", 102, true), 1) << "after a kill at " << calls[i - 1];
    EXPECT_EQ(ReadFile("Quorvelle.exe"), kNew);
    EXPECT_EQ(Listing(), std::set<std::string>{"Quorvelle.exe"}) << calls[i - 1];
  }
}

}  // namespace
