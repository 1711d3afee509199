#pragma once
// A user's or group's directory entry: the name clients see as a top-level
// folder, the real folder behind it and the permission mask (CRootDir); and
// the same entry as a session sees it once the user's and the groups' lists
// are merged (CVirtualDirectory): where it came from, the name it had before
// "%USER%" was replaced and the groups that contributed it.
//
// Both are plain values; lists of them are held by value.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CRootDir {
public:
    CRootDir() = default;
    CRootDir(std::wstring name, std::wstring path, std::int32_t permissions);
    CRootDir(const CRootDir&) = default;
    CRootDir& operator=(const CRootDir&) = default;
    // A move leaves the source's name and path empty.
    CRootDir(CRootDir&& other) noexcept;
    CRootDir& operator=(CRootDir&& other) noexcept;
    virtual ~CRootDir() = default;

    std::wstring name;            // top-level folder name in the client's virtual tree; may hold "%USER%"
    std::wstring path;            // the real folder on the server; may hold "%USER%"
    std::int32_t permissions = 0; // permission bits (see FilePermissions.h)
};

using RootDirList = std::vector<CRootDir>;

class CVirtualDirectory : public CRootDir {
public:
    using NameSet = std::set<std::wstring>;

    CVirtualDirectory() = default;
    // configuredName is the directory's name as given.
    CVirtualDirectory(const CRootDir& directory, bool isGroupDirectory, bool isFirstDirectory,
                      std::optional<NameSet> groupNames = std::nullopt);
    // configuredName is the name the entry had before "%USER%" was replaced.
    CVirtualDirectory(const CRootDir& directory, bool isGroupDirectory, bool isFirstDirectory,
                      std::wstring configuredName, std::optional<NameSet> groupNames);
    CVirtualDirectory(const CVirtualDirectory&) = default;
    CVirtualDirectory& operator=(const CVirtualDirectory&) = default;
    CVirtualDirectory(CVirtualDirectory&&) noexcept = default;
    CVirtualDirectory& operator=(CVirtualDirectory&&) noexcept = default;
    ~CVirtualDirectory() override = default;

    // Adds the other entry's names. Nothing changes when it has no set; an
    // entry without a set of its own starts one holding one empty name (it
    // came from the user's own list, which has no group name).
    void mergeNames(const std::optional<NameSet>& otherNames);

    bool isGroupDirectory = false;    // from the user's group or a secondary group
    bool isFirstDirectory = false;    // the first entry built for the session's list
    std::wstring configuredName;      // the name as configured, before "%USER%" was replaced
    std::optional<NameSet> groupNames; // groups that contributed the entry; absent for the user's own
};

using VirtualDirectoryList = std::vector<CVirtualDirectory>;
