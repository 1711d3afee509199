#pragma once
// The program's command line: the words after the program path, cut at every
// hyphen, slash and blank. Quotes mean nothing; keywords match whole tokens
// without regard to case.

#include <string>
#include <string_view>
#include <vector>

namespace commandline {

inline constexpr std::wstring_view kSeparators = L"-/ ";

inline constexpr std::wstring_view kService = L"Service";

// The arguments joined by blanks, as one command line, then cut into tokens.
std::vector<std::wstring> splitArguments(int argc, char** argv);

// True when some token equals the keyword (case ignored).
bool hasToken(const std::vector<std::wstring>& tokens, std::wstring_view keyword);

} // namespace commandline
