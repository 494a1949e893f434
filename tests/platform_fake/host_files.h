// What the test platform's file service offers tests beyond the calls it records
// ("fopen", "fread", "fwrite", "fseek", "filelength", "fflush", "fsync",
// "fclose", "_fcloseall", "DeleteFileA", "MoveFileExA" (the replace, and
// with " (rename)" or " (restart)" at the end the rename and the delayed
// delete), "SetFileAttributesA",
// "GetFileAttributesA", "CreateFileA"), which
// HostFailCall can fail and HostKillAtCall can end the process at
// (call_log.h). A read-only file is one without write permission bits.
//
// Beyond the faults, the calls keep Windows' rules for open files: a handle
// opens only when it asks for no access that the handles already there do
// not share, and shares all the access they have (else error 32); FileOpen's
// streams read or write sharing both, never deletion; a replace onto a file
// open anywhere, mapped or deleted fails (error 5); a rename or a delete
// needs deletion shared, and a file deleted while open keeps its name until
// its last handle closes. tests/common/file_rules_cases.h holds the rules as
// a table that also runs on Win32.
#pragma once

#include <cstddef>

// Streams opened through FileOpen and not closed yet.
std::size_t HostOpenFileCount();

// Another program keeps a view of the file at `path` mapped, its handles
// closed, as Wine shows it: a replace onto the file fails, its delete reports
// success and leaves it where it is, a rename moves it (the view goes with the
// file, whatever its name). Until HostResetPlatform.
void HostMapView(const char* path);
void HostUnmapView(const char* path);

enum HostShare : unsigned { HostShareRead = 1, HostShareWrite = 2, HostShareDelete = 4 };
// Another program holds the existing file at `path` open for reading,
// sharing `share` (HostShare bits), until HostReleaseFile or
// HostResetPlatform. False when the rules refuse it the file.
bool HostHoldFile(const char* path, unsigned share);
void HostReleaseFile(const char* path);

// The Windows error of the last file call that these rules refused (5, 32),
// or 0 when it was not refused by them.
unsigned long HostLastFileError();
