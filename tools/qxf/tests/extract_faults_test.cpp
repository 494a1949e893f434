// Extraction under injected faults: whichever step fails, the entry's name
// keeps the file it had, no temporary is left and the failure is named.
#include <gtest/gtest.h>
#include <dirent.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../../../tests/common/qxf_writer.h"
#include "../../../tests/common/scratch_directory.h"
#include "platform_fake/call_log.h"
#include "qxf_commands.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Listing(const std::string& directory) {
  std::set<std::string> names;
  DIR* dir = opendir(directory.c_str());
  while (const dirent* item = readdir(dir)) names.insert(item->d_name);
  closedir(dir);
  names.erase(".");
  names.erase("..");
  return names;
}

// One entry "data.bin" holding `data`.
std::string OneEntryArchive(const std::string& data) {
  return qxf_test::MakeArchive({{"data.bin", data, 1700000000}});
}

struct Fault {
  const char* call;  // the platform call that fails
  int occurrence;    // counted from the first call of that name
  const char* message;
};

TEST(QxfExtractFaults, FailedEntryKeepsTheOldFileAndLeavesNoTemporary) {
  const Fault faults[] = {
      {"", 0, nullptr},         // none: the entry replaces the old file
      {"fread", 6, "read error in entry data.bin"},  // 1 to 4: the header, checked and loaded; 5 to 7: three chunks
      {"fseek", 4, "read error in entry data.bin"},
      {"fwrite", 2, "write error: "},
      {"fflush", 1, "write error: "},
      {"fsync", 1, "write error: "},
      {"fclose", 1, "write error: "},
      {"MoveFileExA", 1, "cannot be replaced: "},
  };
  const std::string data(20000, 'n');
  for (const Fault& fault : faults) {
    const ScratchDirectory scratch;
    const std::string& directory = scratch.path();
    const std::string archive = directory + "/a.qxf";
    Write(archive, OneEntryArchive(data));
    Write(directory + "/data.bin", "old");

    HostResetPlatform();
    if (fault.occurrence != 0) HostFailCall(fault.call, fault.occurrence);
    testing::internal::CaptureStderr();
    const int status = ExtractEntries(ExtractRequest{archive.c_str(), {}, directory.c_str(), false, false, nullptr});
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::vector<std::string> calls = HostCalls();
    HostResetPlatform();

    EXPECT_EQ(Listing(directory), (std::set<std::string>{"a.qxf", "data.bin"})) << fault.call;
    if (fault.message == nullptr) {
      EXPECT_EQ(status, kExitOk);
      EXPECT_EQ(Read(directory + "/data.bin"), data);
      EXPECT_EQ(errors, "");
      // The data reach the disk before the file takes the entry's name.
      const auto called = [&calls](const std::string& name) {
        std::size_t i = 0;
        while (i < calls.size() && (calls[i].rfind(name, 0) != 0 || calls[i].find("data.tmp") == std::string::npos))
          ++i;
        EXPECT_LT(i, calls.size()) << name;
        return i;
      };
      EXPECT_LT(called("fsync "), called("MoveFileExA "));
      EXPECT_LT(called("fclose "), called("MoveFileExA "));
    } else {
      EXPECT_EQ(status, kExitFailure) << fault.call;
      EXPECT_EQ(Read(directory + "/data.bin"), "old") << fault.call;
      EXPECT_NE(errors.find(fault.message), std::string::npos) << fault.call << ": " << errors;
    }
  }
}

}  // namespace
