#pragma once
// The UTF-8 codec under every wide/narrow conversion of the program. Wide
// text holds one code point per wchar_t (UTF-32 on this platform).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// A Unicode scalar value: at most U+10FFFF and no surrogate.
constexpr bool isScalarValue(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// Decodes the code point at text[pos] and advances pos. An ill-formed
// sequence (overlong form, surrogate, above U+10FFFF, cut short, stray
// continuation byte) gives U+FFFD, consumes one byte and clears `wellFormed`.
char32_t decodeOne(std::string_view text, std::size_t& pos, bool& wellFormed);

// Appends the UTF-8 form of a code point; a value that is no scalar value
// is written as U+FFFD.
void appendEncoded(std::string& out, char32_t cp);

// Lenient forms: ill-formed input becomes U+FFFD, as the system converters do.
std::wstring decode(std::string_view text);
std::string encode(std::wstring_view text);

// Strict forms: false (and `out` unspecified) on the first ill-formed
// sequence or non-scalar unit.
bool decodeStrict(std::string_view text, std::wstring& out);
bool encodeStrict(std::wstring_view text, std::string& out);

bool isWellFormed(std::string_view text);

} // namespace platform::utf8
