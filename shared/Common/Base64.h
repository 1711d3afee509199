#pragma once
// Base64 of RFC 4648: the standard alphabet with "=" padding, and the
// URL-safe alphabet without padding. Byte strings are narrow strings holding
// arbitrary bytes; the wide forms go through UTF-8. Encoded text is never
// broken into lines.
//
// The decoders skip white space (blank, tab, CR, LF), since identity
// providers and mail bodies wrap long values, and stop at the first "=" in
// the third or fourth place of a group. Any other character outside the
// alphabet, or a final group of a single character, makes the text invalid:
// the decoders then return no value so callers can refuse the input.
//
// Every function is safe to call from any number of threads at once.

#include <optional>
#include <string>
#include <string_view>

// Standard Base64, padded with "=" to a multiple of 4 characters.
std::string base64Encode(std::string_view bytes);

// The bytes of a standard Base64 text; no value when the text is invalid.
std::optional<std::string> base64Decode(std::string_view text);

// The standard Base64 of the text's UTF-8 form.
std::wstring base64EncodeWide(std::wstring_view text);

// The decoded bytes read as UTF-8; no value when the Base64 text is invalid.
std::optional<std::wstring> base64DecodeWide(std::wstring_view text);

// URL-safe Base64 ("-" and "_" in place of "+" and "/"), without padding:
// one remaining byte gives 2 characters, two give 3.
std::string base64UrlEncode(std::string_view bytes);

// The URL-safe Base64 of the text's UTF-8 form.
std::wstring base64UrlEncodeWide(std::wstring_view text);

// The bytes of a URL-safe Base64 text (padding optional); no value when the
// text is invalid, including a length that leaves a remainder of 1 when
// divided by 4.
std::optional<std::string> base64UrlDecode(std::string_view text);
