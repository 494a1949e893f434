// Text forms that qxf prints.
#pragma once

#include <cstdint>
#include <string>

// `seconds` since 1970-01-01 UTC as "YYYY-MM-DDThh:mm:ssZ".
std::string FormatUtcTime(std::uint32_t seconds);

// `name` with every byte below 0x20, 0x7F and "\" written as \xNN, so that a
// name always prints as one line and reads back unambiguously.
std::string PrintableName(const char* name);

// One line on standard error, "qxf: " and the text.
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The system's words for errno `error` ("No such file or directory"), or
// "reason unknown" for 0.
const char* SystemReason(int error);
