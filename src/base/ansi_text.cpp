/*
 * Steps through text from the front, because a second byte can have a lead byte's value and cannot
 * be told apart alone.
 */
#include "base/ansi_text.h"

#include "platform/code_page.h"

std::size_t CharacterLength(const char* text) {
  return (IsLeadByte(static_cast<unsigned char>(text[0])) && text[1] != '\0') ? 2 : 1;
}

std::size_t WholeCharacterPrefix(const char* text, std::size_t length) {
  std::size_t kept = 0;
  while (kept < length) {
    const std::size_t unit = IsLeadByte(static_cast<unsigned char>(text[kept])) ? 2 : 1;
    // For 'a', 'b' and a lead byte with length 3, kept stays at 2.
    if (kept + unit > length) break;
    kept += unit;
  }
  return kept;
}

const char* LastCharacter(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p != '\0'; p += CharacterLength(p)) last = p;
  return last;
}
