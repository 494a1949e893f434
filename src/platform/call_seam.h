// A seam at the start of every Windows platform call. The shipped program
// links the empty definition (platform/call_seam.cpp, a library of its own
// that qv_platform links after itself); a test build of the installer defines
// NotePlatformCall in its own executable, so that the empty one is never
// pulled in, to count the calls, end the process at a chosen one, or make a
// chosen one fail.
//
// Calls whose number depends on the timing of window messages (the window
// procedure's default handling, the message loop) carry no seam.
#pragma once

#define QV_PLATFORM_CALLS(X)                                                                   \
  X(IsLeadByte) X(StartDirectorySearch) X(NextDirectoryEntry) X(CloseDirectorySearch)          \
  X(GetDirectoryFreeSpace) X(LastSystemError) X(FileOpen) X(FileRead) X(FileWrite) X(FileSeek) \
  X(FileLength) X(FileFlush) X(FileSync) X(FileClose) X(FileCloseAll) X(QueryPath)             \
  X(FileOpensForReplace) X(FileDelete) X(FileDeleteAtRestart) X(FileRename)                    \
  X(FileCopyHiddenSystem) X(FileReplace) X(FindFileIdentity)                                   \
  X(ExitProgram) X(GetSystemFolder) X(StartProgramAndWait) X(RegistryOpenKey)                  \
  X(RegistryQueryValue) X(RegistrySetValue) X(RegistryCloseKey) X(FindPayloadResource)         \
  X(PayloadResourceSize) X(LoadPayloadResource) X(LockPayloadResource) X(PlatformIsWindows)    \
  X(RegisterWindowClass) X(CreatePlatformWindow) X(GetScreenMetric) X(SetClassBackground)      \
  X(GetWindowClientRect) X(SetWindowFont) X(ShowPlatformWindow) X(UpdatePlatformWindow)        \
  X(SetKeyboardFocus) X(MovePlatformWindow) X(ListAddString) X(ListSetTopIndex)                \
  X(ShowMessageBox) X(PostQuit) X(HoldNamedMutex)

enum class PlatformCall {
#define QV_PLATFORM_CALL_ENUM(name) name,
  QV_PLATFORM_CALLS(QV_PLATFORM_CALL_ENUM)
#undef QV_PLATFORM_CALL_ENUM
};

// True when the call is to return its failure without acting. Only the
// resource loads heed it (LoadPayloadResource, LockPayloadResource); the
// shipped seam always returns false.
bool NotePlatformCall(PlatformCall call);
