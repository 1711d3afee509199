#pragma once
// The character sets of the FTP control connection: command lines and
// replies travel as UTF-8 while the client has UTF-8 on (the default), and
// in windows-1252 after "OPTS UTF8 OFF". Bytes that are no character of
// the set decode to U+FFFD; characters the set lacks encode as '?'.

#include <string>
#include <string_view>

namespace ftptext {

std::wstring decode(std::string_view bytes, bool utf8);
std::string encode(std::wstring_view text, bool utf8);

} // namespace ftptext
