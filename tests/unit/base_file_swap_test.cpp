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
    std::string path, fresh, old;
  } cases[] = {
      {Game("Fonts.qxf"), Game("Fonts.qxf.qxnew"), Game("Fonts.qxf.qxold")},
      {d241 + "abcdefgh.qxf", d241 + "abcdefgh.qxf.qxnew", d241 + "abcdefgh.qxf.qxold"},  // 259 with it
      {d241 + "abcdefghi.qxf", d241 + "abcdefghi.qx~", d241 + "abcdefghi.qx#"},
      {d241 + "Quorvelle.ex~", d241 + "Quorvelle.ex_", d241 + "Quorvelle.ex#"},
      {d241 + "Quorvelle.ex#", d241 + "Quorvelle.ex~", d241 + "Quorvelle.ex_"},
      {std::string(258, 'p') + "q", std::string(258, 'p') + "~", std::string(258, 'p') + "#"},
  };
  for (const auto& c : cases) {
    char fresh[kPathSize], old[kPathSize];
    ASSERT_TRUE(NewFilePath(c.path.c_str(), fresh)) << c.path;
    ASSERT_TRUE(OldFilePath(c.path.c_str(), old)) << c.path;
    EXPECT_EQ(fresh, c.fresh);
    EXPECT_EQ(old, c.old);
  }
  char result[kPathSize];
  EXPECT_FALSE(NewFilePath("", result));
}

TEST_F(FileSwap, TheShortNameTakesADoubleByteLastCharacterWhole) {
  HostAddLeadBytes(0x81, 0x9F);
  const std::string path = "C:\\" + std::string(253, 'd') + "\\\x82\x5c";  // a lead byte and a "\"
  char fresh[kPathSize];
  ASSERT_TRUE(NewFilePath(path.c_str(), fresh));
  EXPECT_EQ(fresh, path.substr(0, path.size() - 2) + "~");
}

TEST_F(FileSwap, ADirectoryUnderTheLongNameMovesToTheShortOne) {
  drive.AddDirectory("Games/Quorvelle/Fonts.qxf.qxold");
  char old[kPathSize];
  ASSERT_TRUE(OldFilePath(Game("Fonts.qxf").c_str(), old));
  EXPECT_EQ(old, Game("Fonts.qx#"));
}

// Wine's measured behaviour under a holder that shares everything, or a
// mapped view: the replace fails, a rename of the old file away succeeds.
TEST_F(FileSwap, ARefusedReplaceMovesTheOldFileAsideAndRemovesIt) {
  Lay();
  HostFailCall("MoveFileExA", 1);
  ASSERT_TRUE(SwapInFile(Game("Fonts.qxf.qxnew").c_str(), Game("Fonts.qxf").c_str()));
  EXPECT_EQ(Read("Fonts.qxf"), "new");
  EXPECT_EQ(Listing(), (std::set<std::string>{"Fonts.qxf", "Quorvelle.exe"}));
  EXPECT_EQ(HostCallsNamed("MoveFileExA"),
            (std::vector<std::string>{
                "MoveFileExA " + Game("Fonts.qxf.qxnew") + " " + Game("Fonts.qxf"),
                "MoveFileExA " + Game("Fonts.qxf") + " " + Game("Fonts.qxf.qxold") + " (rename)",
                "MoveFileExA " + Game("Fonts.qxf.qxnew") + " " + Game("Fonts.qxf") + " (rename)"}));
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
