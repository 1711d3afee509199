#include "XmlSerializers/XmlSerializers/SshAllowList.h"

#include "shared/Common/StringUtil.h"
#include "shared/SSH/SshAlgorithms.h"

#include <algorithm>
#include <vector>

namespace {

constexpr wchar_t kListSeparator[] = L",";

bool isWarned(std::wstring_view name) { return ssh::CSshAlgorithms::getAlgorithmWarning(name).has_value(); }

bool contains(const std::vector<std::wstring>& names, std::wstring_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The configured items that the category knows and that carry no warning,
// in configured order; when none is left, every unwarned name the category
// offers under its default options.
std::wstring narrowToUnwarned(std::wstring_view configured, const std::vector<std::wstring>& known,
                              const std::vector<std::wstring>& offeredByDefault) {
    std::vector<std::wstring> items;
    tokenizeString(configured, items, kListSeparator);
    std::vector<std::wstring> kept;
    for (std::wstring& item : items) {
        if (contains(known, item) && !isWarned(item))
            kept.push_back(std::move(item));
    }
    if (kept.empty()) {
        for (const std::wstring& name : offeredByDefault) {
            if (!isWarned(name))
                kept.push_back(name);
        }
    }
    return joinStrings(kept, kListSeparator);
}

} // namespace

namespace sshAllowList {

std::wstring keyExchange(std::wstring_view configured) {
    const std::vector<std::wstring> names = ssh::CSshAlgorithms::getKexNames(/*fips=*/false);
    return narrowToUnwarned(configured, names, names);
}

std::wstring cipher(std::wstring_view configured) {
    // Every cipher some setting can add ("des" when enabled, "none" when
    // encryption is optional) is known, but only the default set refills an
    // empty list.
    return narrowToUnwarned(
        configured,
        ssh::CSshAlgorithms::getCipherNames(/*fips=*/false, /*enableDES=*/true, /*requireEncryption=*/false),
        ssh::CSshAlgorithms::getCipherNames(/*fips=*/false, /*enableDES=*/false, /*requireEncryption=*/true));
}

} // namespace sshAllowList
