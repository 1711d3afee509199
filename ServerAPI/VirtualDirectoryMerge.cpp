#include "ServerAPI/VirtualDirectoryMerge.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

namespace {

// Names compare character by character through the current locale's
// upper-case mapping.
bool sameName(std::wstring_view a, std::wstring_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// Real paths are the file system's names, which differ by case here.
bool samePath(const std::wstring& a, const std::wstring& b) { return a == b; }

} // namespace

void mergeVirtualDirectory(VirtualDirectoryList& target, const CVirtualDirectory& entry) {
    bool matched = false;
    for (auto& existing : target) {
        if (!sameName(existing.name, entry.name) || !samePath(existing.path, entry.path))
            continue;
        matched = true;
        addPermissions(existing, entry.permissions);
        existing.mergeNames(entry.groupNames);
    }
    if (!matched)
        target.push_back(entry);
}

void mergeVirtualDirectories(VirtualDirectoryList& target, VirtualDirectoryList::const_iterator first,
                             VirtualDirectoryList::const_iterator last) {
    for (; first != last; ++first)
        mergeVirtualDirectory(target, *first);
}

void mergeVirtualDirectories(VirtualDirectoryList& target, const VirtualDirectoryList& entries) {
    // A list merged into itself: every entry matches itself, so nothing is
    // appended while the range is walked.
    mergeVirtualDirectories(target, entries.begin(), entries.end());
}

void addPermissions(CVirtualDirectory& directory, std::int32_t permissions) { directory.permissions |= permissions; }
