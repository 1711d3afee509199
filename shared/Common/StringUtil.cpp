#include "shared/Common/StringUtil.h"

#include "platform/Nls.h"
#include "shared/Common/CharConvert.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cwctype>
#include <locale>
#include <sstream>

namespace {

template <typename Char>
void appendTokens(std::basic_string_view<Char> text, std::vector<std::basic_string<Char>>& tokens,
                  std::basic_string_view<Char> separators) {
    using View = std::basic_string_view<Char>;
    auto start = text.find_first_not_of(separators);
    while (start != View::npos) {
        auto end = text.find_first_of(separators, start);
        if (end == View::npos)
            end = text.size();
        tokens.emplace_back(text.substr(start, end - start));
        start = text.find_first_not_of(separators, end);
    }
}

template <typename Char>
void trimInPlace(std::basic_string<Char>& text, std::basic_string_view<Char> set) {
    const auto last = text.find_last_not_of(set.data(), std::basic_string<Char>::npos, set.size());
    if (last == std::basic_string<Char>::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(set.data(), 0, set.size()));
}

template <typename Char>
void replaceEvery(std::basic_string<Char>& text, std::basic_string_view<Char> search,
                  std::basic_string_view<Char> replacement) {
    if (search.empty())
        return;
    auto pos = text.find(search.data(), 0, search.size());
    while (pos != std::basic_string<Char>::npos) {
        text.replace(pos, search.size(), replacement.data(), replacement.size());
        pos = text.find(search.data(), pos + replacement.size(), search.size());
    }
}

// A text up to its first NUL, as the zero-terminated forms see it.
std::wstring_view untilNul(std::wstring_view text) {
    const auto nul = text.find(L'\0');
    return nul == std::wstring_view::npos ? text : text.substr(0, nul);
}

std::wint_t lowerInCurrentLocale(wchar_t c) {
    return std::towlower(static_cast<std::wint_t>(c));
}

} // namespace

// ---------------------------------------------------------------------------
// Splitting, trimming, joining

void tokenizeString(std::wstring_view text, std::vector<std::wstring>& tokens, std::wstring_view separators) {
    appendTokens(text, tokens, separators);
}

std::vector<std::wstring> splitToVector(std::wstring_view text, std::wstring_view separators) {
    std::vector<std::wstring> tokens;
    appendTokens(text, tokens, separators);
    return tokens;
}

void splitString(std::wstring_view text, std::vector<std::wstring>& fields, std::wstring_view separators) {
    if (text.empty())
        return;
    std::size_t pos = 0;
    for (;;) {
        const auto sep = text.find_first_of(separators, pos);
        if (sep == std::wstring_view::npos)
            break;
        fields.emplace_back(text.substr(pos, sep - pos));
        pos = sep + 1;
    }
    fields.emplace_back(text.substr(pos));
}

void splitString(std::string_view text, std::vector<std::string>& tokens, std::string_view separators) {
    appendTokens(text, tokens, separators);
}

void trim(std::wstring& text, std::wstring_view set) { trimInPlace(text, set); }

void trimA(std::string& text, std::string_view set) { trimInPlace(text, set); }

std::wstring trimCopy(std::wstring_view text, std::wstring_view set) {
    std::wstring copy(text);
    trimInPlace(copy, set);
    return copy;
}

namespace {
template <typename It>
std::wstring joinRange(It first, It last, std::wstring_view separator) {
    std::wstring out;
    for (It it = first; it != last; ++it) {
        if (it != first)
            out.append(separator);
        out.append(*it);
    }
    return out;
}
} // namespace

std::wstring joinStrings(const std::vector<std::wstring>& parts, std::wstring_view separator) {
    return joinRange(parts.begin(), parts.end(), separator);
}

std::wstring joinStrings(std::set<std::wstring>::const_iterator first, std::set<std::wstring>::const_iterator last,
                         std::wstring_view separator) {
    return joinRange(first, last, separator);
}

std::wstring joinWithSpace(std::wstring_view first, std::wstring_view second) {
    std::wstring out(first);
    if (!second.empty()) {
        if (!out.empty())
            out.push_back(L' ');
        out.append(second);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Replacing, testing, shortening

void replaceAllA(std::string& text, std::string_view search, std::string_view replacement) {
    replaceEvery(text, search, replacement);
}

void replaceAll(std::wstring& text, std::wstring_view search, std::wstring_view replacement) {
    replaceEvery(text, search, replacement);
}

bool containsAtSign(std::wstring_view userName) { return userName.find(L'@') != std::wstring_view::npos; }

bool makeUniqueName(std::wstring_view base, std::vector<std::wstring> existing, std::wstring& uniqueName) {
    std::sort(existing.begin(), existing.end());
    for (unsigned long long counter = 1;; ++counter) {
        std::wstring candidate(base);
        candidate.push_back(L' ');
        candidate.append(std::to_wstring(counter));
        if (!std::binary_search(existing.begin(), existing.end(), candidate)) {
            uniqueName = std::move(candidate);
            return true;
        }
    }
}

std::wstring abbreviateEnd(std::wstring_view text, std::size_t n) {
    if (text.size() <= n)
        return std::wstring(text);
    std::wstring out(text.substr(0, n));
    out.append(L"...");
    return out;
}

std::string abbreviateEndA(std::string_view text, std::size_t n) {
    if (text.size() <= n)
        return std::string(text);
    std::string out(text.substr(0, n));
    out.append("...");
    return out;
}

std::wstring abbreviateMiddle(std::wstring_view text, std::size_t n) {
    if (text.size() <= n)
        return std::wstring(text);
    if (n < 5)
        return std::wstring(text.substr(0, n));
    const std::size_t head = n / 2;
    const std::size_t tail = n - head - 3;
    std::wstring out;
    out.reserve(n);
    out.append(text.substr(0, head));
    out.append(L"...");
    out.append(text.substr(text.size() - tail));
    return out;
}

void appendLdapEscapedChar(std::wstring& out, wchar_t c) {
    const wchar_t* escape = nullptr;
    switch (c) {
    case L'\n': escape = L"\\0A"; break;
    case L'\r': escape = L"\\0D"; break;
    case L'"': escape = L"\\22"; break;
    case L'(': escape = L"\\28"; break;
    case L')': escape = L"\\29"; break;
    case L'*': escape = L"\\2A"; break;
    case L'+': escape = L"\\2B"; break;
    case L',': escape = L"\\2C"; break;
    case L'/': escape = L"\\2F"; break;
    case L';': escape = L"\\3B"; break;
    case L'<': escape = L"\\3C"; break;
    case L'=': escape = L"\\3D"; break;
    case L'>': escape = L"\\3E"; break;
    case L'\\': escape = L"\\5C"; break;
    default: break;
    }
    if (escape)
        out.append(escape);
    else
        out.push_back(c);
}

std::wstring ldapEscape(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendLdapEscapedChar(out, c);
    return out;
}

std::wstring escapeForwardSlashes(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'/')
            out.append(L"\\2F");
        else
            out.push_back(c);
    }
    return out;
}

std::string htmlEscape(std::wstring_view text, bool keepAmpersand) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'"': out.append(L"&quot;"); break;
        case L'\'': out.append(L"&#039;"); break;
        case L'<': out.append(L"&lt;"); break;
        case L'>': out.append(L"&gt;"); break;
        case L'&':
            if (keepAmpersand)
                out.push_back(c);
            else
                out.append(L"&amp;");
            break;
        default: out.push_back(c); break;
        }
    }
    return convert::WideToMb(out, CP_UTF8);
}

// ---------------------------------------------------------------------------
// Comparison and normalisation

bool equalsIgnoreCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && lowerInCurrentLocale(a[i]) != lowerInCurrentLocale(b[i]))
            return false;
    return true;
}

bool equalsIgnoreCaseA(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int ca = static_cast<unsigned char>(a[i]);
        const int cb = static_cast<unsigned char>(b[i]);
        if (ca != cb && std::tolower(ca) != std::tolower(cb))
            return false;
    }
    return true;
}

int compareInvariant(std::wstring_view a, std::wstring_view b, DWORD flags) {
    return platform::compareStringEx(LOCALE_NAME_INVARIANT, flags, untilNul(a), untilNul(b)) - 2;
}

int containsInvariant(std::wstring_view text, std::wstring_view find, DWORD flags) {
    return platform::findNlsStringEx(LOCALE_NAME_INVARIANT, flags, text, find) >= 0 ? 1 : -1;
}

std::optional<std::wstring> normalizeNfc(std::wstring_view text) {
    // The system call takes a 32-bit count and a buffer of twice the length.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX / 2))
        return std::nullopt;
    return platform::normalizeString(NormForm::C, text);
}

std::wstring toLowerCase(std::wstring_view text) {
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(std::locale::classic());
    std::wstring out(text);
    ctype.tolower(out.data(), out.data() + out.size());
    return out;
}

bool CaseInsensitiveLess::operator()(std::wstring_view a, std::wstring_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto la = lowerInCurrentLocale(a[i]);
        const auto lb = lowerInCurrentLocale(b[i]);
        if (la != lb)
            return la < lb;
    }
    return a.size() < b.size();
}

// ---------------------------------------------------------------------------
// Numbers and text

template <typename T>
T fromWideString(std::wstring_view text) {
    std::wistringstream stream{std::wstring(text)};
    stream.imbue(std::locale::classic());
    T value{};
    // On overflow the stream stores the nearest limit; on no number, 0.
    stream >> value;
    return value;
}

template short fromWideString<short>(std::wstring_view);
template unsigned short fromWideString<unsigned short>(std::wstring_view);
template int fromWideString<int>(std::wstring_view);
template unsigned int fromWideString<unsigned int>(std::wstring_view);
template long fromWideString<long>(std::wstring_view);
template unsigned long fromWideString<unsigned long>(std::wstring_view);
template long long fromWideString<long long>(std::wstring_view);
template unsigned long long fromWideString<unsigned long long>(std::wstring_view);

std::int64_t parseInt64(std::wstring_view text) { return fromWideString<std::int64_t>(text); }

std::uint16_t stringToUShort(std::wstring_view text) { return fromWideString<std::uint16_t>(text); }

// ---------------------------------------------------------------------------
// JSON and maps

std::optional<std::wstring> getJsonMemberString(const nlohmann::ordered_json& object, std::wstring_view name) {
    if (!object.is_object())
        return std::nullopt;
    const auto member = object.find(convert::WideToUtf8(name));
    if (member == object.end())
        return std::nullopt;
    const auto& value = *member;
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return convert::Utf8ToWide(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? std::wstring(L"true") : std::wstring(L"false");
    case nlohmann::json::value_t::number_integer:
        // Taken as a signed 32-bit value: the higher bits are dropped.
        return std::to_wstring(static_cast<std::int32_t>(static_cast<std::uint64_t>(value.get<std::int64_t>())));
    case nlohmann::json::value_t::number_unsigned:
        return std::to_wstring(static_cast<std::int32_t>(value.get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float: {
        char buffer[512];
        const int n = std::snprintf(buffer, sizeof buffer, "%f", value.get<double>());
        if (n < 0)
            return std::nullopt;
        return convert::Utf8ToWide(std::string_view(buffer, std::min<std::size_t>(n, sizeof buffer - 1)));
    }
    default:
        return std::nullopt;
    }
}

namespace {
// The first entry of the key in map order (find may return any of them).
CaseInsensitiveMultimap::const_iterator firstEntry(const CaseInsensitiveMultimap& map, std::wstring_view key) {
    const auto it = map.lower_bound(key);
    if (it == map.end() || map.key_comp()(key, it->first))
        return map.end();
    return it;
}
} // namespace

std::wstring getMapValue(const CaseInsensitiveMultimap& map, std::wstring_view key) {
    const auto it = firstEntry(map, key);
    return it == map.end() ? std::wstring() : it->second;
}

std::optional<std::wstring> findMapValue(const CaseInsensitiveMultimap& map, std::wstring_view key) {
    const auto it = firstEntry(map, key);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::wstring> getMapValues(const CaseInsensitiveMultimap& map, std::wstring_view key) {
    std::vector<std::wstring> values;
    const auto [first, last] = map.equal_range(key);
    for (auto it = first; it != last; ++it)
        values.push_back(it->second);
    return values;
}
