#include "shared/Common/CsvFormulaGuard.h"

#include <string_view>

namespace {

constexpr wchar_t kGuard = L'\'';

// Apostrophes (none or more) followed by a formula character.
bool looksGuarded(std::wstring_view text) {
    const std::size_t first = text.find_first_not_of(kGuard);
    return first != std::wstring_view::npos && isCsvFormulaStart(text[first]);
}

} // namespace

bool isCsvFormulaStart(wchar_t c) { return c == L'=' || c == L'-' || c == L'@' || c == L'+'; }

std::wstring escapeCsvFormula(std::wstring value) {
    if (looksGuarded(value))
        value.insert(value.begin(), kGuard);
    return value;
}

std::wstring unescapeCsvFormula(std::wstring field) {
    if (field.size() >= 2 && field.front() == kGuard && looksGuarded(std::wstring_view(field).substr(1)))
        field.erase(field.begin());
    return field;
}
