// The stream record behind PlatformFile in the Windows build, shared by the
// installer's file service and the tools' one.
#pragma once

#include <cstdio>

struct PlatformFile {
  std::FILE* stream;
  char* buffer;  // the stream's buffer, or null for the run time's own
};
