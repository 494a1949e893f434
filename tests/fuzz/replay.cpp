// Runs a fuzz target once on every file of the directories or files it is
// given, so that a corpus also serves as an ordinary test.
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

int Replay(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "replay: %s: no such file or directory\n", path.c_str());
    return 1;
  }
  if (S_ISDIR(info.st_mode)) {
    int count = 0;
    DIR* dir = opendir(path.c_str());
    while (const dirent* item = dir ? readdir(dir) : nullptr) {
      const std::string name = item->d_name;
      if (name != "." && name != "..") count += Replay(path + "/" + name);
    }
    if (dir) closedir(dir);
    return count;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) count += Replay(argv[i]);
  std::printf("replayed %d inputs\n", count);
  return 0;
}
