#pragma once
// Paths are wide text inside the program and UTF-8 bytes for the system.

#include "shared/Common/CharConvert.h"

#include <string>
#include <string_view>

namespace filepath {

inline std::string toNative(std::wstring_view path) { return convert::WideToUtf8(path); }
inline std::wstring fromNative(std::string_view path) { return convert::Utf8ToWide(path); }

} // namespace filepath
