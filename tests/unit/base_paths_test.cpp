/*
 * Checks how paths are taken apart, put together and placed in the game directory, mostly through
 * tables of cases fed to one parameterised test per function. The tables concentrate on the
 * limits: 255 characters for a part, 259 for a whole path, and double-byte characters whose second
 * byte looks like a backslash. Splitting and joining cut what is too long and return false, while
 * GamePath refuses it and leaves an empty result. The lead bytes and GameDirectory are shared
 * state that a case sets before its call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/paths.h"
#include "base/program_wide_state.h"
#include "platform_fake/host_code_page.h"

namespace {

// cp932: a lead byte and a second byte 0x5C ("\") make one character.
const std::string kPair = "\x95\x5C";

// 0x95 lies in the first range, which makes kPair one character. Cases with doubleByte false need
// to start with no lead bytes set.
void UseDoubleByteCodePage() {
  HostAddLeadBytes(0x81, 0x9F);
  HostAddLeadBytes(0xE0, 0xFC);
}

// `whole` is the expected return value: false as soon as one part had to be cut.
struct SplitCase {
  std::string path;
  bool doubleByte;
  std::string drive, directory, fileName, extension;
  bool whole;
};

class SplitPathCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathCases, GivesTheFourParts) {
  const SplitCase& c = GetParam();
  if (c.doubleByte) UseDoubleByteCodePage();
  char drive[kDriveSize], directory[kPathPartSize], fileName[kPathPartSize], extension[kPathPartSize];
  EXPECT_EQ(SplitPath(c.path.c_str(), drive, directory, fileName, extension), c.whole);
  // The expected side is a std::string, so the buffers are compared by content and not by address.
  EXPECT_EQ(drive, c.drive);
  EXPECT_EQ(directory, c.directory);
  EXPECT_EQ(fileName, c.fileName);
  EXPECT_EQ(extension, c.extension);
}

// With a "\" added, 254 characters just fit a directory part; 255 become 256 and lose the
// separator.
const std::string k255(255, 'd');
const std::string k254(254, 'd');

// The last dot starts the extension, unless a separator follows it, as in "Games.old\readme". In
// the last case 254 + 2 bytes must shrink to 255, which would halve the pair, so the cut falls at
// 254.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPathCases,
    testing::Values(
        SplitCase{"C:\\Games\\Quorvelle\\Quorvelle.exe", false, "C:", "\\Games\\Quorvelle\\", "Quorvelle", ".exe", true},
        SplitCase{"archive.tar.gz", false, "", "", "archive.tar", ".gz", true},
        SplitCase{"C:\\Games.old\\readme", false, "C:", "\\Games.old\\", "readme", "", true},
        SplitCase{"readme", false, "", "", "readme", "", true},
        SplitCase{"data\\Fonts.qxf", false, "", "data\\", "Fonts", ".qxf", true},
        SplitCase{"c:/games/x.y", false, "c:", "/games/", "x", ".y", true},
        SplitCase{"\\\\server\\share\\a.txt", false, "", "\\\\server\\share\\", "a", ".txt", true},
        SplitCase{".profile", false, "", "", "", ".profile", true},
        SplitCase{"name.", false, "", "", "name", ".", true},
        SplitCase{"C:", false, "C:", "", "", "", true},
        SplitCase{"", false, "", "", "", "", true},
        // The second byte of a pair is no separator and no dot...
        SplitCase{"C:\\" + kPair + "\\" + kPair + ".txt", true, "C:", "\\" + kPair + "\\", kPair, ".txt", true},
        SplitCase{"C:\\Games\\" + kPair, true, "C:", "\\Games\\", kPair, "", true},
        // ...but it is one in a single-byte code page.
        SplitCase{"C:\\Games\\" + kPair, false, "C:", "\\Games\\" + kPair, "", "", true},
        // Limits: 255 characters per part; a cut never splits a pair.
        SplitCase{k255 + "\\", false, "", k255, "", "", false},
        SplitCase{k254 + "\\", false, "", k254 + "\\", "", "", true},
        SplitCase{k255 + ".e", false, "", "", k255, ".e", true},
        SplitCase{k255 + "x.e", false, "", "", k255, ".e", false},
        SplitCase{k254 + kPair + ".e", true, "", "", k254, ".e", false}));

// A null part and an empty one both add nothing. Every case here fits, so the test expects true
// throughout.
struct JoinCase {
  const char* drive;
  const char* directory;
  const char* fileName;
  const char* extension;
  bool doubleByte;
  std::string result;
};

class JoinPathCases : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathCases, JoinsTheParts) {
  const JoinCase& c = GetParam();
  if (c.doubleByte) UseDoubleByteCodePage();
  char result[kPathSize];
  EXPECT_TRUE(JoinPath(c.drive, c.directory, c.fileName, c.extension, result));
  EXPECT_EQ(result, c.result);
}

// JoinCase keeps bare pointers, so this string needs a name and a lifetime that lasts until the
// tests run.
const std::string kPairDirectory = "\\" + kPair;

// Missing punctuation is supplied: ":" after "c", "\" after "\Games", "." before "tmp". A
// directory ending in kPair gets a separator in the double-byte code page, but in a single-byte
// one its last byte already is one.
INSTANTIATE_TEST_SUITE_P(
    Paths, JoinPathCases,
    testing::Values(JoinCase{"C:", "\\Games", "Quorvelle", ".exe", false, "C:\\Games\\Quorvelle.exe"},
                    JoinCase{"C:", "\\Games\\", "Fonts", "tmp", false, "C:\\Games\\Fonts.tmp"},
                    JoinCase{"c", "", "x", "", false, "c:x"},
                    JoinCase{nullptr, "dir/", "a", ".b", false, "dir/a.b"},
                    JoinCase{"", "", "", "", false, ""},
                    JoinCase{nullptr, nullptr, nullptr, nullptr, false, ""},
                    JoinCase{"", kPairDirectory.c_str(), "a", "", true, "\\" + kPair + "\\a"},
                    JoinCase{"", kPairDirectory.c_str(), "a", "", false, "\\" + kPair + "a"}));

TEST(JoinPath, CutsALongResultAt259WholeCharacters) {
  char result[kPathSize + 1];
  result[kPathSize] = 'X';  // canary
  const std::string directory(200, 'd');
  const std::string name58(58, 'n');  // 200 + "\" + 58 = 259
  EXPECT_TRUE(JoinPath(nullptr, directory.c_str(), name58.c_str(), nullptr, result));
  EXPECT_EQ(std::strlen(result), 259u);

  // One character more makes 260, and the last "n" is dropped.
  EXPECT_FALSE(JoinPath(nullptr, directory.c_str(), (name58 + "n").c_str(), nullptr, result));
  EXPECT_EQ(std::string(result), directory + "\\" + name58);

  UseDoubleByteCodePage();
  const std::string name57(57, 'n');
  // 200 + 1 + 57 = 258 leaves one byte, too little for the pair. The extension is not put in the
  // free byte after the cut.
  EXPECT_FALSE(JoinPath(nullptr, directory.c_str(), (name57 + kPair).c_str(), "e", result));
  EXPECT_EQ(std::string(result), directory + "\\" + name57);  // 258: the pair stays whole
  EXPECT_EQ(result[kPathSize], 'X');
}

struct GamePathCase {
  std::string directory;
  std::string name;
  bool made;
  std::string result;
};

class GamePathCases : public testing::TestWithParam<GamePathCase> {};

TEST_P(GamePathCases, PlacesTheFileInTheGameDirectory) {
  const GamePathCase& c = GetParam();
  // The copy below brings no terminating zero; clearing the array first supplies it.
  std::memset(GameDirectory, 0, sizeof GameDirectory);
  std::memcpy(GameDirectory, c.directory.data(), c.directory.size());
  char result[kPathSize];
  EXPECT_EQ(GamePath(c.name.c_str(), result), c.made);
  EXPECT_EQ(result, c.result);
}

// 3 + 240 + 1 = 244, so a name of 15 characters reaches 259 and one of 16 is refused.
const std::string kLongDirectory = "C:\\" + std::string(240, 'g') + "\\";  // 244 characters

// Just the last component of the name is used, whatever drive or directory precedes it. The final
// case is refused although "f" would fit, because its directory part has 257 characters.
INSTANTIATE_TEST_SUITE_P(
    Paths, GamePathCases,
    testing::Values(
        GamePathCase{"C:\\Games\\Quorvelle\\", "Fonts.qxf", true, "C:\\Games\\Quorvelle\\Fonts.qxf"},
        GamePathCase{"C:\\Games\\Quorvelle\\", "data\\Fonts.qxf", true, "C:\\Games\\Quorvelle\\Fonts.qxf"},
        GamePathCase{"C:\\Games\\Quorvelle\\", "D:\\x\\Fonts.qxf", true, "C:\\Games\\Quorvelle\\Fonts.qxf"},
        GamePathCase{"\\", "Quorvelle.exe", true, "\\Quorvelle.exe"},
        GamePathCase{kLongDirectory, std::string(15, 'f'), true, kLongDirectory + std::string(15, 'f')},
        // Refused, not cut: a result over 259 characters, a part over 255.
        GamePathCase{kLongDirectory, std::string(16, 'f'), false, ""},
        GamePathCase{"C:\\", std::string(256, 'f'), false, ""},
        GamePathCase{"C:\\", std::string(256, 'd') + "\\f", false, ""}));

}  // namespace
