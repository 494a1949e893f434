// What the test platform's file service offers tests beyond the calls it records
// ("fopen", "fread", "fwrite", "fseek", "filelength", "fflush", "fsync",
// "fclose", "_fcloseall", "DeleteFileA", "MoveFileExA" (the replace, and
// with " (rename)" or " (restart)" at the end the rename and the delayed
// delete), "SetFileAttributesA",
// "GetFileAttributesA", "CreateFileA"), which
// HostFailCall can fail and HostKillAtCall can end the process at
// (call_log.h). A read-only file is one without write permission bits; a
// file held by another program is one whose CreateFileA the test fails.
#pragma once

#include <cstddef>

// Streams opened through FileOpen and not closed yet.
std::size_t HostOpenFileCount();

// Another program keeps a view of the file at `path` mapped, its handles
// closed, as Wine shows it: a replace onto the file fails, its delete reports
// success and leaves it where it is, a rename moves it (the view goes with the
// file, whatever its name). Until HostResetPlatform.
void HostMapView(const char* path);
