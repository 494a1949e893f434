/*
 * Answers lead-byte questions from a 256-bit table that starts empty, that tests extend by
 * inclusive ranges, and that is emptied again by the reset registered during static
 * initialization.
 */
#include "platform/code_page.h"

#include <bitset>

#include "platform_fake/call_log.h"
#include "platform_fake/host_code_page.h"

namespace {

std::bitset<256>& LeadBytes() {
  static std::bitset<256> lead;
  return lead;
}

const bool registered = (HostOnReset(&HostClearLeadBytes), true);

}  // namespace

bool IsLeadByte(unsigned char byte) { return LeadBytes().test(byte); }

void HostAddLeadBytes(unsigned char first, unsigned char last) {
  for (unsigned value = first; value <= last; ++value) LeadBytes().set(value);
}

void HostClearLeadBytes() { LeadBytes().reset(); }
