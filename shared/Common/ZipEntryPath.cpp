#include "shared/Common/ZipEntryPath.h"

namespace {

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool isAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

} // namespace

bool isAbsoluteZipEntryPath(std::wstring_view name) {
    if (!name.empty() && isSeparator(name[0]))
        return true;
    return name.size() >= 3 && isAsciiLetter(name[0]) && name[1] == L':' && isSeparator(name[2]);
}

std::optional<std::vector<std::wstring>> zipEntryPathComponents(std::wstring_view name) {
    if (isAbsoluteZipEntryPath(name))
        return std::nullopt;
    std::vector<std::wstring> components;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t stop = begin;
        while (stop < name.size() && !isSeparator(name[stop]))
            ++stop;
        const std::wstring_view part = name.substr(begin, stop - begin);
        if (part == L"..") {
            if (components.empty())
                return std::nullopt;
            components.pop_back();
        } else if (!part.empty() && part != L".") {
            components.emplace_back(part);
        }
        begin = stop + 1;
    }
    return components;
}

bool isZipFolderName(std::wstring_view name) { return !name.empty() && isSeparator(name.back()); }
