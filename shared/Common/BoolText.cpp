#include "shared/Common/BoolText.h"

namespace {

constexpr std::wstring_view kTrueWord = L"true";
constexpr std::wstring_view kFalseWord = L"false";
constexpr std::wstring_view kTrueDigit = L"1";
constexpr std::wstring_view kFalseDigit = L"0";

// ASCII-only case folding: the truth words are ASCII, and no other letter
// may fold onto them under some locale.
bool equalsAsciiIgnoringCase(std::wstring_view text, std::wstring_view word) {
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != word[i])
            return false;
    }
    return true;
}

} // namespace

bool isTrueText(std::wstring_view text) { return text == kTrueDigit || equalsAsciiIgnoringCase(text, kTrueWord); }

std::optional<bool> parseBool(std::wstring_view text) {
    if (isTrueText(text))
        return true;
    if (text == kFalseDigit || equalsAsciiIgnoringCase(text, kFalseWord))
        return false;
    return std::nullopt;
}

std::wstring boolToText(bool value) { return value ? L"TRUE" : L"FALSE"; }
