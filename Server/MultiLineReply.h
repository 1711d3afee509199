#pragma once
// FTP multi-line replies (RFC 959): every line but the last as
// "<code>-<line>\r\n", the last as "<code> <line>\r\n".

#include <string>
#include <string_view>

// Splits the message at line feeds (empty lines dropped), removes every
// carriage return from each line, and formats the lines with the code. A
// message without any line gives "<code> \r\n".
std::wstring formatMultiLineReply(std::wstring_view message, std::wstring_view code);
