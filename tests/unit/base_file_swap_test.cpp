// The names beside a game file, and the swap of a complete new file into its
// place, also while another program shares the old one for deletion or maps
// it (the replace refused, a rename allowed), and killed in between.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "actions_fixture.h"
#include "base/file_swap.h"
#include "platform_fake/host_code_page.h"
#include "platform_fake/host_files.h"

namespace {

class FileSwap : public actions_test::Dispatcher {
 protected:
  void SetUp() override {
    Dispatcher::SetUp();
    std::filesystem::remove(Host("readme.txt"));
  }
  static std::string Game(const std::string& name) { return "C:\\Games\\Quorvelle\\" + name; }
  void Lay() const {
    Put("Fonts.qxf", "old");
    Put("Fonts.qxf.qxnew", "new");
  }
};

TEST_F(FileSwap, NamesBesideAFileFitWheneverTheFileDoes) {
  const std::string d241 = "C:\\" + std::string(237, 'd') + "\\";  // 241 characters
  const struct {
    std::string path, fresh, old;  // old empty: no old-file name of ours fits
  } cases[] = {
      {Game("Fonts.qxf"), Game("Fonts.qxf.qxnew"), Game("Fonts.qxf.qxold")},
      {d241 + "abcdefgh.qxf", d241 + "abcdefgh.qxf.qxnew", d241 + "abcdefgh.qxf.qxold"},  // 259 with it
      {d241 + "abcdefghi.qxf", d241 + "abcdefghi.qx~", ""},
      {d241 + "Quorvelle.ex~", d241 + "Quorvelle.ex!", ""},
      {d241 + "Quorvelle.ex#", d241 + "Quorvelle.ex~", ""},
      {"C:\\" + std::string(200, 'e') + "\\" + std::string(54, 'p') + "q",  // 259
       "C:\\" + std::string(200, 'e') + "\\" + std::string(54, 'p') + "~", ""},
  };
  for (const auto& c : cases) {
    char fresh[kPathSize], old[kPathSize];
    ASSERT_TRUE(NewFilePath(c.path.c_str(), fresh)) << c.path;
    EXPECT_EQ(fresh, c.fresh);
    EXPECT_EQ(OldFilePath(c.path.c_str(), old), !c.old.empty()) << c.path;
    if (!c.old.empty()) {
      EXPECT_EQ(old, c.old);
    }
  }
  char result[kPathSize];
  EXPECT_FALSE(NewFilePath("", result));
  EXPECT_FALSE(OldFilePath("", result));
}

TEST_F(FileSwap, TheShortNameTakesADoubleByteLastCharacterWhole) {
  HostAddLeadBytes(0x81, 0x9F);
  const std::string path = "C:\\" + std::string(253, 'd') + "\\\x82\x5c";  // a lead byte and a "\"
  char fresh[kPathSize];
  ASSERT_TRUE(NewFilePath(path.c_str(), fresh));
  EXPECT_EQ(fresh, path.substr(0, path.size() - 2) + "~");
}

// A player's directory under one of our names is left alone: the new file
// and the old one go to short names instead.
TEST_F(FileSwap, ADirectoryUnderOurNamesMovesToTheShortOnes) {
  Put("Fonts.qxf", "old");
  drive.AddDirectory("Games/Quorvelle/Fonts.qxf.qxnew");
  drive.AddDirectory("Games/Quorvelle/Fonts.qxf.qxold");
  char fresh[kPathSize], old[kPathSize];
  ASSERT_TRUE(NewFilePath(Game("Fonts.qxf").c_str(), fresh));
  EXPECT_EQ(fresh, Game("Fonts.qx~"));
  EXPECT_FALSE(OldFilePath(Game("Fonts.qxf").c_str(), old));
  EXPECT_TRUE(CanStepAside(Game("Fonts.qxf").c_str()));
  Put("Fonts.qx~", "new");
  HostFailCall("MoveFileExA", 1);
  ASSERT_TRUE(SwapInFile(Game("Fonts.qx~").c_str(), Game("Fonts.qxf").c_str()));
  EXPECT_EQ(Read("Fonts.qxf"), "new");
  EXPECT_EQ(Listing(), (std::set<std::string>{"Fonts.qxf", "Fonts.qxf.qxnew", "Fonts.qxf.qxold", "Quorvelle.exe"}));
  EXPECT_EQ(HostCallsNamed("MoveFileExA").at(1),
            "MoveFileExA " + Game("Fonts.qxf") + " " + Game("Fonts.qx#") + " (rename)");
}

// Where our names do not fit, the side names are chosen among those that
// nothing has: files of the player's under them stay byte for byte, also
// while the old file is held (the replace and every delete refused).
TEST_F(FileSwap, ShortNamesAtTheEdgePassOverThePlayersFiles) {
  const std::string folder = std::string(246, 'd');  // C:\ddd...\Fonts.qxf is 259 characters
  drive.AddDirectory(folder);
  const std::string at = "C:\\" + folder + "\\";
  const auto path = [&](const std::string& name) { return drive.path() + "/" + folder + "/" + name; };
  const auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
  };
  const auto read = [&](const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(missing)");
  };
  HostAddLeadBytes(0x81, 0x9F);
  const struct {
    const char* what;
    std::string target;        // 9 bytes: at 259
    std::string players[3];    // files of the player's named like side names
    std::string fresh, old;    // the names the swap takes
  } cases[] = {
      {"a single-byte last character", "Fonts.qxf", {"Fonts.qx~", "Fonts.qx#", "Fonts.qx@"}, "Fonts.qx!",
       "Fonts.qx^"},
      {"a double-byte last character", "Fonts.q\x82\xa0", {"Fonts.q~", "Fonts.q!", "Fonts.q#"}, "Fonts.q$",
       "Fonts.q@"},
  };
  for (const auto& c : cases) {
    HostClearFaults();
    for (const auto& entry : std::filesystem::directory_iterator(drive.path() + "/" + folder))
      std::filesystem::remove(entry.path());
    put(c.target, "old");
    for (const std::string& name : c.players) put(name, "the player's " + name);
    const std::string target = at + c.target;
    char fresh[kPathSize];
    PathKind found = PathKind::Unknown;
    ASSERT_TRUE(NewFilePath(target.c_str(), fresh, &found)) << c.what;
    EXPECT_EQ(fresh, at + c.fresh) << c.what;
    EXPECT_EQ(found, PathKind::None) << c.what;
    EXPECT_TRUE(CanStepAside(target.c_str())) << c.what;
    put(c.fresh, "new");
    HostFailCall("MoveFileExA", 1);
    HostFailCall("DeleteFileA");
    ASSERT_TRUE(SwapInFile(fresh, target.c_str())) << c.what;
    EXPECT_EQ(read(c.target), "new") << c.what;
    EXPECT_EQ(read(c.old), "old") << c.what;  // left for the restart
    for (const std::string& name : c.players) EXPECT_EQ(read(name), "the player's " + name) << c.what;

    // The next swap passes over that one too, and removes none of them.
    HostClearFaults();
    put(c.fresh, "newer");
    HostFailCall("MoveFileExA", 1);
    ASSERT_TRUE(SwapInFile(fresh, target.c_str())) << c.what;
    EXPECT_EQ(read(c.target), "newer") << c.what;
    EXPECT_EQ(read(c.old), "old") << c.what;
    for (const std::string& name : c.players) EXPECT_EQ(read(name), "the player's " + name) << c.what;
  }
}

// The game holds the old file open sharing everything: the replace is
// refused, the old file renamed away, and its delete takes the name only
// when the game lets the file go, so it is also left for the restart.
TEST_F(FileSwap, ARefusedReplaceMovesTheOldFileAsideAndRemovesIt) {
  Lay();
  ASSERT_TRUE(HostHoldFile(Game("Fonts.qxf").c_str(), HostShareRead | HostShareWrite | HostShareDelete));
  ASSERT_TRUE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str()));
  EXPECT_EQ(Read("Fonts.qxf"), "new");
  EXPECT_EQ(HostCallsNamed("MoveFileExA"),
            (std::vector<std::string>{
                "MoveFileExA " + Game("Fonts.qxf.qxnew") + " " + Game("Fonts.qxf"),
                "MoveFileExA " + Game("Fonts.qxf") + " " + Game("Fonts.qxf.qxold") + " (rename)",
                "MoveFileExA " + Game("Fonts.qxf.qxnew") + " " + Game("Fonts.qxf") + " (rename)",
                "MoveFileExA " + Game("Fonts.qxf.qxold") + " (restart)"}));
  EXPECT_EQ(Listing(), (std::set<std::string>{"Fonts.qxf", "Fonts.qxf.qxold", "Quorvelle.exe"}));
  HostReleaseFile(Game("Fonts.qxf.qxold").c_str());
  EXPECT_EQ(Listing(), (std::set<std::string>{"Fonts.qxf", "Quorvelle.exe"}));
}

TEST_F(FileSwap, AnOldFileThatCannotBeDeletedIsLeftForTheRestartAndTheNextSwap) {
  Lay();
  HostFailCall("MoveFileExA", 1);
  HostFailCall("DeleteFileA", 1);  // a view of it stays mapped
  ASSERT_TRUE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str()));
  EXPECT_EQ(Read("Fonts.qxf"), "new");
  EXPECT_EQ(Read("Fonts.qxf.qxold"), "old");
  EXPECT_EQ(HostCallsNamed("MoveFileExA").back(), "MoveFileExA " + Game("Fonts.qxf.qxold") + " (restart)");

  // The next swap of this file removes it.
  HostClearFaults();
  Put("Fonts.qxf.qxnew", "newer");
  ASSERT_TRUE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str()));
  EXPECT_EQ(Read("Fonts.qxf"), "newer");
  EXPECT_EQ(Listing(), (std::set<std::string>{"Fonts.qxf", "Quorvelle.exe"}));
}

// The old-file name held by the old file of an earlier update, still mapped:
// that one moves on to a held-file name, and the old file takes the
// old-file name, where a later run looks for what a killed swap left. Under
// Windows the delete of such a file fails; under Wine it reports success
// and leaves the file.
TEST_F(FileSwap, AnOldFileNameHeldByAFileThatCannotBeDeletedIsFreed) {
  const struct {
    const char* what;
    bool wine;
  } cases[] = {{"every delete refused", false}, {"both files mapped", true}};
  for (const auto& c : cases) {
    Restart();
    std::filesystem::remove(Host("readme.txt"));
    Lay();
    Put("Fonts.qxf.qxold", "older");
    const auto hold = [&] {
      if (!c.wine) {
        HostFailCall("DeleteFileA");
        return;
      }
      for (const char* name : {"Fonts.qxf", "Fonts.qxf.qxold", "Fonts.qxf.qxold1", "Fonts.qxf.qxold2"})
        HostMapView(Game(name).c_str());
    };
    hold();
    EXPECT_TRUE(CanStepAside(Game("Fonts.qxf").c_str())) << c.what;
    if (!c.wine) HostFailCall("MoveFileExA", 1);
    ASSERT_TRUE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str())) << c.what;
    EXPECT_EQ(Read("Fonts.qxf"), "new") << c.what;
    EXPECT_EQ(Read("Fonts.qxf.qxold"), "old") << c.what;
    EXPECT_EQ(Read("Fonts.qxf.qxold1"), "older") << c.what;
    EXPECT_EQ(HostCallsNamed("MoveFileExA"),
              (std::vector<std::string>{
                  "MoveFileExA " + Game("Fonts.qxf.qxnew") + " " + Game("Fonts.qxf"),
                  "MoveFileExA " + Game("Fonts.qxf.qxold") + " " + Game("Fonts.qxf.qxold1") + " (rename)",
                  "MoveFileExA " + Game("Fonts.qxf.qxold1") + " (restart)",
                  "MoveFileExA " + Game("Fonts.qxf") + " " + Game("Fonts.qxf.qxold") + " (rename)",
                  "MoveFileExA " + Game("Fonts.qxf.qxnew") + " " + Game("Fonts.qxf") + " (rename)",
                  "MoveFileExA " + Game("Fonts.qxf.qxold") + " (restart)"}))
        << c.what;

    // Held still at the next update, the new file mapped too: one more moves on.
    HostResetPlatform();
    HostMapDrive('C', drive.path());
    Put("Fonts.qxf.qxnew", "newer");
    hold();
    if (!c.wine) HostFailCall("MoveFileExA", 1);
    ASSERT_TRUE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str())) << c.what;
    EXPECT_EQ(Read("Fonts.qxf"), "newer") << c.what;
    EXPECT_EQ(Read("Fonts.qxf.qxold"), "new") << c.what;
    EXPECT_EQ(Read("Fonts.qxf.qxold1"), "older") << c.what;
    EXPECT_EQ(Read("Fonts.qxf.qxold2"), "old") << c.what;

    // Once let go, the next swap removes every one of them.
    HostResetPlatform();
    HostMapDrive('C', drive.path());
    Put("Fonts.qxf.qxnew", "newest");
    ASSERT_TRUE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str())) << c.what;
    EXPECT_EQ(Read("Fonts.qxf"), "newest") << c.what;
    EXPECT_EQ(Listing(), (std::set<std::string>{"Fonts.qxf", "Quorvelle.exe"})) << c.what;
  }
}

// Every name of ours held: the old file takes a short name that nothing has;
// with none left either, nothing changes and the check says so beforehand.
TEST_F(FileSwap, WithEveryOldFileNameHeldTheOldFileTakesAFreeShortName) {
  Lay();
  Put("Fonts.qxf.qxold", "held");
  for (int k = 1; k <= 9; ++k) Put("Fonts.qxf.qxold" + std::to_string(k), "held");
  Put("Fonts.qx#", "the player's");
  EXPECT_TRUE(CanStepAside(Game("Fonts.qxf").c_str()));
  HostFailCall("MoveFileExA", 1);
  HostFailCall("DeleteFileA");
  ASSERT_TRUE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str()));
  EXPECT_EQ(Read("Fonts.qxf"), "new");
  EXPECT_EQ(Read("Fonts.qx@"), "old");
  EXPECT_EQ(Read("Fonts.qx#"), "the player's");

  for (const char* mark : {"^", "{", "}"}) Put(std::string("Fonts.qx") + mark, "the player's");
  Put("Fonts.qxf.qxnew", "newer");
  const std::set<std::string> before = Listing();
  EXPECT_FALSE(CanStepAside(Game("Fonts.qxf").c_str()));
  HostClearFaults();
  HostFailCall("MoveFileExA", 1);
  HostFailCall("DeleteFileA");
  EXPECT_FALSE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str()));
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(Read("Fonts.qxf"), "new");
  EXPECT_EQ(Read("Fonts.qx@"), "old");
}

TEST_F(FileSwap, WhatCannotBeMovedAtAllKeepsTheOldFile) {
  const struct {
    const char* what;
    int failedMove;  // 0: every move
  } cases[] = {{"neither replaced nor moved aside", 0}, {"moved aside, the new file refused", 3}};
  for (const auto& c : cases) {
    Restart();
    std::filesystem::remove(Host("readme.txt"));
    Lay();
    if (c.failedMove != 0) HostFailCall("MoveFileExA", 1);
    HostFailCall("MoveFileExA", c.failedMove);
    EXPECT_FALSE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str())) << c.what;
    EXPECT_EQ(Read("Fonts.qxf"), "old") << c.what;
    EXPECT_EQ(Read("Fonts.qxf.qxnew"), "new") << c.what;
    EXPECT_EQ(Listing(), (std::set<std::string>{"Fonts.qxf", "Fonts.qxf.qxnew", "Quorvelle.exe"})) << c.what;
  }
}

// Killed between the two renames, the executable has no file of its name;
// the probe takes its old file for it, and the next swap completes.
TEST_F(FileSwap, AKillBetweenTheRenamesLeavesAGameTheNextRunFinds) {
  Put("Quorvelle.exe.qxnew", "new");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HostFailCall("MoveFileExA", 1);
    HostKillAtCall("MoveFileExA", 3);
    SwapInFile(Game("Quorvelle.exe.qxnew").c_str(), Game("Quorvelle.exe").c_str());
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Listing(), (std::set<std::string>{"Quorvelle.exe.qxnew", "Quorvelle.exe.qxold"}));

  char directory[kPathSize], file[256];
  EXPECT_EQ(FindInstallation(directory, file), 1);
  Put("Quorvelle.exe.qxnew", "new");
  ASSERT_TRUE(SwapInFile(Game("Quorvelle.exe.qxnew").c_str(), Game("Quorvelle.exe").c_str()));
  EXPECT_EQ(Listing(), std::set<std::string>{"Quorvelle.exe"});
  EXPECT_EQ(Read("Quorvelle.exe"), "new");
}

}  // namespace
