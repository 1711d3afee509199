#pragma once
// One group as a plain value: the group's values of the settings its member
// users may take over, its description, IP list and directories. The group
// store keeps one copy per group and hands out copies; the record carries
// no lock.

#include "ServerAPI/MultiFactorAuthenticationSettings.h"
#include "ServerAPI/SshAuthenticationSettings.h"
#include "ServerAPI/UserAccount.h"
#include "ServerAPI/VirtualDirectory.h"

#include <cstdint>
#include <string>

class CGroupAccount {
public:
    CGroupAccount() = default;
    // protocols is all five; every field not given keeps its default.
    CGroupAccount(std::wstring name, bool isAnonymous, std::int32_t maxLoginsAllowed, bool isSimpleDirectoryMode,
                  bool isDisabled, bool requireSecureControl, bool requireSecureData, std::int64_t disableAfterTime,
                  std::uint64_t maxUploadFilesize, bool isAllowPasswordChange, IpAccessList ipAllowedList);
    CGroupAccount(const CGroupAccount&) = default;
    CGroupAccount& operator=(const CGroupAccount&) = default;
    // A move leaves the source's IP list and directory list empty.
    CGroupAccount(CGroupAccount&& other) noexcept;
    CGroupAccount& operator=(CGroupAccount&& other) noexcept;
    ~CGroupAccount() = default;

    // Directory entries by name or real path, names and paths compared with
    // the letters A to Z folded.
    bool getVirtualDirectory(const std::wstring& directoryName, CRootDir& out) const;
    bool getVirtualDirectoryByPath(const std::wstring& path, CRootDir& out) const;
    // False only when an entry of that name exists and mode is keepExisting.
    bool addVirtualDirectory(const CRootDir& directory, DirectoryAddMode mode);
    bool removeVirtualDirectory(const std::wstring& directoryName);

    std::wstring name; // the store's key, compared without regard to case
    bool isAnonymous = false;
    bool isAllowPasswordChange = true;
    std::int32_t maxLoginsAllowed = -1;
    bool isSimpleDirectoryMode = false;
    bool isDisabled = false;
    bool requireSecureControl = false;
    bool requireSecureData = false;
    std::wstring desc;
    std::int32_t protocols = AccountProtocol::All;
    std::int64_t disableAfterTime = 0; // seconds since 1970 UTC; 0 = not set
    std::uint64_t maxUploadFilesize = 0; // bytes
    CSshAuthenticationSettings sshAuthentication;
    CMultiFactorAuthenticationSettings mfa;
    IpAccessList ipAllowedList;
    RootDirList rootList;
};

// The text of a disable-after time: for 0 "Never" when zeroIsNever is set,
// else "Forever"; otherwise the date and time.
std::wstring getDisableAfterTimeText(std::int64_t time, bool zeroIsNever);
