// The fatal exit: message texts, the order of close, delete, box and exit,
// and the temporary file list at its limits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "../common/scratch_directory.h"
#include "base/fatal_error.h"
#include "exit_catch.h"
#include "platform/files.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_code_page.h"
#include "platform_fake/host_files.h"
#include "platform_fake/host_paths.h"
#include "platform_fake/host_process.h"
#include "platform_fake/host_window.h"
#include "program_state.h"

namespace {

// Each test runs with drive C: mapped to a scratch directory and with an exit that ExitCode can
// catch, so the fatal path returns to the test and the boxes, calls and files it left can be
// looked at.
class FatalExit : public testing::Test {
 protected:
  void SetUp() override {
    HostMapDrive('C', root_);
    HostExitThrows(true);
    // The tests count on an empty temporary file list here: the one on the limits expects its
    // first registration to get index 0.
    ResetProgramState();
  }
  void TearDown() override {
    FileCloseAll();
    HostExitThrows(false);
  }

  // Runs `body`, which must end in the fatal exit; returns its code.
  static int ExitCode(const std::function<void()>& body) {
    // A body that comes back without exiting is reported here, and the returned kNoExit then fails
    // the caller's comparison as well.
    const int code = ExitCodeOf(body);
    if (code == kNoExit) ADD_FAILURE() << "no fatal exit";
    return code;
  }

  static std::string BoxText() {
    // back() on an empty list is undefined, so a missing box becomes a text that matches no
    // expected message.
    if (HostMessageBoxes().empty()) return "(no box)";
    return HostMessageBoxes().back().text;
  }

  bool Exists(const std::string& name) const {
    struct stat info;
    return stat((root_ + "/" + name).c_str(), &info) == 0;
  }

  void Touch(const std::string& name) const {
    std::FILE* file = std::fopen((root_ + "/" + name).c_str(), "wb");
    // ASSERT in a void helper leaves just the helper; the calling test goes on after a failure
    // here.
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }

  // Index of the first recorded call that starts with `prefix`, or -1.
  static int CallIndex(const std::string& prefix) {
    // Matching by prefix lets "MessageBoxA" be found whatever its arguments are, while
    // "DeleteFileA " with a path narrows the search to one file.
    const auto& calls = HostCalls();
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
  }

  // Must stay declared before root_: members are initialised in declaration order, and root_ reads
  // the path from it.
  ScratchDirectory scratch_;
  const std::string root_ = scratch_.path();
};

// The call is held back in `raise` so that it runs inside ExitCode; `text` is the whole box text,
// its newline included.
struct MessageCase {
  int code;
  std::function<void()> raise;
  const char* text;
};

TEST_F(FatalExit, EveryCodeShowsItsMessageInABoxWithNoOwnerAndExitsWithIt) {
  // Just a number turned into a pointer, so that the address in the message for code 4 is known in
  // advance.
  void* const record = reinterpret_cast<void*>(std::uintptr_t{0x00AB12F0});
  const MessageCase cases[] = {
      {4, [&] { FatalError(4, kMsgPoolFull, record, "ben12PT.f"); },
       "No more space in string resource 0x00AB12F0! Falied on 'ben12PT.f'!\n"},
      {5, [] { FatalError(5, kMsgPoolAlloc, 4096); }, "Can't alloc string resource of 4096 bytes!\n"},
      {6, [] { FatalError(6, kMsgListAlloc); }, "Can't calloc FileProcessList header!\n"},
      {10, [] { FatalError(10, kMsgHeaderAlloc); }, "Can't malloc file header!\n"},
      {12, [] { FatalError(12, kMsgCreate, "C:\\G\\English.tmp"); }, "Can't create C:\\G\\English.tmp!\n"},
      {13, [] { FatalError(13, kMsgWrite, "C:\\G\\English.tmp"); }, "Write Error with C:\\G\\English.tmp!\n"},
      {14, [] { FatalError(14, kMsgOpen, "C:\\G\\English.qxf"); }, "Can't open C:\\G\\English.qxf!\n"},
      {15, [] { FatalError(15, kMsgRead, "C:\\G\\English.qxf"); }, "Read Error with C:\\G\\English.qxf!\n"},
      {16, [] { FatalError(16, kMsgInvalid, "C:\\G\\English.qxf"); }, "C:\\G\\English.qxf is not a valid QXF file!\n"},
  };
  for (const MessageCase& c : cases) {
    // The reset comes first so that the single box counted below belongs to this round. The
    // catchable exit is then set again, because the raise must not end the test process.
    HostResetPlatform();
    HostExitThrows(true);
    EXPECT_EQ(ExitCode(c.raise), c.code);
    ASSERT_EQ(HostMessageBoxes().size(), 1u) << c.code;
    const HostMessageBox& box = HostMessageBoxes()[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, "Quorvelle Update");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type, 0x10u);
    EXPECT_EQ(HostCallsNamed("exit").back(), "exit " + std::to_string(c.code));
  }
}

TEST_F(FatalExit, AddressPrintsAsEightUpperCaseDigitsOfItsLow32Bits) {
  char text[kFatalMessageSize];
  // The "0x" comes from the format, not from %p. 0xA is padded to 0000000A; all bits set less 0x10
  // ends in FFFFFFEF, and on a 64-bit host the upper half is dropped.
  FormatFatalMessage(text, "0x%p|%p", reinterpret_cast<void*>(std::uintptr_t{0xa}),
                     reinterpret_cast<void*>(~std::uintptr_t{0} - 0x10));
  EXPECT_STREQ(text, "0x0000000A|FFFFFFEF");
}

TEST_F(FatalExit, LongMessageIsCutAt383CharactersNeverInsideADoubleByteCharacter) {
  // The 16 bytes beyond the message size keep their '#' unless the formatter writes too far.
  char text[kFatalMessageSize + 16];
  std::memset(text, '#', sizeof text);
  const std::string plain(500, 'a');
  // "Can't open " has 11 bytes, so the full text would be 11 + 500 + 2 = 513 bytes, well over the
  // 383 that fit before the terminating zero.
  FormatFatalMessage(text, kMsgOpen, plain.c_str());
  EXPECT_EQ(std::strlen(text), 383u);
  EXPECT_EQ(text[kFatalMessageSize], '#');  // nothing beyond the 384 bytes

  HostAddLeadBytes(0x81, 0x9F);
  // "Can't open x" is 12 bytes; the pairs after it start at even bytes, so
  // the pair at 382 would need byte 383, which the buffer does not have.
  const std::string pairs = std::string(1, 'x') + std::string(400, '\x82');
  // 0x82 is a valid lead byte and is used as the second byte too, so the last byte alone does not
  // tell whether a pair is whole; that takes stepping through the text from its start.
  FormatFatalMessage(text, kMsgOpen, pairs.c_str());
  EXPECT_EQ(std::strlen(text), 382u);
  EXPECT_EQ(static_cast<unsigned char>(text[381]), 0x82);
}

TEST_F(FatalExit, ClosesFilesThenDeletesRegisteredFilesThenShowsTheBoxThenExits) {
  const std::string temp = "C:\\English.tmp";
  // Registered before it is created, so there is no moment at which the file exists and the exit
  // does not know of it.
  RegisterTempFile(temp.c_str());
  PlatformFile* file = FileOpen(temp.c_str(), FileMode::CreateExclusive);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(FileWrite(file, "x", 1), 1u);  // still buffered and open
  EXPECT_EQ(ExitCode([&] { FatalError(13, kMsgWrite, temp.c_str()); }), 13);

  EXPECT_FALSE(Exists("English.tmp"));
  EXPECT_EQ(HostOpenFileCount(), 0u);
  const int closed = CallIndex("_fcloseall");
  const int removed = CallIndex("DeleteFileA " + temp);
  const int box = CallIndex("MessageBoxA");
  const int exit = CallIndex("exit 13");
  // CallIndex gives -1 for a call that was not made. With this lower bound the chain below also
  // proves that the delete, the box and the exit took place.
  ASSERT_GE(closed, 0);
  EXPECT_LT(closed, removed);
  EXPECT_LT(removed, box);
  EXPECT_LT(box, exit);
  EXPECT_EQ(BoxText(), "Write Error with C:\\English.tmp!\n");
}

TEST_F(FatalExit, PassesOverFilesThatAreGoneFinishedOrRegisteredTwice) {
  // 0: registered, never created. 1 and 3: the same path twice.
  // 2: finished, its name since taken by a file that must survive.
  RegisterTempFile("C:\\never.tmp");
  RegisterTempFile("C:\\twice.tmp");
  // RegisterTempFile returns the index of the entry, which is what MarkTempFileFinished takes.
  MarkTempFileFinished(RegisterTempFile("C:\\done.tmp"));
  RegisterTempFile("C:\\twice.tmp");
  RegisterTempFile("C:\\last.tmp");
  Touch("twice.tmp");
  Touch("done.tmp");
  Touch("last.tmp");

  EXPECT_EQ(ExitCode([] { FatalError(12, kMsgCreate, "C:\\never.tmp"); }), 12);
  EXPECT_FALSE(Exists("twice.tmp"));
  EXPECT_FALSE(Exists("last.tmp"));
  EXPECT_TRUE(Exists("done.tmp"));
  // Five registrations less the finished one. The deletes of never.tmp and of the second twice.tmp
  // find no file, and the exit still goes on to last.tmp.
  EXPECT_EQ(HostCallsNamed("DeleteFileA").size(), 4u);  // never, twice, twice, last
  EXPECT_EQ(BoxText(), "Can't create C:\\never.tmp!\n");
}

TEST_F(FatalExit, EmptyListDeletesNothing) {
  EXPECT_EQ(ExitCode([] { FatalError(10, kMsgHeaderAlloc); }), 10);
  EXPECT_TRUE(HostCallsNamed("DeleteFileA").empty());
}

TEST_F(FatalExit, RegistrationBeyondTheListOrItsPlacesEndsWithCode12NamingThePath) {
  // 259 characters and the terminating zero make 260 bytes, the longest path an entry takes.
  const std::string longest(259, 'p');
  EXPECT_EQ(RegisterTempFile(longest.c_str()), 0);
  EXPECT_STREQ(TempFileList.entries[0], longest.c_str());

  const std::string tooLong(260, 'q');
  EXPECT_EQ(ExitCode([&] { RegisterTempFile(tooLong.c_str()); }), 12);
  EXPECT_EQ(BoxText(), "Can't create " + tooLong + "!\n");
  // The refused path has not taken a place: the count still covers just the first entry.
  EXPECT_EQ(TempFileList.count, 1);

  // Place 0 is taken by the long path, so starting at 1 fills the list exactly.
  for (int i = 1; i < kTempFileCount; ++i) RegisterTempFile(("C:\\t" + std::to_string(i)).c_str());
  const TempFileRecord before = TempFileList;
  EXPECT_EQ(ExitCode([] { RegisterTempFile("C:\\eleventh.tmp"); }), 12);
  EXPECT_EQ(BoxText(), "Can't create C:\\eleventh.tmp!\n");
  EXPECT_EQ(std::memcmp(&before, &TempFileList, sizeof before), 0);
}

TEST(FatalExitOnConsole, PrintsOneLineOnStandardErrorAndExitsWithTheCode) {
  // The statement runs in a child process, so the real exit is switched back on for it. The
  // pattern is anchored at both ends: the prefixed line must be the whole of standard error.
  EXPECT_EXIT(
      {
        HostExitThrows(false);
        ReportFatalErrorsOnConsole("qxf");
        FatalError(15, kMsgRead, "fonts.qxf");
      },
      testing::ExitedWithCode(15), "^qxf: Read Error with fonts\\.qxf!\n$");
}

}  // namespace
