// How Windows compares file names here: the letters A to Z equal a to z,
// every other byte (double-byte characters' too) only itself. The archive's
// name order and the POSIX directory search follow the same rule.
#pragma once

inline unsigned char FoldNameLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
