/*
 * Checks how the game's location and version are taken from the registry, from the bounded read of
 * one value up to the search for the executable. Tables of cases cover the variants: a row stores
 * its bytes, sets lead bytes if it needs them, makes the call and compares the outcome. The other
 * tests of the search and the version start from the installed game of the shared fixture and
 * change what they need. The calls fill the program-wide GameDirectory, GameFileName and
 * InstalledVersion, and the fake platform's log shows which system calls were made and in what
 * order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/installation_probe.h"
#include "app_fixture.h"
#include "base/program_wide_state.h"
#include "base/version_key.h"
#include "platform_fake/call_log.h"
#include "platform_fake/host_code_page.h"
#include "platform_fake/host_paths.h"
#include "platform_fake/host_registry.h"

namespace {

// The registry's type numbers for REG_BINARY and REG_EXPAND_SZ; plain text, REG_SZ, is the 1 in
// the table. The type plays no part in the read: binary data are taken as text, and %X% comes back
// unexpanded.
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegExpandSz = 2;

// ReadRegistryValue on its own: what it gives for stored bytes of each kind.
struct ReadCase {
  const char* what;
  bool stored;
  std::uint32_t type;
  std::string data;
  // The bytes the read may use, terminator included. Keep it below the 300 bytes of the test's
  // buffer, because the byte at this index is inspected afterwards.
  std::uint32_t size;
  // The Windows error code returned: 0 for success, 2 for a missing value, 234 for data that do
  // not fit with a terminator.
  long result;
  std::string text;  // the buffer's text on success
};

class ReadRegistryValueCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadRegistryValueCases, TakesTheTextUpToItsFirstZeroByte) {
  const ReadCase& c = GetParam();
  if (c.stored) {
    HostSetRegistryValue(kHkeyLocalMachine, kPublisherKey, "Version", c.type, c.data);
  } else {
    HostAddRegistryKey(kHkeyLocalMachine, kPublisherKey);
  }
  char buffer[300];
  // The fill makes two mistakes visible: a text left without its zero runs on into X characters,
  // and a write beyond the allowed size changes a byte that should still be X.
  std::memset(buffer, 'X', sizeof buffer);
  const long result = ReadRegistryValue(kHkeyLocalMachine, kPublisherKey, "Version", buffer, c.size);
  EXPECT_EQ(result, c.result) << c.what;
  if (c.result == 0) {
    EXPECT_EQ(std::string(buffer), c.text) << c.what;
  }
  EXPECT_EQ(buffer[c.size], 'X') << c.what << ": written past the bytes allowed";
  EXPECT_EQ(HostOpenRegistryKeys(), 0) << c.what;
  EXPECT_EQ(HostCallsNamed("RegCloseKey").size(), 1u) << c.what;
}

// Around the limit of 79 bytes, 78 characters and a zero pass, while 79 characters and a zero make
// 80 bytes and give 234. 79 characters without a zero fit but leave no place for a terminator, so
// they give 234 too; the five bytes of 1.0.0 without one pass, because the read ends the text
// itself. Strings with a zero inside need their explicit length, since construction from a bare
// literal stops at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Registry, ReadRegistryValueCases,
    testing::Values(
        ReadCase{"text", true, 1, std::string("1.0.0\0", 6), 79, 0, "1.0.0"},
        ReadCase{"missing value", false, 1, "", 79, 2, ""},
        ReadCase{"no terminator", true, 1, "1.0.0", 79, 0, "1.0.0"},
        ReadCase{"junk after the zero byte", true, 1, std::string("C:\\Games\0junk", 13), 79, 0, "C:\\Games"},
        ReadCase{"another type", true, kRegBinary, std::string("1.2\0", 4), 79, 0, "1.2"},
        ReadCase{"expandable text", true, kRegExpandSz, std::string("%X%\0", 4), 79, 0, "%X%"},
        ReadCase{"79 bytes with terminator", true, 1, std::string(78, 'v') + '\0', 79, 0, std::string(78, 'v')},
        ReadCase{"80 bytes", true, 1, std::string(79, 'v') + '\0', 79, 234, ""},
        ReadCase{"every byte allowed, no zero", true, 1, std::string(79, 'v'), 79, 234, ""},
        ReadCase{"a zero in the last byte allowed", true, 1, std::string(78, 'v') + std::string(1, '\0'), 79, 0, std::string(78, 'v')},
        ReadCase{"empty data", true, 1, "", 79, 0, ""},
        // Data longer than the buffer fail the read, whatever comes first in
        // them; within it, they are taken up to their first zero.
        ReadCase{"a zero, then data past the buffer", true, 1, std::string("1.0.0\0", 6) + std::string(100, 'x'),
                 79, 234, ""},
        ReadCase{"a zero, then data that fill the buffer", true, 1,
                 std::string("1.0.0\0", 6) + std::string(73, 'x'), 79, 0, "1.0.0"},
        ReadCase{"another type, a zero, then data past the buffer", true, kRegBinary,
                 std::string("1.2\0", 4) + std::string(76, 'x'), 79, 234, ""},
        ReadCase{"CurrentDirectory: a zero, then data past 260 bytes", true, 1,
                 std::string("C:\\Games\\Quorvelle\\\0", 20) + std::string(241, 'j'), 260, 234, ""},
        ReadCase{"CurrentDirectory: a zero, then data that fill 260 bytes", true, 1,
                 std::string("C:\\Games\\Quorvelle\\\0", 20) + std::string(240, 'j'), 260, 0,
                 "C:\\Games\\Quorvelle\\"},
        ReadCase{"File: a zero, then data past 256 bytes", true, 1,
                 std::string("Quorvelle.exe\0", 14) + std::string(243, 'j'), 256, 234, ""}));

TEST(ReadRegistryValue, ClosesTheKeyWhateverTheReadGave) {
  // Three different failures follow: 100 characters are too long for 79 bytes, the second
  // RegQueryValueExA is made to fail, and the value Missing does not exist. The close must still
  // come last.
  HostSetRegistryText(kHkeyLocalMachine, kPublisherKey, "Version", std::string(100, 'v'));
  HostFailCall("RegQueryValueExA", 2);
  char buffer[80];
  for (const char* value : {"Version", "Version", "Missing"}) {
    EXPECT_NE(ReadRegistryValue(kHkeyLocalMachine, kPublisherKey, value, buffer, 79), 0);
    EXPECT_EQ(HostOpenRegistryKeys(), 0);
    EXPECT_EQ(HostCalls().back(), "RegCloseKey");
  }
}

TEST(ReadRegistryValue, OpensForReadingAndStopsWhenTheOpenFails) {
  char buffer[80];
  EXPECT_EQ(ReadRegistryValue(kHkeyLocalMachine, kPublisherKey, "Version", buffer, 79), 2);
  HostAddRegistryKey(kHkeyLocalMachine, kPublisherKey);
  HostFailCall("RegOpenKeyExA");
  EXPECT_EQ(ReadRegistryValue(kHkeyLocalMachine, kPublisherKey, "Version", buffer, 79),
            kHostErrorAccessDenied);
  // Two opens and nothing else: after a failed open there is no handle to query or close, and the
  // open's own error is returned. 0x20019 is KEY_READ, so no write access is asked for.
  EXPECT_EQ(HostCalls(), (std::vector<std::string>{
                             "RegOpenKeyExA HKLM SOFTWARE\\Tavistrand\\Quorvelle 0x20019",
                             "RegOpenKeyExA HKLM SOFTWARE\\Tavistrand\\Quorvelle 0x20019"}));
}

struct NameCase {
  const char* what;
  std::string name;
  bool doubleByte;  // under code page 932's lead bytes
  bool plain;
};

class PlainFileNameCases : public testing::TestWithParam<NameCase> {
 protected:
  void SetUp() override { ResetProgramState(); }
};

TEST_P(PlainFileNameCases, TakeADoubleByteCharacterAsOne) {
  const NameCase& c = GetParam();
  if (c.doubleByte) {
    // The lead byte ranges of code page 932. Without them the fake platform takes each byte as a
    // character.
    HostAddLeadBytes(0x81, 0x9F);
    HostAddLeadBytes(0xE0, 0xFC);
  }
  EXPECT_EQ(IsPlainFileName(c.name.c_str()), c.plain) << c.what;
}

// 0x5C is the backslash and 0x7C the bar, but both can also be the second byte of a double-byte
// character. In 0x95 0x5C the first byte lies within 0x81 to 0x9F, so the pair is one character
// and the name is plain; with no lead bytes set, the same name holds a backslash and is refused.
// The rows try the ends of both ranges and, with 0x80 and 0xA0, bytes just outside. In a new row,
// mind that a hex escape swallows hex digits that follow it.
INSTANTIATE_TEST_SUITE_P(
    Probe, PlainFileNameCases,
    testing::Values(
        NameCase{"a plain name", "Quorvelle.exe", true, true},
        NameCase{"second byte 0x5C after 0x95", "\x95\x5C.exe", true, true},
        NameCase{"second byte 0x5C after 0x81", "Q\x81\x5C.exe", true, true},
        NameCase{"second byte 0x5C after 0x9F", "\x9F\x5C", true, true},
        NameCase{"second byte 0x5C after 0xE0", "\xE0\x5C.exe", true, true},
        NameCase{"second byte 0x5C after 0xFC", "\xFC\x5C.exe", true, true},
        NameCase{"second byte 0x7C after 0x83", "\x83\x7C.exe", true, true},
        NameCase{"second byte 0x7C after 0xEA", "\xEA\x7C", true, true},
        NameCase{"0x5C after 0x80, no lead byte", "\x80\x5C.exe", true, false},
        NameCase{"0x7C after 0xA0, no lead byte", "\xA0\x7C.exe", true, false},
        NameCase{"0x5C after 0x95 in a single-byte code page", "\x95\x5C.exe", false, false},
        NameCase{"0x7C after 0x83 in a single-byte code page", "\x83\x7C.exe", false, false},
        NameCase{"a backslash after a whole double-byte character", "\x95\x5C\\a.exe", true, false},
        NameCase{"a wildcard beside a double-byte character", "\x95\x5C*.exe", true, false},
        NameCase{"a lead byte alone at the end", "Quorvelle\x95", true, true},
        // Below 0x40 no byte is the second of a character: judged on its own.
        NameCase{"a lead byte before *", "Quorvelle\x95*", true, false},
        NameCase{"a lead byte before ?", "\x95?.exe", true, false},
        NameCase{"a lead byte before a slash", "\xE0/Quorvelle.exe", true, false},
        NameCase{"a lead byte before a final dot", "Quorvelle\x95.", true, false},
        NameCase{"*", "*", true, false},
        NameCase{"?", "Quorvelle.ex?", true, false},
        NameCase{".", ".", true, false},
        NameCase{"..", "..", true, false},
        NameCase{"a slash", "bin/Quorvelle.exe", true, false},
        NameCase{"empty", "", true, false}));

using FindInstallationTest = InstalledGame;

TEST_F(FindInstallationTest, FindsTheExecutableInTheRegisteredDirectory) {
  EXPECT_EQ(FindInstallation(GameDirectory, GameFileName), 1);
  EXPECT_STREQ(GameDirectory, "C:\\Games\\Quorvelle\\");
  EXPECT_STREQ(GameFileName, "Quorvelle.exe");
  // CurrentDirectory is read before File, with the limits that later tests probe: 260 bytes for
  // the directory, 256 for the name.
  EXPECT_EQ(HostCallsNamed("RegQueryValueExA"),
            (std::vector<std::string>{"RegQueryValueExA CurrentDirectory 260", "RegQueryValueExA File 256"}));
  EXPECT_EQ(HostCallsNamed("FindFirstFileA"),
            std::vector<std::string>{"FindFirstFileA C:\\Games\\Quorvelle\\Quorvelle.exe"});
  EXPECT_EQ(HostOpenRegistryKeys(), 0);
}

struct InstallationCase {
  const char* what;
  std::string directoryValue;  // stored with its terminator
  std::string fileValue;
  std::vector<std::string> entries;  // files, "/"-ended for directories, on drive C
  int found;
  // Compared for refused cases too: the directory is filled in, backslash included where it fits,
  // even if the name or the search then fails.
  std::string directory;  // GameDirectory afterwards
  bool doubleByte = false;  // under code page 932's lead bytes
};

// Not built on InstalledGame, whose drive already holds an executable that would satisfy the
// search in cases meant to fail.
class InstallationCases : public testing::TestWithParam<InstallationCase> {
 protected:
  void SetUp() override { ResetProgramState(); }
  ScratchDirectory drive;
};

TEST_P(InstallationCases, FindsOrRefusesTheGame) {
  const InstallationCase& c = GetParam();
  HostMapDrive('C', drive.path());
  // An empty CurrentDirectory becomes a lone backslash, the root of the current drive, so that
  // drive must be the mapped one.
  HostSetCurrentDrive('C');
  if (c.doubleByte) {
    HostAddLeadBytes(0x81, 0x9F);
    HostAddLeadBytes(0xE0, 0xFC);
  }
  for (const std::string& entry : c.entries) {
    if (entry.back() == '/') drive.AddDirectory(entry);
    else drive.AddFile(entry);
  }
  HostSetRegistryText(kHkeyLocalMachine, kDirectPlayKey, "CurrentDirectory", c.directoryValue);
  HostSetRegistryText(kHkeyLocalMachine, kDirectPlayKey, "File", c.fileValue);
  EXPECT_EQ(FindInstallation(GameDirectory, GameFileName), c.found) << c.what;
  EXPECT_EQ(std::string(GameDirectory), c.directory) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Probe, InstallationCases,
    testing::Values(
        InstallationCase{"backslash appended", "C:\\Games\\Quorvelle", "Quorvelle.exe",
                         {"Games/Quorvelle/Quorvelle.exe"}, 1, "C:\\Games\\Quorvelle\\"},
        InstallationCase{"a slash is no backslash", "C:\\Games\\Quorvelle/", "Quorvelle.exe",
                         {"Games/Quorvelle/Quorvelle.exe"}, 1, "C:\\Games\\Quorvelle/\\"},
        InstallationCase{"directory of File dropped", "C:\\Games\\Quorvelle\\", "bin\\Quorvelle.exe",
                         {"Games/Quorvelle/bin/Quorvelle.exe"}, 0, "C:\\Games\\Quorvelle\\"},
        InstallationCase{"File with a directory, found in the game directory", "C:\\Games\\Quorvelle\\",
                         "bin\\Quorvelle.exe", {"Games/Quorvelle/Quorvelle.exe"}, 1, "C:\\Games\\Quorvelle\\"},
        InstallationCase{"executable missing", "C:\\Games\\Quorvelle\\", "Quorvelle.exe",
                         {"Games/Quorvelle/Other.exe"}, 0, "C:\\Games\\Quorvelle\\"},
        InstallationCase{"a directory named like the executable", "C:\\Games\\Quorvelle\\", "Quorvelle.exe",
                         {"Games/Quorvelle/Quorvelle.exe/"}, 1, "C:\\Games\\Quorvelle\\"},
        InstallationCase{"empty CurrentDirectory: the root of the current drive", "", "Quorvelle.exe",
                         {"Quorvelle.exe"}, 1, "\\"},
        InstallationCase{"258 characters get the backslash", "C:\\" + std::string(255, 'g'), "Q.exe",
                         {}, 0, "C:\\" + std::string(255, 'g') + "\\"},
        InstallationCase{"259 characters leave no room for it", "C:\\" + std::string(256, 'g'), "Q.exe",
                         {}, 0, "C:\\" + std::string(256, 'g')},
        // The search takes wildcards and "." for the directory: only a plain
        // file name names the executable.
        InstallationCase{"File *", "C:\\Games\\", "*", {"Games/Quorvelle/Quorvelle.exe"}, 0, "C:\\Games\\"},
        InstallationCase{"File ?", "C:\\Games\\", "?", {"Games/Q"}, 0, "C:\\Games\\"},
        InstallationCase{"File *.exe", "C:\\Games\\Quorvelle\\", "*.exe", {"Games/Quorvelle/Quorvelle.exe"}, 0,
                         "C:\\Games\\Quorvelle\\"},
        InstallationCase{"File Quorvelle.ex?", "C:\\Games\\Quorvelle\\", "Quorvelle.ex?",
                         {"Games/Quorvelle/Quorvelle.exe"}, 0, "C:\\Games\\Quorvelle\\"},
        InstallationCase{"File .", "C:\\Games\\Quorvelle\\", ".", {"Games/Quorvelle/Quorvelle.exe"}, 0,
                         "C:\\Games\\Quorvelle\\"},
        InstallationCase{"File ..", "C:\\Games\\Quorvelle\\", "..", {"Games/Quorvelle/Quorvelle.exe"}, 0,
                         "C:\\Games\\Quorvelle\\"},
        InstallationCase{"File a directory alone", "C:\\Games\\Quorvelle\\", "bin\\", {"Games/Quorvelle/Quorvelle.exe"},
                         0, "C:\\Games\\Quorvelle\\"},
        // Killed while the executable stepped aside for a program that maps it.
        InstallationCase{"only the executable's old file", "C:\\Games\\Quorvelle\\", "Quorvelle.exe",
                         {"Games/Quorvelle/Quorvelle.exe.qxold", "Games/Quorvelle/Quorvelle.exe.qxnew"}, 1,
                         "C:\\Games\\Quorvelle\\"},
        InstallationCase{"only a directory under the old file's name", "C:\\Games\\Quorvelle\\", "Quorvelle.exe",
                         {"Games/Quorvelle/Quorvelle.exe.qxold/"}, 0, "C:\\Games\\Quorvelle\\"},
        // Under code page 932 a second byte 0x7C is part of a character, not "|".
        InstallationCase{"File with a second byte 0x7C under code page 932", "C:\\Games\\Quorvelle\\",
                         "\x83\x7C.exe", {"Games/Quorvelle/\x83\x7C.exe"}, 1, "C:\\Games\\Quorvelle\\", true},
        InstallationCase{"the same name in a single-byte code page", "C:\\Games\\Quorvelle\\", "\x83\x7C.exe",
                         {"Games/Quorvelle/\x83\x7C.exe"}, 0, "C:\\Games\\Quorvelle\\"}));

// A second byte 0x5C: under code page 932 the probe looks for the file under
// its whole name; in a single-byte code page the byte is a backslash, and
// only what follows it is the file name. (The test platform's drives take
// every 0x5C for a separator, so the file itself cannot be made here.)
TEST_F(FindInstallationTest, LooksForANameWhoseSecondByteIs0x5CUnderCodePage932) {
  SetDirectPlay("File", "\x95\x5C.exe");
  // The result is not checked, because no such file exists; what matters is the path given to the
  // search. With no lead bytes set, 0x5C is a separator and .exe remains.
  FindInstallation(GameDirectory, GameFileName);
  // From here 0x95 is a lead byte that takes 0x5C with it, so the name stays whole.
  HostAddLeadBytes(0x81, 0x9F);
  HostAddLeadBytes(0xE0, 0xFC);
  FindInstallation(GameDirectory, GameFileName);
  EXPECT_EQ(HostCallsNamed("FindFirstFileA"),
            (std::vector<std::string>{"FindFirstFileA C:\\Games\\Quorvelle\\.exe",
                                      "FindFirstFileA C:\\Games\\Quorvelle\\\x95\x5C.exe"}));
}

TEST_F(FindInstallationTest, FailsOnAMissingKeyOrValue) {
  HostClearRegistry();
  EXPECT_EQ(FindInstallation(GameDirectory, GameFileName), 0);
  SetDirectPlay("CurrentDirectory", "C:\\Games\\Quorvelle\\");
  EXPECT_EQ(FindInstallation(GameDirectory, GameFileName), 0);
  // Neither attempt may reach the search, which would have no file name to look for.
  EXPECT_EQ(HostCallsNamed("FindFirstFileA").size(), 0u);
  EXPECT_EQ(HostOpenRegistryKeys(), 0);
}

TEST_F(FindInstallationTest, FailsOnValuesLongerThanTheirBuffers) {
  SetDirectPlay("File", std::string(256, 'f'));  // 257 bytes with the terminator
  EXPECT_EQ(FindInstallation(GameDirectory, GameFileName), 0);
  SetDirectPlay("File", "Quorvelle.exe");
  // 260 bytes without a zero fill the buffer and leave no place for a terminator. The good File
  // value above makes this the one cause of failure.
  HostSetRegistryValue(kHkeyLocalMachine, kDirectPlayKey, "CurrentDirectory", 1, std::string(260, 'd'));
  EXPECT_EQ(FindInstallation(GameDirectory, GameFileName), 0);
}

TEST_F(FindInstallationTest, WritesNothingPastA259CharacterDirectory) {
  char directory[kPathSize + 1];
  directory[kPathSize] = 'X';
  char fileName[kGameFileNameSize];
  // 3 and 256 characters make 259 and the zero takes the last byte, so an appended backslash would
  // push the zero onto the X.
  SetDirectPlay("CurrentDirectory", "C:\\" + std::string(256, 'g'));
  EXPECT_EQ(FindInstallation(directory, fileName), 0);
  EXPECT_EQ(std::strlen(directory), 259u);
  EXPECT_EQ(directory[kPathSize], 'X');
}

TEST_F(FindInstallationTest, TakesADoubleByteCharacterAsOneForTheTrailingBackslash) {
  // The last byte is 0x5C. While 0x95 is a lead byte it is half of a character, so the path still
  // needs its backslash; with the lead bytes cleared it is the trailing backslash itself.
  const std::string pair = "\x95\x5C";
  SetDirectPlay("CurrentDirectory", "C:\\Games\\" + pair);
  HostAddLeadBytes(0x81, 0x9F);
  FindInstallation(GameDirectory, GameFileName);
  EXPECT_EQ(std::string(GameDirectory), "C:\\Games\\" + pair + "\\");

  HostClearLeadBytes();
  FindInstallation(GameDirectory, GameFileName);
  EXPECT_EQ(std::string(GameDirectory), "C:\\Games\\" + pair);
}

using ReadInstalledVersionTest = InstalledGame;

TEST_F(ReadInstalledVersionTest, CopiesVersionsThatFit) {
  EXPECT_EQ(ReadInstalledVersion(InstalledVersion), 1);
  EXPECT_STREQ(InstalledVersion, "1.0.0");
  SetVersion(std::string(15, '9'));
  EXPECT_EQ(ReadInstalledVersion(InstalledVersion), 1);
  EXPECT_EQ(std::string(InstalledVersion), std::string(15, '9'));
  // The registry is asked with room for 79 bytes, more than the 15 characters a version may have,
  // so the length is judged after the read.
  EXPECT_EQ(HostCallsNamed("RegQueryValueExA").back(), "RegQueryValueExA Version 79");
}

TEST_F(ReadInstalledVersionTest, LeavesTheVersionAloneWhenItCannotBeTaken) {
  std::strcpy(InstalledVersion, "before");
  // The first two can be read, but their 16 and 78 characters are too long for a version. The last
  // two fail in the read itself: 80 bytes exceed the 79 allowed, and 79 without a zero leave no
  // place for one.
  for (const std::string& data : {std::string(16, '9') + '\0', std::string(78, '9') + '\0',
                                  std::string(79, '9') + '\0', std::string(79, '9')}) {
    HostSetRegistryValue(kHkeyLocalMachine, kPublisherKey, "Version", 1, data);
    EXPECT_EQ(ReadInstalledVersion(InstalledVersion), 0) << data.size() << " bytes";
    EXPECT_STREQ(InstalledVersion, "before");
  }
  HostClearRegistry();
  EXPECT_EQ(ReadInstalledVersion(InstalledVersion), 0);
  EXPECT_STREQ(InstalledVersion, "before");
}

TEST_F(ReadInstalledVersionTest, AFoundGameWithoutAVersion) {
  // Location and version stand under different keys. Restoring the first alone gives a game that
  // is found but has no version, so the two calls must answer separately.
  HostClearRegistry();
  SetDirectPlay("CurrentDirectory", "C:\\Games\\Quorvelle\\");
  SetDirectPlay("File", "Quorvelle.exe");
  EXPECT_EQ(FindInstallation(GameDirectory, GameFileName), 1);
  EXPECT_EQ(ReadInstalledVersion(InstalledVersion), 0);
}

}  // namespace
