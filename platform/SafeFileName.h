#pragma once
// File names made from names chosen by the program's callers (shared
// blocks, services): ASCII letters, digits, '_', '-', '{' and '}' stay, every
// other byte of the UTF-8 name becomes %XX. No such name can reach outside
// its folder, and different names never share a file.

#include <string>
#include <string_view>

namespace platform {

std::string safeFileName(std::string_view name);

} // namespace platform
