#include "ServerAPI/GroupAccount.h"

#include "shared/Common/StringUtil.h"
#include "shared/Common/TimeValue.h"

#include <algorithm>
#include <utility>

CGroupAccount::CGroupAccount(std::wstring name, bool isAnonymous, std::int32_t maxLoginsAllowed,
                             bool isSimpleDirectoryMode, bool isDisabled, bool requireSecureControl,
                             bool requireSecureData, std::int64_t disableAfterTime, std::uint64_t maxUploadFilesize,
                             bool isAllowPasswordChange, IpAccessList ipAllowedList)
    : name(std::move(name)), isAnonymous(isAnonymous), isAllowPasswordChange(isAllowPasswordChange),
      maxLoginsAllowed(maxLoginsAllowed), isSimpleDirectoryMode(isSimpleDirectoryMode), isDisabled(isDisabled),
      requireSecureControl(requireSecureControl), requireSecureData(requireSecureData),
      disableAfterTime(disableAfterTime), maxUploadFilesize(maxUploadFilesize),
      ipAllowedList(std::move(ipAllowedList)) {}

CGroupAccount::CGroupAccount(CGroupAccount&& other) noexcept
    : name(std::move(other.name)), isAnonymous(other.isAnonymous),
      isAllowPasswordChange(other.isAllowPasswordChange), maxLoginsAllowed(other.maxLoginsAllowed),
      isSimpleDirectoryMode(other.isSimpleDirectoryMode), isDisabled(other.isDisabled),
      requireSecureControl(other.requireSecureControl), requireSecureData(other.requireSecureData),
      desc(std::move(other.desc)), protocols(other.protocols), disableAfterTime(other.disableAfterTime),
      maxUploadFilesize(other.maxUploadFilesize), sshAuthentication(std::move(other.sshAuthentication)),
      mfa(other.mfa), ipAllowedList(std::exchange(other.ipAllowedList, IpAccessList())),
      rootList(std::exchange(other.rootList, RootDirList())) {}

CGroupAccount& CGroupAccount::operator=(CGroupAccount&& other) noexcept {
    if (this == &other)
        return *this;
    name = std::move(other.name);
    isAnonymous = other.isAnonymous;
    isAllowPasswordChange = other.isAllowPasswordChange;
    maxLoginsAllowed = other.maxLoginsAllowed;
    isSimpleDirectoryMode = other.isSimpleDirectoryMode;
    isDisabled = other.isDisabled;
    requireSecureControl = other.requireSecureControl;
    requireSecureData = other.requireSecureData;
    desc = std::move(other.desc);
    protocols = other.protocols;
    disableAfterTime = other.disableAfterTime;
    maxUploadFilesize = other.maxUploadFilesize;
    sshAuthentication = std::move(other.sshAuthentication);
    mfa = other.mfa;
    ipAllowedList = std::exchange(other.ipAllowedList, IpAccessList());
    rootList = std::exchange(other.rootList, RootDirList());
    return *this;
}

bool CGroupAccount::getVirtualDirectory(const std::wstring& directoryName, CRootDir& out) const {
    const auto found = std::find_if(rootList.begin(), rootList.end(),
                                    [&](const CRootDir& d) { return equalsIgnoreCase(d.name, directoryName); });
    if (found == rootList.end())
        return false;
    out = CRootDir(found->name, found->path, found->permissions);
    return true;
}

bool CGroupAccount::getVirtualDirectoryByPath(const std::wstring& path, CRootDir& out) const {
    const auto found = std::find_if(rootList.begin(), rootList.end(),
                                    [&](const CRootDir& d) { return equalsIgnoreCase(d.path, path); });
    if (found == rootList.end())
        return false;
    out = CRootDir(found->name, found->path, found->permissions);
    return true;
}

bool CGroupAccount::addVirtualDirectory(const CRootDir& directory, DirectoryAddMode mode) {
    bool exists = false;
    for (CRootDir& entry : rootList) {
        if (!equalsIgnoreCase(entry.name, directory.name))
            continue;
        exists = true;
        if (mode == DirectoryAddMode::replaceExisting)
            entry = CRootDir(directory.name, directory.path, directory.permissions);
    }
    if (!exists) {
        // Only the entry's own three fields, whatever object was passed.
        rootList.emplace_back(directory.name, directory.path, directory.permissions);
        return true;
    }
    return mode == DirectoryAddMode::replaceExisting;
}

bool CGroupAccount::removeVirtualDirectory(const std::wstring& directoryName) {
    return std::erase_if(rootList, [&](const CRootDir& d) { return equalsIgnoreCase(d.name, directoryName); }) > 0;
}

std::wstring getDisableAfterTimeText(std::int64_t time, bool zeroIsNever) {
    if (time == 0)
        return zeroIsNever ? L"Never" : L"Forever";
    return formatDateTimeForLocale(time, false);
}
