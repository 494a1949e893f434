// The host's ANSI code page: single-byte unless a test names lead bytes.
#pragma once

// Makes the bytes from `first` to `last` lead bytes (cp932 has 0x81-0x9F and 0xE0-0xFC).
void HostAddLeadBytes(unsigned char first, unsigned char last);
void HostClearLeadBytes();
