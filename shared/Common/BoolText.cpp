#include "shared/Common/BoolText.h"

#include "shared/Common/StringUtil.h"

std::optional<bool> parseBool(std::wstring_view text) {
    const std::wstring lower = toLowerCase(text);
    if (lower.find(L"true") != std::wstring::npos || text == L"1")
        return true;
    if (lower.find(L"false") != std::wstring::npos || text == L"0")
        return false;
    return std::nullopt;
}

std::wstring boolToText(bool value) { return value ? L"TRUE" : L"FALSE"; }
