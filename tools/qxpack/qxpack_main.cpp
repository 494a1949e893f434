// qxpack: compresses files into the installer's payload format, decompresses
// payloads and shows what a payload holds. Arguments only; the work is in
// qxpack_io.cpp and qxpack_info.cpp.
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/encoder.h"
#include "codec/payload_format.h"
#include "qxpack_io.h"
#include "standard_output.h"

namespace {

// Repeats limits kept elsewhere: the levels of ParseLevel, the stream limit of qxpack_input.h and
// the exit codes of qxpack_io.h. A change there needs one here.
const char kUsage[] =
    "Usage: qxpack compress [-1 .. -9] [-T N | --single-stream] [-f] IN OUT\n"
    "       qxpack compress [-1 .. -9] [-T N | --single-stream] [-f] -c IN\n"
    "       qxpack decompress [-f] IN OUT\n"
    "       qxpack decompress -c IN\n"
    "       qxpack info IN\n"
    "       qxpack --version\n"
    "\n"
    "compress    writes IN as a payload resource to OUT; -9 (the default) gives\n"
    "            the smallest output, -1 is the fastest\n"
    "decompress  writes the file that the payload IN decodes to as OUT\n"
    "info        shows the header of the payload IN and what its tokens do\n"
    "\n"
    "  -T, --threads N      compress on at most N threads at once (0, the default:\n"
    "                       one per core); the output is the same for every N\n"
    "      --single-stream  parse the input whole on one thread (-6 .. -9): a few\n"
    "                       bytes less on inputs over 4 MiB, in many times the time\n"
    "  -f, --force          replace an existing OUT; write compressed bytes to a\n"
    "                       terminal\n"
    "  -c, --stdout         write to standard output (OUT is \"-\")\n"
    "  -V, --version        show the version and the payload format written\n"
    "\n"
    "\"-\" as IN or OUT is standard input or output; IN may also be a pipe,\n"
    "read up to 4 GiB - 1 bytes. An existing OUT is kept unless -f is given, and\n"
    "is replaced only once the new one is complete; a symbolic link OUT is\n"
    "written through to its file and stays. A progress bar is drawn on standard\n"
    "error for large inputs when it is a terminal.\n"
    "\n"
    "Exit status: 0 success; 1 an input that cannot be read or is not a file, a\n"
    "corrupt payload, an output refused or not written; 2 a usage error.\n";

// `detail` is passed even to a format without %s, which is allowed: printf functions ignore
// surplus arguments. A text beyond 255 characters is cut before the hint is added, so the hint
// stays whole.
int UsageError(const char* format, const char* detail = "") {
  char line[256];
  std::snprintf(line, sizeof line, format, detail);
  ReportError("%s (try 'qxpack --help')", line);
  return kExitUsage;
}

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool IsVersion(const char* argument) {
  return std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0;
}

int ShowVersion() {
  std::printf("qxpack (Quorvelle update) %s\n", QV_PROJECT_VERSION);
  // The precision stops the print after eight bytes, so the tag needs no terminating null.
  std::printf("payload format: tag %.8s, the decoded bytes' CRC-32 in the header\n",
              reinterpret_cast<const char*>(kPayloadTag));
  return kExitOk;
}

// "-1" .. "-9".
bool ParseLevel(const char* argument, int* level) {
  // The tests run from left to right and stop at the first mismatch, so no byte after the
  // terminator is read: "-" ends at its second character, "-12" fails at its third.
  if (argument[0] != '-' || argument[1] < '0' || argument[1] > '9' || argument[2] != '\0') return false;
  *level = argument[1] - '0';
  // `*level` is overwritten even when the digit is out of range; Run then ends with a usage error
  // and does not use it.
  return *level >= kMinEncodeLevel && *level <= kMaxEncodeLevel;
}

// A thread count, 0 .. kMostThreads, that is the whole of `text`.
bool ParseThreads(const char* text, unsigned* threads) {
  constexpr unsigned kMostThreads = 4096;
  // ThreadsText gives an empty text for a missing count, and it is refused here.
  if (*text == '\0') return false;
  unsigned value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<unsigned>(*text - '0');
    // Checked after each digit, so the value cannot wrap however long the text: it is at most 4096
    // * 10 + 9 = 40969 before the check.
    if (value > kMostThreads) return false;
  }
  *threads = value;
  return true;
}

// "-T N", "-TN", "--threads N", "--threads=N": the count's text, taking the
// next argument where it is separate; null when `argument` is none of them.
const char* ThreadsText(int argc, char** argv, int* i) {
  const char* const argument = argv[*i];
  // The exact forms come before the prefix test, which would match a bare "-T" too and return an
  // empty count without looking at the next argument.
  if (std::strcmp(argument, "-T") == 0 || std::strcmp(argument, "--threads") == 0) {
    if (*i + 1 >= argc) return "";
    // Advances the caller's index, so Run does not take the count for a file name. The next
    // argument is taken whatever it is: "-T -f" gives the count "-f", which ParseThreads refuses.
    return argv[++*i];
  }
  // "-T8" gives "8", and so does "--threads=8" below, after its ten characters.
  if (std::strncmp(argument, "-T", 2) == 0) return argument + 2;
  if (std::strncmp(argument, "--threads=", 10) == 0) return argument + 10;
  return nullptr;
}

// Returns the process's exit code. The command must come first; after it, options and file names
// may be mixed in any order.
int Run(int argc, char** argv) {
  if (argc < 2) return UsageError("no command given");
  const char* const command = argv[1];
  if (IsHelp(command)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (IsVersion(command)) return ShowVersion();

  const bool compress = std::strcmp(command, "compress") == 0;
  const bool decompress = std::strcmp(command, "decompress") == 0;
  const bool info = std::strcmp(command, "info") == 0;
  // An option ahead of the command ends here as well: "qxpack -9 compress" has the unknown command
  // "-9".
  if (!compress && !decompress && !info) return UsageError("unknown command '%s'", command);

  int level = kDefaultEncodeLevel;
  EncodeOptions encoding;
  // Without -f nothing is replaced; progress is on by default and no option turns it off.
  OutputOptions options{false, true};
  bool toStandardOutput = false;
  bool optionsEnded = false;
  std::vector<const char*> names;
  // The first matching test takes the argument. ParseLevel stores the level itself, so its branch
  // is empty, and a later level replaces an earlier one: "-1 -9" compresses at 9.
  for (int i = 2; i < argc; ++i) {
    const char* const argument = argv[i];
    // A lone "-" is a name, the standard stream. After "--" everything is a name, so a file called
    // "-f" can be given.
    if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
      names.push_back(argument);
    } else if (std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (IsHelp(argument)) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (IsVersion(argument)) {
      return ShowVersion();
    } else if (compress && ParseLevel(argument, &level)) {
    } else if (const char* threads = compress ? ThreadsText(argc, argv, &i) : nullptr) {
      // A missing count is an empty text and not null, so it gets this message and not the one for
      // an unknown option.
      if (!ParseThreads(threads, &encoding.threads)) return UsageError("invalid thread count '%s'", threads);
    } else if (compress && std::strcmp(argument, "--single-stream") == 0) {
      encoding.block_size = 0;
    } else if (!info && (std::strcmp(argument, "-f") == 0 || std::strcmp(argument, "--force") == 0)) {
      options.force = true;
    } else if (!info && (std::strcmp(argument, "-c") == 0 || std::strcmp(argument, "--stdout") == 0)) {
      toStandardOutput = true;
    } else {
      return UsageError("unknown option '%s'", argument);
    }
  }

  if (toStandardOutput) {
    if (names.size() != 1) return UsageError("%s -c takes one file: IN", command);
    // -c only supplies the OUT that was left out, so the commands see the same two names either
    // way. info does not accept -c and so cannot get here.
    names.push_back("-");
  }
  const std::size_t wanted = info ? 1 : 2;
  if (names.size() != wanted)
    return UsageError(info ? "%s takes one file: IN" : "%s takes two files: IN OUT", command);
  if (compress) return CompressFile(names[0], names[1], level, encoding, options);
  if (decompress) return DecompressFile(names[0], names[1], options);
  return ShowPayloadInfo(names[0], stdout);
}

}  // namespace

// Run has finished all its printing before FinishStandardOutput is entered with its exit code.
int main(int argc, char** argv) { return FinishStandardOutput("qxpack", Run(argc, argv)); }
