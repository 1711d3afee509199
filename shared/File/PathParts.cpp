#include "shared/File/PathParts.h"

#include "shared/File/LongPath.h"

namespace {

// Where the last component starts: just after the last separator that is
// followed by something other than a separator; 0 when there is none.
std::size_t fileNamePosition(const std::wstring& path) {
    std::size_t position = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == kPathSeparator && path[i + 1] != kPathSeparator)
            position = i + 1;
    return position;
}

} // namespace

bool getFileNameFromPath(const std::wstring& path, std::wstring& name) {
    if (path.empty())
        return false;
    const std::wstring form = toLongPath(path);
    name = form.substr(fileNamePosition(form));
    return true;
}

bool getFolderFromPath(const std::wstring& path, std::wstring& folder) {
    if (path.empty())
        return false;
    const std::wstring form = toLongPath(path);
    const std::size_t position = fileNamePosition(form);
    if (position <= 1)
        return false;
    folder = form.substr(0, position - 1);
    return true;
}

bool getFileExtension(const std::wstring& path, std::wstring& extension) {
    if (path.empty())
        return false;
    const std::wstring form = toLongPath(path);
    const auto slash = form.rfind(kPathSeparator);
    const std::wstring name = slash == std::wstring::npos ? form : form.substr(slash + 1);
    if (name == L"." || name == L"..")
        return false;
    const auto dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return false;
    extension = name.substr(dot + 1);
    return true;
}
