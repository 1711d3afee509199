#pragma once
// Text to unsigned long as a wide string stream reads it.

#include "shared/Common/StringUtil.h"

#include <string_view>

// Leading white space skipped, the longest decimal prefix read; 0 when no
// number can be read. Nothing is reported.
inline unsigned long stringToULong(std::wstring_view text) { return fromWideString<unsigned long>(text); }
