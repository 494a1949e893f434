/*
 * Asks Windows whether a byte starts a double-byte character.
 */
#include "platform/code_page.h"
#include "platform/call_seam.h"

#include <windows.h>

bool IsLeadByte(unsigned char byte) {
  NotePlatformCall(PlatformCall::IsLeadByte);
  return IsDBCSLeadByte(byte) != FALSE;
}
