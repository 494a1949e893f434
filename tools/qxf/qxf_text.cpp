/*
 * Turns times, names and errno values into text, and writes error lines to standard error; the
 * functions keep no state between calls.
 */
#include "qxf_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string FormatUtcTime(std::uint32_t seconds) {
  // Days to a civil date in the proleptic Gregorian calendar (eras of 400 years).
  const std::int64_t days = seconds / 86400;
  const std::uint32_t rest = seconds % 86400;
  // Shifts day 0 to 0000-03-01. With years starting in March the leap day comes last, so it does
  // not disturb the month lengths. For seconds 0, z is 719468, era 4, dayOfEra 135080, yearOfEra
  // 369 and dayOfYear 306.
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Month 0 is March. Day 306 gives index 10, which becomes month 1 and day 1.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  // January and February belong to the March year begun before them, hence the 1: 369 + 1600 + 1
  // is 1970.
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02u:%02u:%02uZ", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), rest / 3600, rest / 60 % 60,
                rest % 60);
  return text;
}

std::string PrintableName(const char* name) {
  std::string text;
  // Read as unsigned, bytes from 0x80 up do not compare as negative, so UTF-8 names pass
  // unchanged.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    if (*p < 0x20 || *p == 0x7F || *p == '\\') {
      // Room for the backslash, the x, two digits and the terminator; a newline becomes \x0A.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", *p);
      text += escape;
    } else {
      text += static_cast<char>(*p);
    }
  }
  return text;
}

void ReportError(const char* format, ...) {
  std::fputs("qxf: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
}

const char* SystemReason(int error) { return error != 0 ? std::strerror(error) : "reason unknown"; }
