// Text in the system's ANSI code page, where a lead byte and the byte after
// it are one character: the one place that steps through such text and cuts
// it, so that no cut ever keeps half of a double-byte character.
#pragma once

#include <cstddef>

// Bytes of the character that starts at `text`: 2 for a lead byte followed by
// a byte, else 1.
std::size_t CharacterLength(const char* text);

// How many of the first `length` bytes of `text` to keep when the text is cut
// after them: `length`, or one less when the last of them is the lead byte of
// a character whose second byte lies beyond.
std::size_t WholeCharacterPrefix(const char* text, std::size_t length);

// The start of the last character of `text`, or null when `text` is empty.
const char* LastCharacter(const char* text);
