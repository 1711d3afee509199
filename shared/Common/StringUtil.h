#pragma once
// The small string toolkit the rest of the program leans on: tokenizing,
// trimming, joining, case-insensitive comparison, abbreviation for display,
// LDAP and HTML escaping, number/text conversion, the JSON member reader and
// look-ups in case-insensitive multimaps. Every function is free, keeps no
// state and may be called from any thread.

#include "platform/Win32Types.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The character set almost every trim is called with.
inline constexpr const wchar_t* kWhitespaceChars = L" \t\r\n";
inline constexpr const char* kWhitespaceCharsA = " \t\r\n";

// ---------------------------------------------------------------------------
// Splitting, trimming, joining

// Appends the non-empty tokens between separators; runs of separators and
// separators at either end produce nothing. Never clears the vector.
void tokenizeString(std::wstring_view text, std::vector<std::wstring>& tokens, std::wstring_view separators);

// A new vector holding what tokenizeString appends.
std::vector<std::wstring> splitToVector(std::wstring_view text, std::wstring_view separators);

// Appends every field between separators, empty fields included: 'a,,b'
// gives 'a', '', 'b'; 'a,' gives 'a', ''. An empty text appends nothing.
void splitString(std::wstring_view text, std::vector<std::wstring>& fields, std::wstring_view separators);

// The narrow form appends only the non-empty tokens, like tokenizeString.
void splitString(std::string_view text, std::vector<std::string>& tokens, std::string_view separators);

// Remove every leading and trailing character that is in the set.
void trim(std::wstring& text, std::wstring_view set);
void trimA(std::string& text, std::string_view set);
std::wstring trimCopy(std::wstring_view text, std::wstring_view set);

// Elements in order with the separator between neighbours.
std::wstring joinStrings(const std::vector<std::wstring>& parts, std::wstring_view separator);
std::wstring joinStrings(std::set<std::wstring>::const_iterator first, std::set<std::wstring>::const_iterator last,
                         std::wstring_view separator);

// The first text; when the second is non-empty, a blank (only if the first is
// non-empty) and the second.
std::wstring joinWithSpace(std::wstring_view first, std::wstring_view second);

// ---------------------------------------------------------------------------
// Replacing, testing, shortening

// Replace every occurrence from left to right; the search resumes after the
// inserted replacement. An empty search text changes nothing.
void replaceAllA(std::string& text, std::string_view search, std::string_view replacement);
void replaceAll(std::wstring& text, std::wstring_view search, std::wstring_view replacement);

// True when the user name holds an at sign (user@domain).
bool containsAtSign(std::wstring_view userName);

// Writes base + " 1", base + " 2", ... : the first that equals no element of
// the list (case-sensitive). The base itself is never tried. Returns true.
bool makeUniqueName(std::wstring_view base, std::vector<std::wstring> existing, std::wstring& uniqueName);

// Longer than n: the first n characters followed by "..."; else a copy.
std::wstring abbreviateEnd(std::wstring_view text, std::size_t n);
std::string abbreviateEndA(std::string_view text, std::size_t n);

// Longer than n: exactly n characters, the first n/2, "...", and the last
// n - n/2 - 3; else a copy. Below 5 there is no room for the dots: the
// first n characters are kept.
std::wstring abbreviateMiddle(std::wstring_view text, std::size_t n);

// LDAP filter and DN escaping of LF, CR, '"', '(', ')', '*', '+', ',', '/',
// ';', '<', '=', '>' and '\' as "\XX"; everything else is copied.
std::wstring ldapEscape(std::wstring_view text);
void appendLdapEscapedChar(std::wstring& out, wchar_t c);

// Every "/" written as "\2F" (ADSI paths).
std::wstring escapeForwardSlashes(std::wstring_view text);

// UTF-8 copy with '"', '\'', '<', '>' and '&' written as character
// references; with keepAmpersand '&' is copied so references in the text
// survive.
std::string htmlEscape(std::wstring_view text, bool keepAmpersand = false);

// ---------------------------------------------------------------------------
// Comparison and normalisation

// Same length and, position by position, equal characters or equal
// lower-case forms (current C locale).
bool equalsIgnoreCase(std::wstring_view a, std::wstring_view b);
bool equalsIgnoreCaseA(std::string_view a, std::string_view b);

// Invariant-locale comparison with the comparison flags of platform/Nls.h
// (LINGUISTIC_IGNORECASE, NORM_IGNORECASE...): -1 less, 0 equal, 1 greater,
// -2 when the comparison fails. Each text ends at its first NUL.
int compareInvariant(std::wstring_view a, std::wstring_view b, DWORD flags);

// 1 when the invariant-locale search with the find flags of platform/Nls.h
// finds `find` in `text`, -1 when not.
int containsInvariant(std::wstring_view text, std::wstring_view find, DWORD flags);

// Unicode normalisation form C; empty on failure and for an empty text.
std::optional<std::wstring> normalizeNfc(std::wstring_view text);

// Every character replaced by the classic locale's lower-case mapping; the
// length never changes.
std::wstring toLowerCase(std::wstring_view text);

// Orders wide keys as _wcsicmp does: each character lower-cased under the
// C runtime's current locale, then compared.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const;
};

// Account attributes of directory services and authentication providers.
using CaseInsensitiveMultimap = std::multimap<std::wstring, std::wstring, CaseInsensitiveLess>;

// ---------------------------------------------------------------------------
// Numbers and text (classic locale, no grouping)

// Decimal digits, "-" for negative values; bool gives "1" or "0".
template <typename T>
    requires std::is_integral_v<T>
std::wstring toWideString(T value) {
    if constexpr (std::is_same_v<T, bool>)
        return value ? L"1" : L"0";
    else if constexpr (std::is_signed_v<T>)
        return std::to_wstring(static_cast<long long>(value));
    else
        return std::to_wstring(static_cast<unsigned long long>(value));
}

// Reads the number as a wide string stream does: leading white space
// skipped, the longest decimal prefix with optional sign; 0 when no number
// can be read. Defined for the standard integer types.
template <typename T>
T fromWideString(std::wstring_view text);

std::int64_t parseInt64(std::wstring_view text);
std::uint16_t stringToUShort(std::wstring_view text);

// ---------------------------------------------------------------------------
// JSON and maps

// The member of a JSON object as text: a string unchanged, a boolean as
// "true"/"false", an integer taken as signed 32-bit in decimal, a real with
// "%f". Empty for a missing member, an object, an array or null.
std::optional<std::wstring> getJsonMemberString(const nlohmann::ordered_json& object, std::wstring_view name);

// The value of the first entry whose key matches, or an empty string.
std::wstring getMapValue(const CaseInsensitiveMultimap& map, std::wstring_view key);
// The same as an optional, empty when no key matches.
std::optional<std::wstring> findMapValue(const CaseInsensitiveMultimap& map, std::wstring_view key);
// The values of every matching entry in map order.
std::vector<std::wstring> getMapValues(const CaseInsensitiveMultimap& map, std::wstring_view key);
