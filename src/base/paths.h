// The path rules of the game directory: splitting and joining paths in the
// ANSI code page, where a double-byte character is one unit and its second
// byte is never taken for a separator or a dot.
#pragma once

#include <cstddef>

constexpr unsigned kPathSize = 260;         // paths: at most 259 characters and the terminator
constexpr std::size_t kDriveSize = 3;       // "C:" and the terminator
constexpr std::size_t kPathPartSize = 256;  // directory, file name, extension

// Splits `path` into drive ("C:" or empty), directory (up to and including the
// last "\" or "/"), file name (up to the last dot after the directory) and
// extension (from that dot). Any output may be null. A part that does not fit
// its buffer is cut, never inside a double-byte pair; the result is false
// when any part, asked for or not, would be cut.
bool SplitPath(const char* path, char* drive, char* directory, char* fileName, char* extension);

// Joins the parts into `result` (kPathSize bytes); any part may be null or
// empty. A drive gives its first character and ":"; a directory gets a "\"
// unless it ends with "\" or "/"; an extension gets a dot unless it starts
// with one. A result of more than 259 characters is cut, never inside a
// double-byte pair, and the result is false.
bool JoinPath(const char* drive, const char* directory, const char* fileName,
              const char* extension, char* result);

// The drive and directory of `base` with the file name and extension of
// `name`, in `result` (kPathSize bytes). Refuses (false, and `result` empty)
// an input that SplitPath would cut and a result of more than 259 characters.
bool PathInDirectory(const char* base, const char* name, char* result);

// PathInDirectory in GameDirectory: where every file of the game is read or
// written. A caller treats a refusal as a file that cannot be found or made.
bool GamePath(const char* name, char* result);

// Where the file name of `path` starts (after its last "\" or "/") and where
// its extension starts (its last dot from there on, else its end), found by
// whole characters as SplitPath finds them, whatever the length of `path`.
std::size_t NameStart(const char* path);
std::size_t ExtensionStart(const char* path);

// 1 when a directory search for `path` finds an entry, 0 otherwise. `path` is
// a pattern ("*" and "?" in its last part match any characters), and a
// directory counts as found as well as a file. It tells whether a name is
// taken, never that a plain file is there (QueryPath tells the kinds apart).
int FileExists(const char* path);
