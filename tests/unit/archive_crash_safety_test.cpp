// Crash safety of the rebuild: a failure injected at each platform call in
// turn, and separately the process killed at each one, never leave anything
// under the archive's name but the old archive or the complete new one, and a
// fatal exit leaves no temporary file behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "archive_rebuild_fixture.h"

namespace {

using archive_test::GameDirectoryTest;
using archive_test::MakeArchive;

class CrashSafety : public GameDirectoryTest {
 protected:
  void SetUp() override {
    GameDirectoryTest::SetUp();
    old_ = MakeArchive({{"a.f", std::string(20000, 'a'), 1},
                        {"b.f", std::string(9000, 'b'), 2},
                        {"c.f", std::string(100, 'c'), 3}});
    Lay();
    QueueAndRun();
    ASSERT_EQ(code_, kNoExit) << BoxText();
    calls_ = HostCalls();
    new_ = ReadFile("English.qxf");
    ASSERT_NE(new_, old_);
  }

  // The directory as it is before every run: the old archive and two patch
  // files, one replacing b.f and one joining.
  void Lay() {
    for (const std::string& name : Listing()) std::filesystem::remove(HostFile(name));
    WriteFile("English.qxf", old_);
    WriteFile("B.f", std::string(17000, 'B'));
    WriteFile("d.f", std::string(5, 'd'));
  }

  void QueueAndRun() {
    QueuePatchFile("B.f");
    QueuePatchFile("d.f");
    HostClearCalls();
    code_ = ExitCodeOf([] { RunRebuild("English.qxf"); });
  }

  static std::string CallName(const std::string& line) { return line.substr(0, line.find(' ')); }

  std::string old_, new_;
  std::vector<std::string> calls_;
  int code_ = kNoExit;
};

TEST_F(CrashSafety, FailureAtEachCallLeavesTheOldOrTheNewArchiveAndNoTemporaryFile) {
  const std::set<std::string> listing = {"English.qxf", "B.f", "d.f"};
  std::map<std::string, int> fatalByName;
  for (std::size_t i = 1; i <= calls_.size(); ++i) {
    StartCase();
    Lay();
    HostFailCall("*", static_cast<int>(i));
    QueueAndRun();
    const std::string archive = ReadFile("English.qxf");
    const std::string name = CallName(calls_[i - 1]);
    if (code_ != kNoExit) {
      fatalByName[name] += 1;
      EXPECT_EQ(archive, old_) << "failed " << calls_[i - 1];
    } else if (archive != new_ && archive != old_) {
      // A search that reports nothing leaves a patch file out: the archive
      // is then another complete one, without that patch.
      EXPECT_TRUE(name == "FindFirstFileA" || name == "FindNextFileA") << "failed " << calls_[i - 1];
      const archive_test::ParsedArchive parsed = archive_test::ParseWritten(archive);
      EXPECT_EQ(archive_test::FindEntry(parsed, "a.f")->data, std::string(20000, 'a'));
      EXPECT_EQ(archive_test::FindEntry(parsed, "c.f")->data, std::string(100, 'c'));
    }
    EXPECT_EQ(Listing(), listing) << "failed " << calls_[i - 1];
  }
  // A refused replace alone is no stop: the old archive steps aside (SwapInFile).
  for (const char* step : {"fopen", "fseek", "fread", "fwrite", "fflush", "fsync", "fclose"})
    EXPECT_GT(fatalByName[step], 0) << step << " never ended the rebuild";
}

TEST_F(CrashSafety, KillAtEachCallLeavesTheOldOrTheNewArchive) {
  int killed = 0;
  int replaceAt = 1;
  while (replaceAt <= static_cast<int>(calls_.size()) && CallName(calls_[replaceAt - 1]) != "MoveFileExA") ++replaceAt;
  for (int i = 1;; ++i) {
    StartCase();
    Lay();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HostKillAtCall("*", i);
      QueueAndRun();
      _exit(code_ == kNoExit ? 0 : code_);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string archive = ReadFile("English.qxf");
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(archive, new_);
      EXPECT_EQ(i, static_cast<int>(calls_.size()) + 1);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    killed += 1;
    const std::string step = calls_[i - 1];
    EXPECT_TRUE(archive == old_ || archive == new_) << "killed at " << step;
    if (i <= replaceAt && archive != old_)
      ADD_FAILURE() << "archive replaced before the replace, killed at " << step;
  }
  EXPECT_EQ(killed, static_cast<int>(calls_.size()));
}

}  // namespace
