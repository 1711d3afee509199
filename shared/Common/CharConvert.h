#pragma once
// The one place where wide text (inside the program) meets narrow text
// (files, sockets, libraries). Wide strings hold one code point per wchar_t
// (UTF-32 on this platform); narrow strings are UTF-8. The ANSI code page of
// this platform is UTF-8 too, so CP_ACP and CP_UTF8 convert alike.

#include "platform/Win32Types.h"

#include <string>
#include <string_view>

namespace convert {

std::wstring MbToWide(std::string_view text, UINT codePage = CP_UTF8);
std::string WideToMb(std::wstring_view text, UINT codePage = CP_UTF8);

inline std::string WideToUtf8(std::wstring_view text) { return WideToMb(text, CP_UTF8); }
inline std::wstring Utf8ToWide(std::string_view text) { return MbToWide(text, CP_UTF8); }

// Buffer forms: return the count written; a terminating zero follows the text
// when the count is below the capacity. Returns 0 when the text does not fit.
int MbToWideBuf(const char* text, int length, UINT codePage, wchar_t* buffer, int capacity);
int WideToUtf8Buf(const wchar_t* text, int length, char* buffer, int capacity);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsUtf8(const char* bytes, size_t length);

// UTF-16 forms, for rules that count UTF-16 units or hash UTF-16LE bytes.
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);
// The UTF-16LE byte image of a wide text (what Windows hashes as "the text").
std::string WideToUtf16LeBytes(std::wstring_view text);

} // namespace convert
