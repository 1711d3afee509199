#pragma once
// The "TRUE"/"FALSE" texts of truth values in CSV files.

#include <optional>
#include <string>
#include <string_view>

// True when the text contains "TRUE" in any mix of case or is exactly "1";
// otherwise false when it contains "FALSE" in any mix of case or is exactly
// "0"; otherwise nothing. A text holding both words is true.
std::optional<bool> parseBool(std::wstring_view text);

// "TRUE" or "FALSE".
std::wstring boolToText(bool value);
