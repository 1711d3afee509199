#pragma once
// Log text that cannot break a log line: carriage returns, line feeds, tabs
// and every other control character (C0, DEL, C1), the Unicode line and
// paragraph separators and the bidirectional overrides are written as
// escapes ("\r", "\n", "\t", "\x1b", "\u2028"). Every log statement's
// message and every client value of the mapped logging context goes through
// it, so nothing a client sends can start a line of its own or make one
// look like another. A backslash stays as it is.
//
//   std::wstring storage;
//   logger->forcedLog(level, logSafeText(message, storage), location);

#include <string>
#include <string_view>

// The text itself when it needs no escape, else its escaped form, made in
// `storage`.
const std::wstring& logSafeText(const std::wstring& text, std::wstring& storage);
// The escaped form of the text.
std::wstring escapeLogText(std::wstring_view text);
