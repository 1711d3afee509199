#pragma once
// A user's or group's directory entry: the name clients see as a top-level
// folder, the real folder behind it and the permission mask; and the same
// entry as a session sees it once the user's and the groups' lists are
// merged, with the names of the groups that contributed it.
//
// Only what path merging needs lives here; the accounts layer builds on it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

class CRootDir {
public:
    CRootDir() = default;
    CRootDir(std::wstring name, std::wstring path, std::int32_t permissions)
        : name(std::move(name)), path(std::move(path)), permissions(permissions) {}
    CRootDir(const CRootDir&) = default;
    CRootDir& operator=(const CRootDir&) = default;
    CRootDir(CRootDir&&) = default;
    CRootDir& operator=(CRootDir&&) = default;
    virtual ~CRootDir() = default;

    std::wstring name;              // the folder's name in the client's virtual tree
    std::wstring path;              // the real folder on the server
    std::int32_t permissions = 0;   // permission bits
};

class CVirtualDirectory : public CRootDir {
public:
    using NameSet = std::set<std::wstring>;

    CVirtualDirectory() = default;
    explicit CVirtualDirectory(CRootDir directory, std::optional<NameSet> groupNames = std::nullopt)
        : CRootDir(std::move(directory)), groupNames(std::move(groupNames)) {}

    // Adds the other entry's names. Nothing changes when it has no set; an
    // entry without a set of its own starts one holding one empty name (it
    // came from the user's own list, which has no group name).
    void mergeNames(const std::optional<NameSet>& otherNames);

    std::optional<NameSet> groupNames; // groups that contributed the entry; absent for the user's own
};
