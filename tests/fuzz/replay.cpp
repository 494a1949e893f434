// Runs a fuzz target once on every file of the directories or files it is
// given, so that a corpus also serves as an ordinary test. A path that
// cannot be read, or no input at all, fails the run: a corpus that went
// missing tests nothing.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Replays `path` and what it holds; counts the inputs run into `count`.
// Returns 0 when a path could not be read.
int Replay(const std::string& path, int& count) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "replay: %s: no such file or directory\n", path.c_str());
    return 0;
  }
  if (S_ISDIR(info.st_mode)) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
      std::fprintf(stderr, "replay: %s: cannot open the directory\n", path.c_str());
      return 0;
    }
    int ok = 1;
    while (const dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name != "." && name != "..") ok &= Replay(path + "/" + name, count);
    }
    closedir(dir);
    return ok;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "replay: %s: cannot read the file\n", path.c_str());
    return 0;
  }
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ++count;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH...\n", argv[0]);
    return 2;
  }
  int count = 0;
  int ok = 1;
  for (int i = 1; i < argc; ++i) ok &= Replay(argv[i], count);
  std::printf("replayed %d inputs\n", count);
  if (count == 0) std::fprintf(stderr, "replay: no inputs\n");
  return ok && count > 0 ? 0 : 1;
}
