// A name as the test platform keys it: folded as Windows compares names.
#pragma once

#include <string>

#include "platform/name_case.h"

inline std::string Folded(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) c = static_cast<char>(FoldNameLetter(static_cast<unsigned char>(c)));
  return folded;
}
