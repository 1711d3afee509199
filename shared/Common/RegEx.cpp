#include "shared/Common/RegEx.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"

namespace {

unsigned toEngineFlags(int flags) {
    return (flags & static_cast<int>(std::regex_constants::icase)) != 0 ? platform::kRegexIgnoreCase
                                                                        : platform::kRegexEcmaScript;
}

std::wstring descriptionOf(const platform::RegexError& error) {
    return convert::MbToWide(error.description, CP_UTF8);
}

// The error path of matchPattern: the description for the caller, one ERROR line.
bool reportError(const log4cxx::LoggerPtr& log, const platform::RegexError& error, std::wstring& errorText) {
    errorText = descriptionOf(error);
    XLOG_ERROR(log, L"Regular Expression exception: " << error.code << L" : " << errorText);
    return false;
}

} // namespace

bool CRegEx::matchPattern(const std::wstring& text, const std::wstring& pattern, std::wstring& errorText,
                          std::optional<Compiled> compiled, int flags) {
    const log4cxx::LoggerPtr log = log4cxx::XLogger::getLogger(L"server");
    platform::RegexError error;
    if (!compiled) {
        compiled = Compiled::compile(pattern, toEngineFlags(flags), error);
        if (!compiled)
            return reportError(log, error, errorText);
    }
    const platform::RegexOutcome outcome = compiled->matchWhole(text, error);
    if (outcome == platform::RegexOutcome::Error)
        return reportError(log, error, errorText);
    const bool matched = outcome == platform::RegexOutcome::Match;
    XLOG_DEBUG(log, L"RegEx trying to match '" << text << L"' against pattern '" << pattern << L"' : "
                                               << (matched ? L"true" : L"false"));
    return matched;
}

bool CRegEx::matchPattern(const std::wstring& text, const std::wstring& pattern, std::wstring& errorText) {
    return matchPattern(text, pattern, errorText, std::nullopt, kEcmaScriptIgnoreCase);
}

bool CRegEx::matchPattern(const std::wstring& text, const std::wstring& pattern, std::wstring& errorText,
                          std::optional<Compiled> compiled) {
    return matchPattern(text, pattern, errorText, std::move(compiled), kEcmaScriptIgnoreCase);
}

std::optional<CRegEx::Compiled> CRegEx::compile(const std::wstring& pattern, int flags, std::wstring& errorText) {
    platform::RegexError error;
    auto compiled = Compiled::compile(pattern, toEngineFlags(flags), error);
    if (!compiled)
        errorText = descriptionOf(error);
    return compiled;
}
