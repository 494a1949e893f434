// Whether an archive entry's name may be written as a file inside a chosen
// directory. The names are refused, never rewritten into something else.
#pragma once

enum class EntryNameRules {
  Portable,  // refused everywhere: see IsBareEntryName
  Windows    // also what Windows would read as a device or cut off
};

// True when `name` is a bare file name: not empty, not "." or "..", and free of
// "/", "\", ":" (so of drives and streams too) and of control bytes 0x01 to
// 0x1F and 0x7F. Under EntryNameRules::Windows it is moreover no device name
// (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9, LPT1 to LPT9 and the
// superscript forms COM¹ and the like, in any case,
// with or without an extension), does not end in a dot or a space and holds
// none of < > " | ? *. A byte that is part of a double-byte character is
// judged like any other, so such a name may be refused but is never let through.
bool IsBareEntryName(const char* name, EntryNameRules rules);
