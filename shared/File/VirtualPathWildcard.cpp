#include "shared/File/VirtualPathWildcard.h"

#include "shared/Common/StringUtil.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

// The rewrites of a wildcard into a regular expression, applied in order,
// each to every occurrence. The wildcards are parked under placeholders
// while the characters special to the expression are escaped.
constexpr std::array<std::pair<std::wstring_view, std::wstring_view>, 20> kRewrites{{
    {L"*", L"___ESCAPEDSTAR___"},
    {L"?", L"___ESCAPEDQUESTION___"},
    {L"\\", L"\\\\"},
    {L"^", L"\\^"},
    {L"$", L"\\$"},
    {L"|", L"\\|"},
    {L"(", L"\\("},
    {L")", L"\\)"},
    {L"{", L"\\{"},
    {L"}", L"\\}"},
    {L"[", L"\\["},
    {L"]", L"\\]"},
    {L"+", L"\\+"},
    {L"/", L"\\/"},
    {L".", L"[.]"},
    {L"___ESCAPEDSTAR___", L".*"},
    {L"___ESCAPEDQUESTION___", L"."},
    {L"<", L".*"},
    {L">", L"."},
    {L"\"", L"[.]"},
}};

} // namespace

std::wstring wildcardToRegex(const std::wstring& pattern) {
    std::wstring expression = pattern;
    for (const auto& [search, replacement] : kRewrites)
        replaceAll(expression, search, replacement);
    return expression;
}

bool matchesWildcard(const std::wstring& name, const std::wstring& pattern, std::optional<CRegEx::Compiled>& cache) {
    std::wstring errorText;
    if (!cache) {
        const std::wstring expression = wildcardToRegex(pattern);
        cache = CRegEx::compile(expression, CRegEx::kEcmaScriptIgnoreCase, errorText);
        // A pattern that does not compile leaves the cache empty; matching
        // the expression text then reports the error.
        if (!cache)
            return CRegEx::matchPattern(name, expression, errorText);
    }
    // The log line shows the wildcard pattern as the caller gave it.
    return CRegEx::matchPattern(name, pattern, errorText, cache);
}

bool matchesWildcard(const std::wstring& name, const std::wstring& pattern) {
    std::optional<CRegEx::Compiled> cache;
    return matchesWildcard(name, pattern, cache);
}
