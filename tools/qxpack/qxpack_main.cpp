// qxpack: compresses files into the installer's payload format, decompresses
// payloads and shows what a payload holds. Arguments only; the work is in
// qxpack_io.cpp and qxpack_info.cpp.
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/encoder.h"
#include "qxpack_io.h"

namespace {

const char kUsage[] =
    "Usage: qxpack compress [-1 .. -9] IN OUT\n"
    "       qxpack decompress IN OUT\n"
    "       qxpack info IN\n"
    "\n"
    "compress    writes IN as a payload resource to OUT; -9 (the default) gives\n"
    "            the smallest output, -1 is the fastest\n"
    "decompress  writes the file that the payload IN decodes to as OUT\n"
    "info        shows the header of the payload IN and what its tokens do\n"
    "\n"
    "\"-\" as IN or OUT is standard input or output. OUT is replaced only once it\n"
    "is complete. A progress bar is drawn on standard error for large inputs\n"
    "when it is a terminal.\n";

int UsageError(const char* format, const char* detail = "") {
  char line[256];
  std::snprintf(line, sizeof line, format, detail);
  ReportError("%s (try 'qxpack --help')", line);
  return kExitUsage;
}

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

// "-1" .. "-9".
bool ParseLevel(const char* argument, int* level) {
  if (argument[0] != '-' || argument[1] < '0' || argument[1] > '9' || argument[2] != '\0') return false;
  *level = argument[1] - '0';
  return *level >= kMinEncodeLevel && *level <= kMaxEncodeLevel;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError("no command given");
  const char* const command = argv[1];
  if (IsHelp(command)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }

  const bool compress = std::strcmp(command, "compress") == 0;
  const bool decompress = std::strcmp(command, "decompress") == 0;
  const bool info = std::strcmp(command, "info") == 0;
  if (!compress && !decompress && !info) return UsageError("unknown command '%s'", command);

  int level = kDefaultEncodeLevel;
  bool optionsEnded = false;
  std::vector<const char*> names;
  for (int i = 2; i < argc; ++i) {
    const char* const argument = argv[i];
    if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
      names.push_back(argument);
    } else if (std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (IsHelp(argument)) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (compress && ParseLevel(argument, &level)) {
    } else {
      return UsageError("unknown option '%s'", argument);
    }
  }

  const std::size_t wanted = info ? 1 : 2;
  if (names.size() != wanted)
    return UsageError(info ? "%s takes one file: IN" : "%s takes two files: IN OUT", command);
  if (compress) return CompressFile(names[0], names[1], level, true);
  if (decompress) return DecompressFile(names[0], names[1], true);
  return ShowPayloadInfo(names[0], stdout);
}
