// What the host file service offers tests beyond the calls it records
// ("fopen", "fread", "fwrite", "fseek", "filelength", "fflush", "fsync",
// "fclose", "_fcloseall", "remove", "DeleteFileA", "MoveFileExA"), which
// HostFailCall can fail and HostKillAtCall can end the process at
// (call_log.h).
#pragma once

#include <cstddef>

// Streams opened through FileOpen and not closed yet.
std::size_t HostOpenFileCount();
