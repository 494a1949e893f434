#include "platform/code_page.h"

// Names on POSIX are bytes: no byte starts a double-byte character.
bool IsLeadByte(unsigned char) { return false; }
