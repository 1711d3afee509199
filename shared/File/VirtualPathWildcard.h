#pragma once
// File-name wildcards, matched through a regular expression: "*" and "<"
// match any run of characters, "?" and ">" any one character, '"' a literal
// dot; every other character matches itself. Names match as a whole and
// without regard to case.

#include "shared/Common/RegEx.h"

#include <optional>
#include <string>

// The regular expression that a wildcard pattern stands for.
std::wstring wildcardToRegex(const std::wstring& pattern);

// Whether the whole name matches the pattern. The cache holds the compiled
// pattern: empty at first, filled by the first call and used by every later
// call (whatever pattern it passes), so a caller matching many names against
// one pattern compiles it once.
bool matchesWildcard(const std::wstring& name, const std::wstring& pattern, std::optional<CRegEx::Compiled>& cache);

// The same, compiling the pattern on every call.
bool matchesWildcard(const std::wstring& name, const std::wstring& pattern);
