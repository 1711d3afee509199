#include "ServerAPI/FilePermissions.h"

namespace {

bool hasPermission(const FilePermissionEntry& entry, std::int32_t mask) { return (mask & entry.bit) != 0; }

} // namespace

bool checkPermissionFlag(std::int32_t position, std::int32_t mask) {
    if (position < 0 || position >= static_cast<std::int32_t>(kFilePermissionCount))
        return false;
    return hasPermission(kFilePermissions[static_cast<std::size_t>(position)], mask);
}

std::vector<std::wstring> getPermissionKeyNames() {
    std::vector<std::wstring> names;
    names.reserve(kFilePermissionCount);
    for (const auto& entry : kFilePermissions)
        names.emplace_back(entry.keyName);
    return names;
}

std::vector<std::wstring> getPermissionMarks(std::int32_t mask) {
    std::vector<std::wstring> marks;
    marks.reserve(kFilePermissionCount);
    for (const auto& entry : kFilePermissions)
        marks.emplace_back(hasPermission(entry, mask) ? L"X" : L"");
    return marks;
}

std::wstring formatPermissionCodes(std::int32_t mask, bool fixedWidth) {
    std::wstring text;
    for (const auto& entry : kFilePermissions) {
        const bool granted = hasPermission(entry, mask);
        if (fixedWidth) {
            text += granted ? std::wstring(entry.code) : std::wstring(L" ");
        } else if (granted) {
            text += L'[';
            text += entry.code;
            text += L']';
        }
    }
    return text;
}

std::wstring formatPermissionSpans(std::int32_t mask) {
    std::wstring html = L"<span class=''>";
    for (const auto& entry : kFilePermissions) {
        html += L"<span class=\"vdw\" title=\"";
        html += entry.title;
        html += L"\">";
        html += hasPermission(entry, mask) ? entry.code : L"&nbsp;";
        html += L"</span>";
    }
    html += L"</span>";
    return html;
}
