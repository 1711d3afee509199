#pragma once
// Regular expressions of the ECMAScript grammar over wide text, on a bounded
// engine: one match attempt may take at most 10,000,000 steps of the engine
// and a bounded amount of backtracking memory, and a pattern may nest groups
// only so deep, so no pattern and text can hang the calling thread or
// exhaust its stack. Nothing here throws: a bad pattern and an attempt that
// reaches a bound come back as an error result with the engine's code and
// description.
//
// A compiled expression is an immutable value shared by its copies; any
// thread may match with it at any time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Syntax options. The grammar is always ECMAScript; other bits are ignored.
enum RegexFlags : unsigned {
    kRegexEcmaScript = 0,
    kRegexIgnoreCase = 1u << 0,
};

// Most steps one match attempt may take.
inline constexpr long kRegexMaxSteps = 10'000'000;

struct RegexError {
    int code = 0;            // the engine's error number
    std::string description; // the engine's description, UTF-8; may be empty
};

enum class RegexOutcome { Match, NoMatch, Error };

class Regex {
public:
    // Holds no pattern: matches nothing.
    Regex() = default;

    // Compiles the pattern; an empty result and the error when it is bad.
    static std::optional<Regex> compile(std::wstring_view pattern, unsigned flags, RegexError& error);

    bool empty() const { return !compiled_; }

    // Whether the whole text matches.
    RegexOutcome matchWhole(std::wstring_view text, RegexError& error) const;
    // Whether some part of the text matches.
    RegexOutcome matchPart(std::wstring_view text, RegexError& error) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

} // namespace platform
