#include "ServerAPI/AccountNameRules.h"

#include "shared/File/FileNameEscape.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr std::wstring_view kLineBreaks = L"\t\r\n";
constexpr std::wstring_view kPathCharacters = L"\\/:*?\"<>|";
constexpr wchar_t kSpace = L' ';
constexpr wchar_t kNoBreakSpace = 0x00A0;

bool isControl(wchar_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

bool isSpace(wchar_t c) { return c == kSpace || c == kNoBreakSpace; }

bool containsAnyOf(std::wstring_view text, std::wstring_view characters) {
    return text.find_first_of(characters) != std::wstring_view::npos;
}

std::wstring message(std::wstring_view noun, std::wstring_view rest) {
    std::wstring text = L"The ";
    text += noun;
    text += rest;
    return text;
}

wchar_t hexDigit(unsigned value) { return static_cast<wchar_t>(value < 10 ? L'0' + value : L'A' + (value - 10)); }

} // namespace

std::optional<std::wstring> validateAccountName(std::wstring_view name, std::wstring_view noun) {
    if (containsAnyOf(name, kLineBreaks))
        return message(noun, L" cannot contain tab, linefeed or newline characters");
    if (std::any_of(name.begin(), name.end(), isControl))
        return message(noun, L" cannot contain control characters");
    if (containsAnyOf(name, kPathCharacters))
        return message(noun, L" cannot contain backslash, forward slash, colon, asterisk, question mark, quote, "
                             L"angle bracket, or pipe characters");
    if (!name.empty() && (isSpace(name.front()) || isSpace(name.back())))
        return message(noun, L" cannot start or end with a space character");
    if (name == L"." || name == L"..")
        return message(noun, L" cannot be '.' or '..'");
    return std::nullopt;
}

std::wstring makeSafeAccountFolderName(const std::wstring& name) {
    std::wstring escaped = name;
    escapeFileNameChars(escaped);
    std::wstring safe;
    safe.reserve(escaped.size());
    for (const wchar_t c : escaped) {
        if (!isControl(c)) {
            safe += c;
            continue;
        }
        const auto code = static_cast<unsigned>(c);
        safe += L'%';
        safe += hexDigit((code >> 4) & 0xF);
        safe += hexDigit(code & 0xF);
    }
    if (!safe.empty() && safe.back() == kSpace) {
        safe.pop_back();
        safe += L"%20";
    }
    return safe;
}

std::wstring getAccountPublicKeyDirectory(const std::wstring& dataFolder, std::wstring_view kind,
                                          const std::wstring& name) {
    std::wstring path = dataFolder;
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    if (path != L"/")
        path += L'/';
    path += L"publickeys/";
    path += kind;
    path += L'/';
    path += makeSafeAccountFolderName(name);
    return path;
}
