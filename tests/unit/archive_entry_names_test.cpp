/*
 * Runs IsBareEntryName over one table of names, asking about each under both the Portable and the
 * Windows rules. The rows form three groups: allowed by both, refused by both, and refused under
 * Windows alone. No row is allowed under Windows but refused under Portable.
 */
#include <gtest/gtest.h>

#include "archive/entry_names.h"

namespace {

struct NameCase {
  const char* name;
  bool portable;  // allowed under EntryNameRules::Portable
  bool windows;   // allowed under EntryNameRules::Windows
};

// Device names match in either case and up to the first dot, so "Aux.tar.gz" is refused; a space
// before that dot doesn't hide one, as in "CON .txt". In Windows-1252, 0xB9 is a superscript one,
// which Windows takes as a device digit.
const NameCase kCases[] = {
    {"ben12PT.f", true, true},
    {"QuorvelleText.qxText", true, true},
    {"noext", true, true},
    {".hidden", true, true},
    {"...x", true, true},
    {"a b.txt", true, true},
    {"\xE9t\xE9.txt", true, true},  // bytes above 0x7F
    {"CONSOLE.txt", true, true},    // only whole device names count
    {"COM10", true, true},
    {"LPT0.dat", true, true},
    {"xCON", true, true},
    // never bare
    {"", false, false},
    {".", false, false},
    {"..", false, false},
    {"../x", false, false},
    {"..\\x", false, false},
    {"dir/x", false, false},
    {"dir\\x", false, false},
    {"/etc/passwd", false, false},
    {"\\x", false, false},
    {"\\\\server\\share\\x", false, false},
    {"C:x", false, false},
    {"C:\\x", false, false},
    {"x:stream", false, false},
    {"x/", false, false},
    {"tab\there", false, false},
    {"line\nbreak", false, false},
    {"\x1F", false, false},
    {"del\x7F", false, false},
    // Windows only
    {"CON", true, false},
    {"con", true, false},
    {"nul.txt", true, false},
    {"Aux.tar.gz", true, false},
    {"PRN", true, false},
    {"COM1", true, false},
    {"com9.log", true, false},
    {"LPT1", true, false},
    {"lpt5.x", true, false},
    {"CON .txt", true, false},
    {"CONIN$", true, false},
    {"conout$.txt", true, false},
    {"COM\xB9", true, false},
    {"name.", true, false},
    {"name ", true, false},
    {"a<b", true, false},
    {"a>b", true, false},
    {"a\"b", true, false},
    {"a|b", true, false},
    {"a?b", true, false},
    {"a*b", true, false},
};

TEST(EntryNames, DecidesFromTheTable) {
  for (const NameCase& c : kCases) {
    // The quotes make an empty name or a trailing space visible in the failure message.
    EXPECT_EQ(IsBareEntryName(c.name, EntryNameRules::Portable), c.portable) << '"' << c.name << '"';
    EXPECT_EQ(IsBareEntryName(c.name, EntryNameRules::Windows), c.windows) << '"' << c.name << '"';
  }
}

}  // namespace
