/*
 * Runs the whole program through WinMain on the fake platform and judges it by what it leaves
 * behind: lines in the list, message boxes, files, the registry and the log of system calls. The
 * fixture prepares a run that passes; a test changes one condition, calls Run and reads the
 * records. The order under test is window, mutex, banner, showing the window, probe, version, free
 * space, the entries, the new version number, the closing box and the message loop. A failed check
 * ends the run at its box, without the loop. Tests that run the program more than once must reset
 * the platform and call SetUp in between.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/update_sequence.h"
#include "app_fixture.h"
#include "platform/named_mutex.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_drive_space.h"
#include "platform_fake/host_named_mutex.h"
#include "platform_fake/host_paths.h"
#include "platform_fake/host_window.h"
#include "ui/main_window.h"

namespace {

InstanceHandle const kInstance = reinterpret_cast<InstanceHandle>(0x400000);
constexpr int kShowNormal = 1;

// The texts are written out here instead of being taken from the program, so that a change of
// wording there shows up as a failure.
const char kNotFound[] =
    "Can't find the game Quorvelle on this system, You must have the game installed for this "
    "update to work correctly.";
const char kNoVersion[] = "Can't find the version number for Quorvelle!";
const char kAlreadyInstalled[] = "This update is already installed.";
const char kNoRoom[] = "You need at least 37mb of free harddrive space for this update to install!";
const char kRunning[] = "The Quorvelle update is already running.";
const char kUpdated[] = "Quorvelle is now updated!\nTo Exit click on the X in the upper right corner.";

class UpdateSequence : public InstalledGame {
 protected:
  // The base comes first, since it resets the program state and maps the drive. 38797312 bytes are
  // 37 MiB exactly; one byte less ends in the box for too little space.
  void SetUp() override {
    InstalledGame::SetUp();
    HostSetFreeBytes(38797312);  // just enough
    AddShippedPayload();
  }

  std::string GameFile(const std::string& name) const {
    std::ifstream in(drive.path() + "/Games/Quorvelle/" + name, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(missing)");
  }

  // Gives the stored bytes as they are, terminator included, so expected values are written as
  // std::string("1.1.0", 6). A value of another type than REG_SZ comes back as a text that names
  // the type and matches no version.
  static std::string InstalledVersionValue() {
    std::uint32_t type = 0;
    std::string data;
    if (!HostGetRegistryValue(kHkeyLocalMachine, kPublisherKey, "Version", &type, &data)) return "(missing)";
    return type == kRegSz ? data : "(type " + std::to_string(type) + ")";
  }

  // A passing run returns only after its message loop has ended, so the records then cover the
  // closing of the window too.
  int Run() { return WinMain(kInstance, nullptr, nullptr, kShowNormal); }

  static std::vector<std::string> Lines() {
    const HostWindow* list = HostFindWindow(OutputList);
    return list != nullptr ? list->lines : std::vector<std::string>{};
  }

  // The lines after the three of the banner.
  static std::vector<std::string> LinesAfterBanner() {
    std::vector<std::string> lines = Lines();
    EXPECT_GE(lines.size(), 3u);
    // EXPECT_GE records a failure but goes on, and ASSERT_GE cannot be used in a function that
    // returns a value. This return keeps begin() + 3 within the vector.
    if (lines.size() < 3) return {};
    return std::vector<std::string>(lines.begin() + 3, lines.end());
  }

  // Exactly one box was shown; its text and type.
  static void ExpectOneBox(const std::string& text, std::uint32_t type) {
    // ASSERT leaves this helper alone, not the calling test; it guards the access to the first
    // box.
    ASSERT_EQ(HostMessageBoxes().size(), 1u);
    const HostMessageBox& box = HostMessageBoxes()[0];
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "Quorvelle Update");
    EXPECT_EQ(box.type, type);
    EXPECT_EQ(box.owner, MainWindow);
  }
};

TEST_F(UpdateSequence, APassingRunUpdatesLogsInOrderAndKeepsTheWindowOpenUntilClosed) {
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ProgramInstance, kInstance);
  const std::vector<std::string> lines = Lines();
  // Three banner lines, then destination, version and free space, then one line for each of the
  // six files.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("Copyright \\(c\\) 20[0-9]{2} Tavistrand")))
      << lines[0];
  // The year starts at index 14 of the line and at index 7 of __DATE__, whose form is "Mmm dd
  // yyyy". The comparison holds if the program's year and the compilation of this test fall in the
  // same year.
  EXPECT_EQ(lines[0].substr(14, 4), std::string(&__DATE__[7], 4));
  EXPECT_TRUE(std::regex_match(
      lines[1], std::regex("Update utility: [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << lines[1];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"Searching for Quorvelle", "Destination is C:\\Games\\Quorvelle\\",
                                      "Current Version: 1.0.0", "Free Space: 37888k",
                                      "Decompressing Quorvelle.exe", "Decompressing Fonts.qxf",
                                      "Decompressing English.qxf", "Decompressing UK.qxf",
                                      "Decompressing German.qxf", "Decompressing Italian.qxf"}));
  ExpectOneBox(kUpdated, kMbOk);
  for (const PayloadFile& file : ShippedPayload()) EXPECT_EQ(GameFile(file.name), file.content) << file.name;
  EXPECT_EQ(InstalledVersionValue(), std::string("1.1.0", 6));  // with its terminator
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(drive.path() + "/Games/Quorvelle"))
    names.insert(entry.path().filename().string());
  // The whole set is compared, so a leftover .qxnew or .qxold file beside the six would fail here.
  EXPECT_EQ(names, (std::set<std::string>{"Quorvelle.exe", "Fonts.qxf", "English.qxf", "UK.qxf",
                                          "German.qxf", "Italian.qxf"}));

  // The loop ran until the window was closed; the window was not destroyed.
  const int box = CallIndex("MessageBoxA");
  const int close = CallIndex("GetMessageA #");
  const int quit = CallIndex("PostQuitMessage 0");
  // CallIndex gives -1 for a missing call, which would pass here, but ExpectOneBox above has
  // already required the box.
  EXPECT_LT(box, close);
  EXPECT_LT(close, quit);
  EXPECT_EQ(HostCalls().back(), "GetMessageA WM_QUIT");
  EXPECT_NE(HostFindWindow(MainWindow), nullptr);
}

TEST_F(UpdateSequence, LogsTheBannerWhileHiddenThenShowsPaintsAndFocuses) {
  Run();
  std::vector<std::string> order;
  for (const std::string& name : CallNames())
    if (name == "LB_ADDSTRING" || name == "ShowWindow" || name == "SetFocus" ||
        name == "RegOpenKeyExA" || name == "CreateWindowExA")
      if (order.empty() || order.back() != name) order.push_back(name);
  // Runs of the same call are reduced to one, so the list shows the phases. The two windows are
  // created and the banner is logged before the window is shown. Then the probe reads its values,
  // the destination is logged, the version is read, and version and free space are logged. The
  // version's key is checked, the six files are logged, and the last open belongs to writing the
  // new version.
  EXPECT_EQ(order, (std::vector<std::string>{"CreateWindowExA", "LB_ADDSTRING", "ShowWindow",
                                              "SetFocus", "RegOpenKeyExA", "LB_ADDSTRING",
                                              "RegOpenKeyExA", "LB_ADDSTRING", "RegOpenKeyExA",
                                              // the check of the version's key before the first write
                                              "LB_ADDSTRING", "RegOpenKeyExA"}));
  const std::vector<std::string> shows = HostCallsNamed("ShowWindow");
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].substr(shows[0].size() - 2), " 1");  // the show state WinMain was given
  // Show, paint, focus, with nothing of the core's in between (the MoveWindow
  // of the first WM_SIZE comes from inside ShowWindow).
  std::vector<std::string> afterShow;
  // If ShowWindow were missing, -1 would become a huge unsigned index, the loop would not start
  // and the comparison below would fail on an empty list.
  for (std::size_t i = CallIndex("ShowWindow"); i < HostCalls().size() && afterShow.size() < 3; ++i)
    if (CallNames()[i] != "MoveWindow") afterShow.push_back(CallNames()[i]);
  EXPECT_EQ(afterShow, (std::vector<std::string>{"ShowWindow", "UpdateWindow", "SetFocus"}));
  EXPECT_EQ(HostFocusWindow(), MainWindow);
}

struct FailureCase {
  const char* what;
  // Runs after the fixture's SetUp, so it has to spoil just one condition of a run that would
  // pass.
  std::function<void()> setUp;
  std::string box;
  std::uint32_t type;
  std::vector<std::string> lines;  // after the banner
  bool asksForFreeSpace;
};

// UpdateSequence already brings testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class UpdateSequenceFailures : public UpdateSequence,
                               public testing::WithParamInterface<FailureCase> {};

// Each failed test ends the run with one box and no line of its own, before
// anything that a later step would do.
TEST_P(UpdateSequenceFailures, EndWithTheirBoxAlone) {
  const FailureCase& c = GetParam();
  c.setUp();
  EXPECT_EQ(Run(), 0);
  ExpectOneBox(c.box, c.type);
  EXPECT_EQ(LinesAfterBanner(), c.lines);
  EXPECT_EQ(CallIndex("GetDiskFreeSpaceExA") >= 0, c.asksForFreeSpace);
  EXPECT_EQ(CallIndex("GetMessageA"), -1);
  // With the box as the last call, nothing is unpacked, written or waited for after the failure.
  EXPECT_EQ(HostCalls().back().substr(0, 11), "MessageBoxA");
  EXPECT_EQ(HostOpenRegistryKeys(), 0);
}

const std::vector<std::string> kFound = {"Destination is C:\\Games\\Quorvelle\\"};
const std::vector<std::string> kVersioned = {"Destination is C:\\Games\\Quorvelle\\",
                                             "Current Version: 1.0.0"};

// A free function, because the lambdas in the table stand outside the fixture and cannot reach its
// protected helpers.
void SetText(const char* key, const char* name, const std::string& text) {
  HostSetRegistryText(kHkeyLocalMachine, key, name, text);
}

// The rows follow the order of the checks, and the lines show how far a run came: none before the
// game is found, the destination after it, the version after that. Drive error 21 appears as 15
// because the box prints it in hexadecimal. In the last three rows the text before the zero would
// be a good value, but the data, 320, 314 and 106 bytes, exceed the limits of 260, 256 and 79.
INSTANTIATE_TEST_SUITE_P(
    Boxes, UpdateSequenceFailures,
    testing::Values(
        FailureCase{"no DirectPlay key", [] { HostClearRegistry(); }, kNotFound, kMbIconError, {}, false},
        FailureCase{"executable missing", [] { SetText(kDirectPlayKey, "File", "Missing.exe"); },
                    kNotFound, kMbIconError, {}, false},
        FailureCase{"no version",
                    [] {
                      HostClearRegistry();
                      SetText(kDirectPlayKey, "CurrentDirectory", "C:\\Games\\Quorvelle\\");
                      SetText(kDirectPlayKey, "File", "Quorvelle.exe");
                    },
                    kNoVersion, kMbIconError, kFound, false},
        FailureCase{"already installed", [] { SetText(kPublisherKey, "Version", "1.1.0"); },
                    kAlreadyInstalled, kMbOk,
                    {"Destination is C:\\Games\\Quorvelle\\", "Current Version: 1.1.0"}, false},
        FailureCase{"free space unknown",
                    [] {
                      HostFailCall("GetDiskFreeSpaceExA");
                      HostSetDriveError(21);
                    },
                    "Can't get the free disk space for this system! (Error:15)", kMbIconError,
                    kVersioned, true},
        FailureCase{"one byte short",
                    [] { HostSetFreeBytes(38797311); }, kNoRoom, kMbIconError,
                    kVersioned, true},
        // Data past the buffer fail the read, whatever comes first in them.
        FailureCase{"CurrentDirectory with a zero and more data past its 260 bytes",
                    [] {
                      HostSetRegistryValue(kHkeyLocalMachine, kDirectPlayKey, "CurrentDirectory", kRegSz,
                                           std::string("C:\\Games\\Quorvelle\\\0", 20) + std::string(300, 'x'));
                    },
                    kNotFound, kMbIconError, {}, false},
        FailureCase{"File with a zero and more data past its 256 bytes",
                    [] {
                      HostSetRegistryValue(kHkeyLocalMachine, kDirectPlayKey, "File", kRegSz,
                                           std::string("Quorvelle.exe\0", 14) + std::string(300, 'x'));
                    },
                    kNotFound, kMbIconError, {}, false},
        FailureCase{"Version with a zero and more data past its 79 bytes",
                    [] {
                      HostSetRegistryValue(kHkeyLocalMachine, kPublisherKey, "Version", kRegSz,
                                           std::string("1.0.0\0", 6) + std::string(100, 'x'));
                    },
                    kNoVersion, kMbIconError, kFound, false}));

// One copy runs at a time: a second stops before its banner and its probe,
// with its box alone, owned by its MainWindow, which it never shows.
TEST_F(UpdateSequence, ASecondCopyStopsWithItsOwnBoxBeforeTheProbe) {
  // Stands for a copy that is already running and has the mutex.
  HostHoldNamedMutex(kRunningMutex);
  EXPECT_EQ(Run(), 0);
  ExpectOneBox(kRunning, kMbIconError);
  EXPECT_NE(HostFindWindow(MainWindow), nullptr);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(CallIndex("ShowWindow"), -1);
  EXPECT_EQ(CallIndex("RegOpenKeyExA"), -1);
  EXPECT_EQ(CallIndex("FindFirstFileA"), -1);
  EXPECT_EQ(CallIndex("GetMessageA"), -1);
  EXPECT_EQ(HostCalls().back().substr(0, 11), "MessageBoxA");
  EXPECT_EQ(GameFile("Quorvelle.exe"), "MZ");
  EXPECT_EQ(InstalledVersionValue(), std::string("1.0.0", 6));
}

TEST_F(UpdateSequence, TheFirstCopyHoldsTheMutexFromBeforeItsBanner) {
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(HostCallsNamed("CreateMutexA"), std::vector<std::string>{"CreateMutexA Global\\QuorvelleUpdate"});
  EXPECT_LT(CallIndex("CreateWindowExA"), CallIndex("CreateMutexA"));
  EXPECT_LT(CallIndex("CreateMutexA"), CallIndex("LB_ADDSTRING"));
  ExpectOneBox(kUpdated, kMbOk);
  // Held until the process ends: a copy started meanwhile would stop.
  EXPECT_EQ(HoldNamedMutex(kRunningMutex), MutexHold::HeldElsewhere);
}

// A mutex that can be neither made nor opened guards nothing: the run goes on.
TEST_F(UpdateSequence, RunsOnWhenTheMutexCannotBeMade) {
  HostFailCall("CreateMutexA");
  EXPECT_EQ(Run(), 0);
  ExpectOneBox(kUpdated, kMbOk);
  EXPECT_EQ(InstalledVersionValue(), std::string("1.1.0", 6));
}

TEST_F(UpdateSequence, AsksForTheLastErrorRightAfterTheFailedQuery) {
  HostFailCall("GetDiskFreeSpaceExA");
  // Eight digits with the top bit set show that the code is printed in full, as an unsigned number
  // in lower-case hexadecimal.
  HostSetDriveError(0xABCDEF01);
  Run();
  const int query = CallIndex("GetDiskFreeSpaceExA");
  ASSERT_GE(query, 0);
  // The very next call, because another system call in between could replace the error code.
  EXPECT_EQ(HostCalls()[query + 1], "GetLastError");
  EXPECT_EQ(HostMessageBoxes().at(0).text,
            "Can't get the free disk space for this system! (Error:abcdef01)");
}

TEST_F(UpdateSequence, AnyOtherVersionGoesOnToTheFreeSpace) {
  for (const char* version : {"1.1.0 ", "1.1", "1.2.0", "1.1.0\t", "1.1.00"}) {
    // Each pass is a run of its own; without the reset the counts of calls and boxes below would
    // add up over the passes.
    HostResetPlatform();
    SetUp();
    SetVersion(version);
    Run();
    EXPECT_EQ(HostCallsNamed("GetDiskFreeSpaceExA").size(), 1u) << version;
    EXPECT_EQ(HostMessageBoxes().at(0).text, kUpdated) << version;
    // Only an installed version below the update's runs its entries.
    const bool runs = std::string(version) == "1.1";
    EXPECT_EQ(LinesAfterBanner().size(), runs ? 9u : 3u) << version;
    EXPECT_EQ(InstalledVersionValue(), runs ? std::string("1.1.0", 6) : std::string(version) + '\0') << version;
  }
}

struct SpaceCase {
  std::uint64_t bytes;
  std::string line;  // empty: the box for too little space
};

class FreeSpaceCases : public UpdateSequence, public testing::WithParamInterface<SpaceCase> {};

TEST_P(FreeSpaceCases, TakesSixtyFourBitsAndLogsKiB) {
  HostSetFreeBytes(GetParam().bytes);
  Run();
  if (GetParam().line.empty()) {
    ExpectOneBox(kNoRoom, kMbIconError);
  } else {
    // Index 5 follows three banner lines, the destination and the version.
    ASSERT_GE(Lines().size(), 6u);
    EXPECT_EQ(Lines()[5], GetParam().line);
    ExpectOneBox(kUpdated, kMbOk);
  }
}

// The line divides by 1024 and drops the rest: 38797312 and 1023 bytes more both give 37888k. The
// sizes from 4 GiB up catch a cut to 32 bits, which would leave 1 MiB of the first and 0 of the
// second and bring the box instead. The largest has a count of KiB that itself needs more than 32
// bits.
INSTANTIATE_TEST_SUITE_P(
    Space, FreeSpaceCases,
    testing::Values(SpaceCase{38797312, "Free Space: 37888k"},
                    SpaceCase{38797311, ""},
                    SpaceCase{38797312 + 1023, "Free Space: 37888k"},
                    SpaceCase{4296015872u, "Free Space: 4195328k"},      // 4 GiB + 1 MiB
                    SpaceCase{4294967296u, "Free Space: 4194304k"},      // 2^32 bytes
                    SpaceCase{2199023255040ull * 1024, "Free Space: 2199023255040k"},  // > 2 TiB
                    SpaceCase{0, ""}));

struct NoRoomCase {
  std::uint64_t required;
  const char* megabytes;
};

class NoRoomTexts : public testing::TestWithParam<NoRoomCase> {};

// The threshold in MiB, rounded up.
TEST_P(NoRoomTexts, NameTheThresholdInMegabytesRoundedUp) {
  char text[128];
  FormatNoRoomText(GetParam().required, text, sizeof text);
  EXPECT_EQ(std::string(text), std::string("You need at least ") + GetParam().megabytes +
                                   "mb of free harddrive space for this update to install!");
}

// One MiB is 1048576 bytes, so 38797312 gives 37, one byte less still rounds up to 37 and one byte
// more gives 38. The last row rules out adding 1048575 before the division: at UINT64_MAX that sum
// would wrap around and give a tiny number in place of 2 to the power of 44.
INSTANTIATE_TEST_SUITE_P(Space, NoRoomTexts,
                         testing::Values(NoRoomCase{38797312, "37"}, NoRoomCase{38797311, "37"},
                                         NoRoomCase{38797313, "38"}, NoRoomCase{301150772, "288"},
                                         NoRoomCase{16384, "1"}, NoRoomCase{1, "1"}, NoRoomCase{1048576, "1"},
                                         NoRoomCase{1048577, "2"}, NoRoomCase{std::uint64_t{1} << 40, "1048576"},
                                         NoRoomCase{UINT64_MAX, "17592186044416"}));

class FreeSpaceDirectories : public UpdateSequence, public testing::WithParamInterface<std::string> {};

// The directory itself, as the registry gives it: never the root of its
// drive letter, which may be another volume.
TEST_P(FreeSpaceDirectories, AsksAboutTheGameDirectoryItself) {
  HostSetCurrentDrive('C');
  // The empty directory means the root of the current drive, and the last parameter is a network
  // path. Both need an executable there, or the run would stop at the probe and not ask for free
  // space.
  drive.AddFile("Quorvelle.exe");
  drive.AddFile("server/share/Quorvelle.exe");
  SetDirectPlay("CurrentDirectory", GetParam());
  Run();
  // The expected path gets a backslash if it lacks one. The test for empty comes first, because
  // back() on an empty string is undefined.
  const std::string asked = GetParam().empty() || GetParam().back() != '\\' ? GetParam() + "\\" : GetParam();
  EXPECT_EQ(HostCallsNamed("GetDiskFreeSpaceExA"), std::vector<std::string>{"GetDiskFreeSpaceExA " + asked});
}

INSTANTIATE_TEST_SUITE_P(Space, FreeSpaceDirectories,
                         testing::Values("C:\\Games\\Quorvelle\\", "c:\\Games\\Quorvelle", "", "\\\\server\\share\\"));

TEST_F(UpdateSequence, MeasuresTheMappedDriveWhenNoFiguresAreSet) {
  // Drops the figure set in SetUp, so the space of the real drive behind the scratch directory
  // counts. With less than 37 MiB free there, the line would be missing and this test would fail.
  HostClearDriveSpace();
  Run();
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_TRUE(std::regex_match(lines[5], std::regex("Free Space: [0-9]+k"))) << lines[5];
}

TEST_F(UpdateSequence, IgnoresABoxThatCannotBeShown) {
  HostFailCall("MessageBoxA");
  EXPECT_EQ(Run(), 0);
  // The failed call is still logged with its text, which shows that it was tried once and not
  // repeated.
  const std::vector<std::string> boxes = HostCallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(kUpdated), std::string::npos);
  EXPECT_EQ(HostCalls().back(), "GetMessageA WM_QUIT");
}

struct WindowFault {
  const char* call;
  int occurrence;
  bool mainWindow;
  bool list;
};

class WindowFaults : public UpdateSequence, public testing::WithParamInterface<WindowFault> {};

// Without the window or the list the run shows the same boxes; only the
// lines are missing, and a box without MainWindow has no owner.
TEST_P(WindowFaults, ReachTheSameBoxes) {
  const WindowFault& fault = GetParam();
  for (const bool passing : {false, true}) {
    HostResetPlatform();
    SetUp();
    if (!passing) SetText(kPublisherKey, "Version", "1.1.0");
    // Set after SetUp, so that the reset and the preparation of the fixture lie behind it and the
    // fault meets the run itself.
    HostFailCall(fault.call, fault.occurrence);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(MainWindow != nullptr, fault.mainWindow) << fault.call;
    EXPECT_EQ(OutputList != nullptr, fault.list) << fault.call;
    ExpectOneBox(passing ? kUpdated : kAlreadyInstalled, kMbOk);
    EXPECT_EQ(HostCallsNamed("GetDiskFreeSpaceExA").size(), passing ? 1u : 0u);
    if (!fault.list) {
      EXPECT_TRUE(HostCallsNamed("LB_ADDSTRING").empty());
    }
    // With no window to close, the loop is not entered at all.
    EXPECT_EQ(CallIndex("GetMessageA") >= 0, passing && fault.mainWindow);
  }
}

// The number picks the call that fails: the first CreateWindowExA makes the main window, the
// second the list. Without a registered class or a main window there is no list either, while a
// failed list leaves the main window in place and the loop still runs. Failing LB_ADDSTRING or
// ShowWindow costs neither window.
INSTANTIATE_TEST_SUITE_P(Window, WindowFaults,
                         testing::Values(WindowFault{"RegisterClassExA", 0, false, false},
                                         WindowFault{"CreateWindowExA", 1, false, false},
                                         WindowFault{"CreateWindowExA", 2, true, false},
                                         WindowFault{"LB_ADDSTRING", 0, true, true},
                                         WindowFault{"ShowWindow", 0, true, true}));

}  // namespace
