// The check before the first write: every file that the table will extract
// or queue, and the archive of every rebuild that will merge files, walked
// as the dispatcher will walk the table. And the view action's Notepad.
#include "actions/installed_base.h"
#include "actions/table_plan.h"
#include "actions_fixture.h"
#include "codec/checksum.h"

namespace {

using namespace actions_test;

// Adds nothing to the fixture but gives these tests a suite of their own. The lay functions below
// reach Host and Put through a TargetCheck&, not through this, so both must be publicly accessible
// there.
class TargetCheck : public Dispatcher {};

// An archive of one entry "big.f" of `size` bytes, as a sparse file: its
// header block, then its last data byte.
void PutSparseArchive(const TargetCheck& t, std::uint32_t size) {
  const std::string block = qxf_test::MakeHeaderBlock({{"big.f", size, 1}});
  std::ofstream out(t.Host("Fonts.qxf"), std::ios::binary);
  out << block;
  out.seekp(static_cast<std::streamoff>(block.size() + size - 1));
  out.put('x');
}

// The largest "big.f" beside a 12-byte am10pt.f that a rebuild can write:
// the new block holds two slots and both names.
constexpr std::uint32_t kBiggestFit = 0xFFFFFFFFu - (24 + 2 * 16 + 6 + 9) - 12;

// One table run against the same starting files after lay has disturbed them. A result of 100 or
// more also selects the assertions that nothing was written.
struct BlockCase {
  const char* what;
  std::vector<ProcessAction> table;
  // Runs after the common files are put and before the directory is listed, so it can replace any
  // of them and its own changes count as the starting state.
  std::function<void(TargetCheck&)> lay;
  int result;       // 100 + the exit code, or the run's result
  std::string box;  // empty: none
};

TEST_F(TargetCheck, AnUnreplaceableTargetStopsTheRunBeforeAnythingIsWritten) {
  const std::string archivePath = "C:\\Games\\Quorvelle\\Fonts.qxf";
  auto readOnly = [](const char* name) {
    return [name](TargetCheck& t) { chmod(t.Host(name).c_str(), 0444); };
  };
  auto directory = [](const char* name) {
    return [name](TargetCheck& t) {
      std::filesystem::remove(t.Host(name));
      std::filesystem::create_directory(t.Host(name));
    };
  };
  auto nothing = [](TargetCheck&) {};
  // The old-file name a player's directory, every short name a player's file.
  auto noStepAside = [](const char* name, const char* stem) {
    return [name, stem](TargetCheck& t) {
      std::filesystem::create_directory(t.Host(std::string(name) + ".qxold"));
      for (const char* mark : {"#", "@", "^", "{", "}"}) t.Put(stem + std::string(mark), "the player's");
    };
  };
  const ProcessAction first = Entry(PA_EXTRACT, "First.dat", 110);
  const ProcessAction queue = Entry(PA_QUEUE_PATCH, "am10pt.f", 110);
  const ProcessAction rebuild = Entry(PA_REBUILD, "Fonts.qxf");
  const BlockCase cases[] = {
      {"the last extraction's target is read-only", {first, Entry(0x9, "Italian.qxf", 102)}, readOnly("Italian.qxf"),
       100, kCannotCreate},
      {"a directory in the place of a target", {first, Entry(0x9, "Italian.qxf", 102)}, directory("Italian.qxf"),
       100, kCannotCreate},
      {"a target that the game holds", {first, Entry(0x9, "Italian.qxf", 102)},
       [](TargetCheck&) { HostFailCall("CreateFileA", 1); }, 100, kCannotCreate},
      {"a queued file's target", {first, queue, rebuild}, readOnly("am10pt.f"), 100, kCannotCreate},
      // Windows takes no wildcard in a file name: such a target cannot be made.
      {"a queued name with a wildcard", {first, Entry(PA_QUEUE_PATCH, "*.f", 110), rebuild}, nothing, 100,
       kCannotCreate},
      {"an extracted name with a wildcard", {first, Entry(PA_EXTRACT, "Fonts?.qxf", 110)}, nothing, 100,
       kCannotCreate},
      {"the archive is missing", {first, queue, rebuild}, [](TargetCheck& t) { std::filesystem::remove(t.Host("Fonts.qxf")); },
       114, "Can't open " + archivePath + "!\n"},
      {"the archive is a directory", {first, queue, rebuild}, directory("Fonts.qxf"), 114,
       "Can't open " + archivePath + "!\n"},
      {"the archive cannot be read", {first, queue, rebuild}, [](TargetCheck&) { HostFailCall("fopen", 1); }, 114,
       "Can't open " + archivePath + "!\n"},
      {"the archive is read-only", {first, queue, rebuild}, readOnly("Fonts.qxf"), 112,
       "Can't create " + archivePath + "!\n"},
      // A file that may have to step aside needs a name to go to.
      {"no name for a target's old file to step aside to", {first, Entry(0x9, "Italian.qxf", 102)},
       noStepAside("Italian.qxf", "Italian.qx"), 100, kCannotCreate},
      {"no name for the archive's old file to step aside to", {first, queue, rebuild},
       noStepAside("Fonts.qxf", "Fonts.qx"), 112, "Can't create " + archivePath + "!\n"},
      // What the table will not write is not checked.
      {"a read-only file that is only deleted", {first, Entry(PA_DELETE | PA_EXTRACT, "Italian.qxf", 102)},
       readOnly("Italian.qxf"), 1, ""},
      {"a read-only file behind the gate", {first, Entry(0x9, "Italian.qxf", 102, "1.0.0")}, readOnly("Italian.qxf"),
       1, ""},
      {"a read-only file after an entry that ends the run", {first, Entry(0x40, "x"), Entry(0, "x"),
       Entry(0x9, "Italian.qxf", 102)}, readOnly("Italian.qxf"), 1, kInvalid},
      {"a decoded queued file's target", {first, Entry(PA_QUEUE_PATCH | PA_DECOMPRESS, "am10pt.f", 102), rebuild},
       readOnly("am10pt.f"), 100, kCannotCreate},
      {"a read-only archive with nothing queued", {first, rebuild}, readOnly("Fonts.qxf"), 1, ""},
      {"a rebuild after another that took the queue", {first, queue, Entry(PA_REBUILD, "Other.qxf"), rebuild},
       readOnly("Fonts.qxf"), 1, ""},
      {"an archive that an earlier entry deletes", {first, queue, Entry(PA_DELETE, "Fonts.qxf"), rebuild}, nothing,
       114, "Can't open " + archivePath + "!\n"},
      {"a queued file that an earlier entry deletes", {first, queue, Entry(PA_DELETE, "am10pt.f"), rebuild},
       readOnly("Fonts.qxf"), 1, ""},
      {"an archive that an earlier entry writes", {Entry(PA_EXTRACT, "Fonts.qxf", 112), queue, rebuild},
       [](TargetCheck& t) { std::filesystem::remove(t.Host("Fonts.qxf")); }, 1, ""},
      // The rebuild's own validation, with its codes and texts.
      {"a damaged archive", {first, queue, rebuild},
       [](TargetCheck& t) { t.Put("Fonts.qxf", "QXFz" + archive_test::MakeArchive({{"a.f", "a", 1}}).substr(4)); },
       116, archivePath + " is not a valid QXF file!\n"},
      {"an archive cut inside its header block", {first, queue, rebuild},
       [](TargetCheck& t) { t.Put("Fonts.qxf", archive_test::MakeArchive({{"a.f", "a", 1}}).substr(0, 30)); }, 115,
       "Read Error with " + archivePath + "!\n"},
      // The format allows entries of one name: the rebuild takes them.
      {"an archive with two entries of one name", {first, queue, rebuild},
       [](TargetCheck& t) { t.Put("Fonts.qxf", archive_test::MakeArchive({{"am12pt.f", "1", 1}, {"AM12PT.F", "2", 2}})); },
       1, ""},
      // A rebuild that finds nothing keeps the queue for the next one.
      {"a queue kept by a rebuild that found nothing",
       {first, queue, Entry(PA_DELETE, "am10pt.f"), Entry(PA_REBUILD, "Other.qxf"), Entry(PA_EXTRACT, "am10pt.f", 110),
        rebuild},
       [](TargetCheck& t) { std::filesystem::remove(t.Host("Fonts.qxf")); }, 114, "Can't open " + archivePath + "!\n"},
      // Data past the format's 32-bit offsets: the rebuild's write error, at once.
      {"a rebuild one byte past the offsets", {first, Entry(PA_QUEUE_PATCH, "am10pt.f", 110), rebuild},
       [](TargetCheck& t) { PutSparseArchive(t, kBiggestFit + 1); }, 113,
       "Write Error with C:\\Games\\Quorvelle\\Fonts.tmp!\n"},
      {"a rebuild past the offsets by a decoded patch file",
       {first, Entry(PA_QUEUE_PATCH | PA_DECOMPRESS, "am10pt.f", 102), rebuild},
       [](TargetCheck& t) { PutSparseArchive(t, kBiggestFit); }, 113,
       "Write Error with C:\\Games\\Quorvelle\\Fonts.tmp!\n"},
      {"a rebuild past the offsets beside a temporary", {first, queue, rebuild},
       [](TargetCheck& t) { PutSparseArchive(t, kBiggestFit + 1); t.Put("Fonts.tmp", "the player's"); }, 113,
       "Write Error with C:\\Games\\Quorvelle\\Fonts.000!\n"},
  };
  for (const BlockCase& c : cases) {
    Restart();
    AddStoredResource(112, archive_test::MakeArchive({{"am12pt.f", "font", 1}}));
    Put("Italian.qxf", "old Italian");
    Put("am10pt.f", "old patch");
    Put("Other.qxf", archive_test::MakeArchive({{"b.f", "b", 1}}));
    Put("Fonts.qxf", archive_test::MakeArchive({{"am10pt.f", "old font", 1}}));
    c.lay(*this);
    const std::set<std::string> before = Listing();
    const std::string italian = Read("Italian.qxf");
    EXPECT_EQ(Run(c.table), c.result) << c.what;
    EXPECT_EQ(Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}) << c.what;
    if (c.result >= 100) {
      EXPECT_TRUE(Lines().empty()) << c.what;
      EXPECT_EQ(Listing(), before) << c.what;
      EXPECT_EQ(Read("Italian.qxf"), italian) << c.what;
      // Not even a temporary that the exit removes again.
      for (const std::string& call : HostCallsNamed("fopen"))
        EXPECT_TRUE(call.find("Fonts.tmp") == std::string::npos && call.find("Fonts.000") == std::string::npos)
            << c.what;
      EXPECT_EQ(HostMessageBoxes().at(0).owner, c.result == 100 ? MainWindow : nullptr) << c.what;
    }
    for (const char* name : {"Italian.qxf", "am10pt.f", "Fonts.qxf"}) chmod(Host(name).c_str(), 0644);
  }
}

struct ResourceCase {
  const char* what;
  std::function<void()> lay;  // the damaged resource, over the sound ones of the table
  std::string box;
};

// Every resource that the table will write is proved before the first
// write: a damaged, short or missing one stops the run with its box and the
// failure box, with nothing written, logged or set, and a second run the same.
// Resource 107 has its sum recorded, as the build records it: bytes that
// differ from it give the box that their decode names, or the checksum box.
TEST_F(TargetCheck, ADamagedResourceStopsTheRunBeforeAnythingIsWritten) {
  const std::string fonts = archive_test::MakeArchive({{"am10pt.f", "old font", 1}});
  std::string text = "new Italian text: ";
  for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  const std::string italian = CompressedResource(text);
  const auto flipped = [](std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
  };
  const ResourceCase cases[] = {
      {"a byte of a compressed stream changed", [&] { HostAddResource(107, flipped(italian, 32 + (italian.size() - 32) / 2)); },
       "Checksum Error with Italian.qxf!"},
      {"a byte of a compressed resource's checksum changed", [&] { HostAddResource(107, flipped(italian, 9)); },
       "Checksum Error with Italian.qxf!"},
      {"a byte of a compressed stream changed, no sum recorded",
       [&] { HostAddResource(107, flipped(italian, 32 + (italian.size() - 32) / 2)); ForgetSum(107); },
       "Checksum Error with Italian.qxf!"},
      {"a sound compressed resource that is not the one recorded",
       [&] { HostAddResource(107, CompressedResource(text + "!")); }, "Checksum Error with Italian.qxf!"},
      {"a byte of its tag changed", [&] { HostAddResource(107, flipped(italian, 3)); },
       "Italian.qxf is not a valid update resource!"},
      {"a compressed resource cut to half its size", [&] { HostAddResource(107, italian.substr(0, italian.size() / 2)); },
       "Decompress Error with Italian.qxf!"},
      {"a compressed resource shorter than its header", [&] { HostAddResource(107, italian.substr(0, 31)); },
       "Italian.qxf is not a valid update resource!"},
      {"a compressed resource missing", [] { HostClearResources(); AddStoredResource(110, "stored bytes");
                                             AddStoredResource(111, "new font");
                                             HostAddResource(102, CompressedResource("decoded bytes")); },
       kNoResource},
      {"a byte of a stored resource changed", [] { HostAddResource(110, "stored bytez"); },
       "Checksum Error with First.dat!"},
      {"a stored resource cut short", [] { HostAddResource(110, "stored byte"); }, "Checksum Error with First.dat!"},
      {"a stored resource with no recorded sum", [] { RecordedSums = ResourceSums; },
       "First.dat is not a valid update resource!"},
      {"a byte of a queued patch file changed", [] { HostAddResource(111, "new fonT"); }, "Checksum Error with am10pt.f!"},
  };
  const ProcessAction set{PA_SET_REGISTRY, "1.1.0", kKey, "Version", "1.1.0", kHklm};
  const std::vector<ProcessAction> table = {Entry(PA_EXTRACT, "First.dat", 110), Entry(0x9, "Quorvelle.exe", 102),
                                            Entry(PA_QUEUE_PATCH, "am10pt.f", 111), Entry(PA_REBUILD, "Fonts.qxf"),
                                            Entry(0x9, "Italian.qxf", 107), set, kEnd};
  for (const ResourceCase& c : cases) {
    Restart();
    HostSetRegistryText(kHklm, kKey, "Version", "1.0.0");
    Put("Fonts.qxf", fonts);
    Put("Italian.qxf", "old Italian");
    Put("Quorvelle.exe", "old game");
    AddStoredResource(111, "new font");
    HostAddResource(107, italian);
    RecordSum(107, italian);
    c.lay();
    HostExitThrows(false);
    std::vector<std::string> boxes;
    for (const int run : {1, 2}) {
      EXPECT_EQ(RunWorkPhase(table.data()), 0) << c.what << ", run " << run;
      boxes.insert(boxes.end(), {c.box, kFailed});
      EXPECT_EQ(Boxes(), boxes) << c.what << ", run " << run;
      EXPECT_TRUE(Lines().empty()) << c.what << ", run " << run;
      EXPECT_EQ(Listing(), (std::set<std::string>{"Fonts.qxf", "Italian.qxf", "Quorvelle.exe", "readme.txt"}))
          << c.what << ", run " << run;
      EXPECT_EQ(Read("Fonts.qxf"), fonts) << c.what;
      EXPECT_EQ(Read("Italian.qxf"), "old Italian") << c.what;
      EXPECT_EQ(Read("Quorvelle.exe"), "old game") << c.what;
      std::uint32_t type = 0;
      std::string version;
      ASSERT_TRUE(HostGetRegistryValue(kHklm, kKey, "Version", &type, &version));
      EXPECT_EQ(version, std::string("1.0.0", 6)) << c.what;
      EXPECT_EQ(HostOpenFileCount(), 0u) << c.what;
    }
  }
  // The same table with every resource sound completes.
  Restart();
  HostSetRegistryText(kHklm, kKey, "Version", "1.0.0");
  Put("Fonts.qxf", fonts);
  AddStoredResource(111, "new font");
  HostAddResource(107, italian);
  RecordSum(107, italian);
  EXPECT_EQ(Run(std::vector<ProcessAction>(table.begin(), table.end() - 1)), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Read("First.dat"), "stored bytes");
  EXPECT_EQ(Read("Quorvelle.exe"), "decoded bytes");
  EXPECT_EQ(archive_test::FindEntry(archive_test::ParseWritten(Read("Fonts.qxf")), "am10pt.f")->data, "new font");
}

std::uint32_t Crc(const std::string& bytes) {
  return UpdateCrc32(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

struct BaseCase {
  const char* what;
  std::function<void(TargetCheck&)> lay;
  std::string box;  // empty: the run completes
};

// An update made from a base applies to the installed release it was made
// from: any other installed version, or an archive whose entries are not the
// ones its rebuild keeps (a modded or extra entry would survive into the
// result), stops the run with its box and the failure box, nothing written,
// and a second run the same. An entry that a patch file replaces may differ.
TEST_F(TargetCheck, AnInstalledBaseThatIsNotTheOneTheUpdatePatchesStopsTheRun) {
  const std::string notTheBase =
      "Fonts.qxf is not the one of Quorvelle 0.9.5 or 1.0.0 that this update patches: reinstall the game's files, "
      "then run the update again.";
  const auto fonts = [](std::vector<qxf_test::TestEntry> entries) {
    return [entries](TargetCheck& t) { t.Put("Fonts.qxf", archive_test::MakeArchive(entries)); };
  };
  const qxf_test::TestEntry replaced{"am10pt.f", "old font", 1}, other{"am12pt.f", "other font", 2},
      kept{"am14pt.f", "kept font", 3};
  const BaseCase cases[] = {
      {"the base", [](TargetCheck&) {}, ""},
      {"the base, its entries in another order and case", fonts({kept, {"AM12PT.F", "other font", 2}, replaced}), ""},
      {"an entry that a patch file replaces changed", fonts({{"am10pt.f", "modded font!", 1}, other, kept}), ""},
      {"an entry that a patch file replaces missing", fonts({other, kept}), ""},
      {"an installed version that is not a base", [](TargetCheck&) { std::strcpy(InstalledVersion, "0.9.0"); },
       "This update is for Quorvelle 0.9.5 or 1.0.0; the installed version is 0.9.0."},
      {"a kept entry changed", fonts({replaced, {"am12pt.f", "other fonT", 2}, kept}), notTheBase},
      {"a kept entry missing", fonts({replaced, kept}), notTheBase},
      {"a kept entry of another size", fonts({replaced, {"am12pt.f", "other fonts", 2}, kept}), notTheBase},
      {"an extra entry", fonts({replaced, other, kept, {"mod.f", "a mod", 4}}), notTheBase},
      {"a kept entry twice", fonts({replaced, other, kept, other}), notTheBase},
  };
  const ProcessAction set{PA_SET_REGISTRY, "1.1.0", kKey, "Version", "1.1.0", kHklm};
  const std::vector<ProcessAction> table = {Entry(PA_QUEUE_PATCH, "am10pt.f", 111), Entry(PA_REBUILD, "Fonts.qxf"),
                                            set, kEnd};
  const char* const versions[] = {"0.9.5", "1.0.0", nullptr};
  const BaseEntry keptEntries[] = {{"am12pt.f", 10, Crc("other font")}, {"am14pt.f", 9, Crc("kept font")},
                                   {nullptr, 0, 0}};
  const RebuildBase bases[] = {{1, keptEntries}, {0, nullptr}};
  for (const BaseCase& c : cases) {
    Restart();
    RecordedBase = InstalledBase{versions, bases};
    HostSetRegistryText(kHklm, kKey, "Version", "1.0.0");
    AddStoredResource(111, "new font");
    Put("Fonts.qxf", archive_test::MakeArchive({replaced, other, kept}));
    c.lay(*this);
    const std::string archive = Read("Fonts.qxf");
    const std::set<std::string> before = Listing();
    HostExitThrows(false);
    if (c.box.empty()) {
      EXPECT_EQ(RunWorkPhase(table.data()), 0) << c.what;
      EXPECT_EQ(Boxes(), std::vector<std::string>{kUpdated}) << c.what;
      const archive_test::ParsedArchive rebuilt = archive_test::ParseWritten(Read("Fonts.qxf"));
      EXPECT_EQ(rebuilt.entries.size(), 3u) << c.what;
      EXPECT_EQ(archive_test::FindEntry(rebuilt, "am10pt.f")->data, "new font") << c.what;
      continue;
    }
    std::vector<std::string> boxes;
    for (const int run : {1, 2}) {
      EXPECT_EQ(RunWorkPhase(table.data()), 0) << c.what << ", run " << run;
      boxes.insert(boxes.end(), {c.box, kFailed});
      EXPECT_EQ(Boxes(), boxes) << c.what << ", run " << run;
      EXPECT_EQ(HostMessageBoxes().back().type, kMbIconError) << c.what;
      EXPECT_TRUE(Lines().empty()) << c.what << ", run " << run;
      EXPECT_EQ(Listing(), before) << c.what << ", run " << run;
      EXPECT_EQ(Read("Fonts.qxf"), archive) << c.what;
      std::uint32_t type = 0;
      std::string version;
      ASSERT_TRUE(HostGetRegistryValue(kHklm, kKey, "Version", &type, &version));
      EXPECT_EQ(version, std::string("1.0.0", 6)) << c.what;
      EXPECT_EQ(HostOpenFileCount(), 0u) << c.what;
    }
  }
}

// A rebuild that is behind the gate, or that finds nothing to merge, leaves
// the archive as it is: its base is not asked for. Nor is it when an update
// of whole files records none.
TEST_F(TargetCheck, OnlyARebuildThatWillRunIsComparedWithItsBase) {
  const char* const versions[] = {"1.0.0", nullptr};
  const BaseEntry keptEntries[] = {{"am12pt.f", 10, Crc("other font")}, {nullptr, 0, 0}};
  const RebuildBase bases[] = {{1, keptEntries}, {0, nullptr}};
  const std::string modded = archive_test::MakeArchive({{"mod.f", "a mod", 1}});
  const struct {
    const char* what;
    std::vector<ProcessAction> table;
    InstalledBase base;
  } cases[] = {
      {"behind the gate", {Entry(PA_QUEUE_PATCH, "am10pt.f", 111, "1.0.0"), Entry(PA_REBUILD, "Fonts.qxf", 0, "1.0.0")},
       {versions, bases}},
      {"nothing queued", {Entry(PA_DELETE, "am10pt.f"), Entry(PA_REBUILD, "Fonts.qxf")}, {versions, bases}},
      {"no base recorded", {Entry(PA_QUEUE_PATCH, "am10pt.f", 111), Entry(PA_REBUILD, "Fonts.qxf")},
       {BaseVersions, RebuildBases}},
  };
  for (const auto& c : cases) {
    Restart();
    RecordedBase = c.base;
    AddStoredResource(111, "new font");
    Put("Fonts.qxf", modded);
    EXPECT_EQ(Run(c.table), 1) << c.what;
    EXPECT_TRUE(Boxes().empty()) << c.what;
  }
}

// What each entry will do, as the check and the run both read it: the queue
// as the earlier entries leave it, and the archive a rebuild finds.
TEST_F(TargetCheck, ThePlanSaysWhatEachEntryWritesAndWhatEachRebuildTakes) {
  const std::vector<ProcessAction> table{
      Entry(0x9, "Quorvelle.exe", 102),          Entry(PA_QUEUE_PATCH, "am10pt.f", 110),
      Entry(PA_REBUILD, "Fonts.qxf"),            Entry(PA_REBUILD, "Other.qxf"),
      Entry(PA_QUEUE_PATCH, "gone.f", 110),      Entry(PA_DELETE, "GONE.F"),
      Entry(PA_QUEUE_PATCH, "late.f", 110, "1.0.0"), Entry(PA_REBUILD, "Fonts.qxf"),
      Entry(PA_EXTRACT, "gone.f", 110),          Entry(PA_EXTRACT, "Other.qxf", 110),
      Entry(PA_QUEUE_PATCH | PA_DECOMPRESS, "b.f", 102),
      Entry(PA_REBUILD, "Other.qxf"),            kEnd};
  const struct {
    EntryAction action;
    bool writes, decodes, merges;
    Earlier archive;
    std::vector<std::string> replaced;
  } expected[] = {
      {EntryAction::Extract, true, true, false, Earlier::Untouched, {}},
      {EntryAction::QueuePatch, true, false, false, Earlier::Untouched, {}},
      {EntryAction::Rebuild, false, false, true, Earlier::Untouched, {"am10pt.f"}},
      {EntryAction::Rebuild, false, false, false, Earlier::Untouched, {}},  // the queue was taken
      {EntryAction::QueuePatch, true, false, false, Earlier::Untouched, {}},
      {EntryAction::Delete, false, false, false, Earlier::Untouched, {}},
      {EntryAction::Skipped, false, false, false, Earlier::Untouched, {}},
      {EntryAction::Rebuild, false, false, false, Earlier::Untouched, {}},  // its one file deleted
      {EntryAction::Extract, true, false, false, Earlier::Untouched, {}},
      {EntryAction::Extract, true, false, false, Earlier::Untouched, {}},
      {EntryAction::QueuePatch, true, true, false, Earlier::Untouched, {}},
      {EntryAction::Rebuild, false, false, true, Earlier::Written, {"gone.f", "b.f"}},  // gone.f kept from before
      {EntryAction::End, false, false, false, Earlier::Untouched, {}},
  };
  const TablePlan plan = PlanTable(table.data());
  ASSERT_EQ(plan.size(), std::size(expected));
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].entry, &table[i]) << i;
    EXPECT_EQ(plan[i].action, expected[i].action) << i;
    EXPECT_EQ(plan[i].writes, expected[i].writes) << i;
    EXPECT_EQ(plan[i].decodes, expected[i].decodes) << i;
    EXPECT_EQ(plan[i].merges, expected[i].merges) << i;
    EXPECT_EQ(plan[i].archive, expected[i].archive) << i;
    EXPECT_EQ(plan[i].replaced, expected[i].replaced) << i;
  }
}

// A rebuild whose data end at the last offset the format can hold, or whose
// patch file replaces the entry that would pass it, passes the check.
TEST_F(TargetCheck, ARebuildWithinTheOffsetsPassesTheCheck) {
  const struct {
    const char* what;
    std::uint32_t size;
    ProcessAction queue;
  } cases[] = {
      {"data ending at the last offset", kBiggestFit, Entry(PA_QUEUE_PATCH, "am10pt.f", 110)},
      {"a decoded patch file one byte shorter", kBiggestFit - 1, Entry(PA_QUEUE_PATCH | PA_DECOMPRESS, "am10pt.f", 102)},
      {"the entry past them replaced", 0xFFFFFFFFu - 46, Entry(PA_QUEUE_PATCH, "BIG.F", 110)},
  };
  for (const auto& c : cases) {
    Restart();
    PutSparseArchive(*this, c.size);
    const std::vector<ProcessAction> table{c.queue, Entry(PA_REBUILD, "Fonts.qxf"), kEnd};
    const std::set<std::string> before = Listing();
    EXPECT_TRUE(CheckTableTargets(PlanTable(table.data()))) << c.what;
    EXPECT_TRUE(Boxes().empty()) << c.what;
    EXPECT_EQ(Listing(), before) << c.what;
  }
}

TEST_F(TargetCheck, NothingStaysOpenAfterTheCheck) {
  Put("Fonts.qxf", archive_test::MakeArchive({{"am10pt.f", "old font", 1}}));
  const std::vector<ProcessAction> table{Entry(PA_QUEUE_PATCH, "am10pt.f", 110), Entry(PA_REBUILD, "Fonts.qxf"), kEnd};
  CheckTableTargets(PlanTable(table.data()));
  EXPECT_EQ(HostOpenFileCount(), 0u);
  EXPECT_EQ(HostCallsNamed("CreateFileA"), std::vector<std::string>{"CreateFileA C:\\Games\\Quorvelle\\Fonts.qxf"});
}

// Killed between the two renames of a swap, a file is only under its
// old-file name: the run puts it back first and completes the update.
TEST_F(TargetCheck, AFileSteppedAsideByAKilledRunIsPutBackAndUpdated) {
  const std::string archive = archive_test::MakeArchive({{"am10pt.f", "old font", 1}});
  Put("Fonts.qxf.qxold", archive);
  Put("Quorvelle.exe.qxold", "old game");
  Put("Quorvelle.exe.qxnew", "half");
  std::filesystem::remove(Host("Quorvelle.exe"));
  AddStoredResource(111, "new font");
  EXPECT_EQ(Run({Entry(0x9, "Quorvelle.exe", 102), Entry(PA_QUEUE_PATCH, "am10pt.f", 111),
                 Entry(PA_REBUILD, "Fonts.qxf")}),
            1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Read("Quorvelle.exe"), "decoded bytes");
  const archive_test::ParsedArchive rebuilt = archive_test::ParseWritten(Read("Fonts.qxf"));
  EXPECT_EQ(archive_test::FindEntry(rebuilt, "am10pt.f")->data, "new font");
  EXPECT_EQ(Listing(), (std::set<std::string>{"Fonts.qxf", "Quorvelle.exe", "am10pt.f", "readme.txt"}));
}

class View : public Dispatcher {
 protected:
  // A notepad.exe in the system directory that records its arguments.
  void InstallNotepad() {
    // A shell script that writes its own path and its arguments, one to a line. The absolute path
    // of the output file is built in, so the directory it is started from does not matter.
    drive.AddFile("Windows/System32/notepad.exe",
                  "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + drive.path() + "/notepad-args\"\n");
    // The script can be started only with its execute bits set.
    chmod((drive.path() + "/Windows/System32/notepad.exe").c_str(), 0755);
  }
  // The text for a missing file keeps a Notepad that was not started apart from one that ran
  // without arguments.
  std::string NotepadArguments() const {
    std::ifstream in(drive.path() + "/notepad-args");
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(not started)");
  }
};

TEST_F(View, StartsTheSystemDirectorysNotepadWithThePathAndWaits) {
  InstallNotepad();
  EXPECT_EQ(Run({Entry(PA_VIEW, "D:\\docs\\readme.txt"), Entry(PA_DELETE, "readme.txt")}), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(HostCallsNamed("spawn"),
            std::vector<std::string>{"spawn C:\\Windows\\System32\\notepad.exe C:\\Games\\Quorvelle\\readme.txt"});
  // Notepad had ended before the next entry deleted the file.
  EXPECT_NE(NotepadArguments().find("C:\\Games\\Quorvelle\\readme.txt"), std::string::npos);
  // The view entry logs no line of its own; the one line comes from the deletion.
  EXPECT_EQ(Lines(), std::vector<std::string>{"Deleting readme.txt"});
}

// No row installs the Notepad script. The deletion after the view entry shows that the run goes
// on, and its result stays 1.
TEST_F(View, ANotepadThatCannotBeStartedGivesItsBoxAndTheRunGoesOn) {
  const std::string longName = std::string(240, 'n') + ".txt";
  const struct {
    const char* what;
    std::function<void()> lay;
    std::string name;
  } cases[] = {
      {"no notepad.exe in the system directory", [] {}, "readme.txt"},
      {"no system directory", [] { HostFailCall("GetSystemDirectoryA"); }, "readme.txt"},
      {"a name longer than the box holds", [] {}, longName},
  };
  for (const auto& c : cases) {
    Restart();
    c.lay();
    Put("Other.txt", "x");
    EXPECT_EQ(Run({Entry(PA_VIEW, c.name.c_str()), Entry(PA_DELETE, "Other.txt")}), 1) << c.what;
    const std::string text = "Can't find NODEPAD.EXE to view " + c.name + "!";
    // The box text is cut at 259 characters. The long name has 244, so the text would have 31 +
    // 244 + 1 = 276 and loses its last 17; with readme.txt it has 42 and substr returns it whole.
    EXPECT_EQ(Boxes(), std::vector<std::string>{text.substr(0, 259)}) << c.what;
    EXPECT_EQ(HostMessageBoxes().at(0).type, kMbIconError);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Deleting Other.txt"}) << c.what;
  }
}

}  // namespace
