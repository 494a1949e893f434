// qxf: the command line. Parses the arguments and the environment and hands
// the work to qxf_commands.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fatal_error.h"
#include "qxf_commands.h"
#include "qxf_text.h"

namespace {

const char kUsage[] =
    "Usage: qxf list ARCHIVE\n"
    "       qxf verify ARCHIVE\n"
    "       qxf extract [--windows-names] ARCHIVE [NAMES...] [-C DIR]\n"
    "       qxf create ARCHIVE [FILES...]\n"
    "       qxf rebuild ARCHIVE FILES...\n"
    "\n"
    "  list     show each entry's name, size, time (UTC) and data offset\n"
    "  verify   check the archive; one line per problem found\n"
    "  extract  write the entries (or those NAMES, matched without regard to the\n"
    "           case of A-Z) into DIR or the current directory; only bare file\n"
    "           names are written, and --windows-names refuses on every system\n"
    "           what Windows refuses (device names, trailing dots and spaces,\n"
    "           <>\"|?*), as the Windows build always does\n"
    "  create   make a new archive of FILES; refuses an ARCHIVE that exists\n"
    "  rebuild  replace the entries named like FILES (without regard to case)\n"
    "           and add the others, writing beside ARCHIVE and swapping\n"
    "\n"
    "SOURCE_DATE_EPOCH, when set, caps the times taken from FILES.\n"
    "Exit status: 0 success, 1 failure or problems found, 2 usage error,\n"
    "4 to 16 the archive code's own errors.\n";

int UsageError(const char* format, const char* argument) {
  std::fputs("qxf: ", stderr);
  std::fprintf(stderr, format, argument);
  std::fputs("\nTry 'qxf --help'.\n", stderr);
  return kExitUsage;
}

bool IsOption(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

// SOURCE_DATE_EPOCH: decimal seconds; unset or empty means no cap.
bool TimeLimitFromEnvironment(std::uint32_t* limit) {
  *limit = 0xFFFFFFFFu;
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || text[0] == '\0') return true;
  std::uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  *limit = static_cast<std::uint32_t>(value);
  return true;
}

int RunExtract(int count, char** arguments) {
  ExtractRequest request{nullptr, {}, nullptr, false};
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (!optionsEnd && std::strcmp(argument, "--") == 0) {
      optionsEnd = true;
    } else if (!optionsEnd && std::strcmp(argument, "-C") == 0) {
      if (i + 1 >= count) return UsageError("%s needs a directory", argument);
      if (request.directory != nullptr) return UsageError("%s given twice", argument);
      request.directory = arguments[++i];
    } else if (!optionsEnd && std::strcmp(argument, "--windows-names") == 0) {
      request.windowsNames = true;
    } else if (!optionsEnd && IsOption(argument)) {
      return UsageError("unknown option %s", argument);
    } else if (request.archive == nullptr) {
      request.archive = argument;
    } else {
      request.names.push_back(argument);
    }
  }
  if (request.archive == nullptr) return UsageError("%s needs an ARCHIVE", "extract");
  return ExtractEntries(request);
}

// ARCHIVE and FILES, with "--" ending the options (there are none).
int RunWrite(const char* command, int count, char** arguments) {
  const char* archive = nullptr;
  std::vector<const char*> files;
  bool optionsEnd = false;
  for (int i = 0; i < count; ++i) {
    if (!optionsEnd && std::strcmp(arguments[i], "--") == 0) {
      optionsEnd = true;
    } else if (!optionsEnd && IsOption(arguments[i])) {
      return UsageError("unknown option %s", arguments[i]);
    } else if (archive == nullptr) {
      archive = arguments[i];
    } else {
      files.push_back(arguments[i]);
    }
  }
  const bool rebuild = std::strcmp(command, "rebuild") == 0;
  if (archive == nullptr) return UsageError("%s needs an ARCHIVE", command);
  if (rebuild && files.empty()) return UsageError("%s needs at least one FILE", command);
  std::uint32_t timeLimit = 0;
  if (!TimeLimitFromEnvironment(&timeLimit)) {
    ReportError("SOURCE_DATE_EPOCH is not a number of seconds: %s", std::getenv("SOURCE_DATE_EPOCH"));
    return kExitFailure;
  }
  return rebuild ? RebuildArchiveFrom(archive, files, timeLimit) : CreateArchiveFrom(archive, files, timeLimit);
}

int RunOneArchive(const char* command, int count, char** arguments, int (*work)(const char*)) {
  if (count == 1 && std::strcmp(arguments[0], "--") != 0 && IsOption(arguments[0]))
    return UsageError("unknown option %s", arguments[0]);
  if (count == 2 && std::strcmp(arguments[0], "--") == 0) return work(arguments[1]);
  if (count != 1) return UsageError("%s takes exactly one ARCHIVE", command);
  return work(arguments[0]);
}

}  // namespace

int main(int argc, char** argv) {
  ReportFatalErrorsOnConsole("qxf");
  if (argc < 2) return UsageError("%s", "no command given");
  const char* command = argv[1];
  const int count = argc - 2;
  char** arguments = argv + 2;
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (std::strcmp(command, "list") == 0) return RunOneArchive(command, count, arguments, ListArchive);
  if (std::strcmp(command, "verify") == 0) return RunOneArchive(command, count, arguments, VerifyArchiveFile);
  if (std::strcmp(command, "extract") == 0) return RunExtract(count, arguments);
  if (std::strcmp(command, "create") == 0 || std::strcmp(command, "rebuild") == 0)
    return RunWrite(command, count, arguments);
  return UsageError("unknown command %s", command);
}
