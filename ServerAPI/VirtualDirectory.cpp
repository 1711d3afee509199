#include "ServerAPI/VirtualDirectory.h"

#include <utility>

CRootDir::CRootDir(std::wstring name, std::wstring path, std::int32_t permissions)
    : name(std::move(name)), path(std::move(path)), permissions(permissions) {}

CRootDir::CRootDir(CRootDir&& other) noexcept
    : name(std::exchange(other.name, std::wstring())), path(std::exchange(other.path, std::wstring())),
      permissions(other.permissions) {}

CRootDir& CRootDir::operator=(CRootDir&& other) noexcept {
    if (this != &other) {
        name = std::exchange(other.name, std::wstring());
        path = std::exchange(other.path, std::wstring());
        permissions = other.permissions;
    }
    return *this;
}

CVirtualDirectory::CVirtualDirectory(const CRootDir& directory, bool isGroupDirectory, bool isFirstDirectory,
                                     std::optional<NameSet> groupNames)
    : CRootDir(directory), isGroupDirectory(isGroupDirectory), isFirstDirectory(isFirstDirectory),
      configuredName(directory.name), groupNames(std::move(groupNames)) {}

CVirtualDirectory::CVirtualDirectory(const CRootDir& directory, bool isGroupDirectory, bool isFirstDirectory,
                                     std::wstring configuredName, std::optional<NameSet> groupNames)
    : CRootDir(directory), isGroupDirectory(isGroupDirectory), isFirstDirectory(isFirstDirectory),
      configuredName(std::move(configuredName)), groupNames(std::move(groupNames)) {}

void CVirtualDirectory::mergeNames(const std::optional<NameSet>& otherNames) {
    if (!otherNames)
        return;
    if (!groupNames)
        groupNames.emplace(NameSet{std::wstring()});
    groupNames->insert(otherNames->begin(), otherNames->end());
}
