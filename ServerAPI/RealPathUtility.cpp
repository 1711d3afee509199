#include "ServerAPI/RealPathUtility.h"

#include "shared/Common/StringUtil.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/FileTypes.h"
#include "shared/File/LongPath.h"
#include "shared/File/PathParts.h"

#include <algorithm>

namespace {

constexpr wchar_t kBackslash = L'\\';

// True when a '*' or '?' occurs at or after the given position.
bool holdsWildcard(const std::wstring& text, std::size_t from) {
    return text.find_first_of(L"*?", from) != std::wstring::npos;
}

void appendWildcard(std::wstring& pattern) {
    if (!pattern.empty() && pattern.back() == kPathSeparator)
        pattern += L'*';
    else
        pattern += L"/*";
}

} // namespace

bool isDriveRoot(const std::wstring& path) { return path.size() == 1 && path.front() == kPathSeparator; }

std::pair<std::wstring, bool> makeListingPattern(const std::wstring& path) {
    if (path.empty())
        return {std::wstring(), false};

    std::wstring pattern = path;
    const std::size_t prefixLength = hasLongPathPrefix(pattern).first;
    const bool hasWildcard = holdsWildcard(pattern, prefixLength);

    // A failed query answers with every bit set, so a path that cannot be
    // read counts as a folder and the enumeration reports the failure.
    const DWORD attributes = getFileAttributes(pattern);
    if (isDriveRoot(pattern) || ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !hasWildcard))
        appendWildcard(pattern);
    return {std::move(pattern), true};
}

bool splitFolderPath(const std::wstring& path, std::wstring& folderPath, std::wstring& displayName,
                     wchar_t separator) {
    if (path.empty())
        return false;
    const std::size_t last = path.rfind(separator);
    if (last == std::wstring::npos)
        return false;

    displayName = path.substr(last + 1);
    folderPath = path;
    trim(folderPath, kWhitespaceChars);
    trim(displayName, kWhitespaceChars);
    return true;
}

void toBackslashes(std::wstring& text) { std::replace(text.begin(), text.end(), kPathSeparator, kBackslash); }

std::wstring toForwardSlashes(const std::wstring& text) {
    std::wstring copy = text;
    std::replace(copy.begin(), copy.end(), kBackslash, kPathSeparator);
    return copy;
}
