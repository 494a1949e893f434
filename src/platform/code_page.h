// The system's ANSI code page.
#pragma once

// True when `byte` starts a double-byte character in the ANSI code page
// (IsDBCSLeadByte on Windows). Such a byte and the next one are one character.
bool IsLeadByte(unsigned char byte);
