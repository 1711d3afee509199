#include "shared/File/LongPath.h"

#include <string_view>

namespace {
constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kLocalPrefix = L"\\\\?\\";
} // namespace

std::pair<std::size_t, bool> hasLongPathPrefix(const std::wstring& path) {
    const std::wstring_view view(path);
    if (view.starts_with(kUncPrefix))
        return {kUncPrefix.size(), true};
    if (view.starts_with(kLocalPrefix))
        return {kLocalPrefix.size(), true};
    return {0, false};
}

bool needsLongPathPrefix(const std::wstring& /*path*/) { return false; }

std::wstring& addLongPathPrefix(const std::wstring& path, std::wstring& output) {
    output = path;
    return output;
}

std::wstring toLongPath(const std::wstring& path, bool /*force*/) { return path; }

const wchar_t* longPathArgument(const std::wstring& path, std::wstring& /*storage*/) {
    return path.c_str();
}
