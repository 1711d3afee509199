#pragma once
// The C library's message text for an errno value, as a log line shows it.

#include <cstddef>
#include <string>

// Longest text errnoText gives, in characters.
inline constexpr std::size_t kErrnoTextMaxLength = 254;

// Replaces the output with the message for the errno value, cut to
// kErrnoTextMaxLength characters.
void errnoText(std::wstring& output, int errnum);
