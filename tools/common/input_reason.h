// Why an input of the tools is not a file they read, or null when it is one
// (or does not exist: opening it says so).
#pragma once

#include "platform/files.h"

inline const char* NotAFileReason(InputKind kind) {
  switch (kind) {
    case InputKind::Directory: return "is a directory";
    case InputKind::Device: return "is a device, not a file";
    default: return nullptr;
  }
}
