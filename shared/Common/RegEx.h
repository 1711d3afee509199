#pragma once
// CRegEx: matches a whole text against a regular expression, for patterns an
// administrator writes (event conditions, folder sweeps, the test dialogs)
// and patterns built by the program (file-name wildcards). A bad pattern, or
// a match attempt that reaches the engine's bounds, gives false with the
// engine's description instead of an exception. Each call logs one line on
// the "server" logger: DEBUG with the result, or ERROR on a failure.
//
// Nothing is kept between calls; any thread may call at any time. A compiled
// expression is passed by value: copies share one immutable compiled form.

#include "platform/Regex.h"

#include <optional>
#include <regex>
#include <string>

class CRegEx {
public:
    CRegEx() = delete;

    // The compiled form a caller keeps to match many texts against one pattern.
    using Compiled = platform::Regex;

    // Syntax options, as the standard library spells them. Only the
    // case-insensitive bit changes anything: the grammar is always ECMAScript.
    static constexpr int kEcmaScript = static_cast<int>(std::regex_constants::ECMAScript);
    static constexpr int kEcmaScriptIgnoreCase =
        static_cast<int>(std::regex_constants::ECMAScript | std::regex_constants::icase);

    // True when the whole text matches. With a compiled expression the
    // pattern text and flags are not compiled; the pattern only appears in
    // the log line. On a regular-expression error the error text receives
    // the engine's description and the result is false; otherwise the error
    // text is left as it was.
    static bool matchPattern(const std::wstring& text, const std::wstring& pattern, std::wstring& errorText,
                             std::optional<Compiled> compiled, int flags);

    // The same, ECMAScript and case-insensitive.
    static bool matchPattern(const std::wstring& text, const std::wstring& pattern, std::wstring& errorText);
    static bool matchPattern(const std::wstring& text, const std::wstring& pattern, std::wstring& errorText,
                             std::optional<Compiled> compiled);

    // Compiles a pattern for later calls, without logging. Empty, with the
    // engine's description in the error text, when the pattern is bad.
    static std::optional<Compiled> compile(const std::wstring& pattern, int flags, std::wstring& errorText);
};
