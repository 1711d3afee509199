#pragma once
// The one place where wide text (inside the program) meets narrow text
// (files, sockets, libraries). Wide strings hold one code point per wchar_t
// (UTF-32 on this platform); narrow strings are UTF-8. The ANSI code page of
// this platform is UTF-8 too, so CP_ACP and CP_UTF8 convert alike.
//
// Ill-formed input is no error: each byte of an ill-formed UTF-8 sequence
// becomes U+FFFD, and a wide value that is no Unicode scalar value (a
// surrogate, anything above U+10FFFF) becomes the UTF-8 form of U+FFFD. An
// empty text converts to an empty one without further ado. Any other code
// page fails: the result is empty, the last error ERROR_INVALID_PARAMETER,
// and one ERROR line goes to the "server" logger.

#include "platform/Win32Types.h"

#include <string>
#include <string_view>

namespace convert {

std::wstring MbToWide(std::string_view text, UINT codePage = CP_UTF8);
std::string WideToMb(std::wstring_view text, UINT codePage = CP_UTF8);

inline std::string WideToUtf8(std::wstring_view text) { return WideToMb(text, CP_UTF8); }
inline std::wstring Utf8ToWide(std::string_view text) { return MbToWide(text, CP_UTF8); }

// Buffer forms, counted like the system's buffer conversions: return the
// count written (bytes or wide characters); a capacity of 0 returns the count
// needed and writes nothing; a terminating zero follows the text when the
// count is below the capacity. Returns 0 with the last error
// ERROR_INSUFFICIENT_BUFFER when the text does not fit, ERROR_INVALID_PARAMETER
// for a null or empty input, a negative capacity or another code page.
int MbToWideBuf(const char* text, int length, UINT codePage, wchar_t* buffer, int capacity);
int WideToUtf8Buf(const wchar_t* text, int length, char* buffer, int capacity);

// True when the bytes are well-formed UTF-8: no overlong forms, no stray
// continuation bytes, no sequence cut off at the end, no surrogates, nothing
// above U+10FFFF (so no five- or six-byte forms either).
bool IsUtf8(const char* bytes, size_t length);

// UTF-16 forms, for rules that count UTF-16 units or hash UTF-16LE bytes.
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);
// The UTF-16LE byte image of a wide text (what Windows hashes as "the text").
std::string WideToUtf16LeBytes(std::wstring_view text);

} // namespace convert
