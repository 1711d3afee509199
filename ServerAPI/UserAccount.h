#pragma once
// One native user as a plain value: identity and contact texts, the password
// and its history, the user's directories, group memberships, the twelve
// settings the user may take from its group, login statistics and status
// flags. The user store keeps one copy per user and hands out copies; the
// record itself carries no lock.
//
// Each group-inheritable setting is a UserProperty: the user's own value and
// whether the user's or the group's value applies (the effective account
// applies that choice; this record only stores both halves).

#include "ServerAPI/MultiFactorAuthenticationSettings.h"
#include "ServerAPI/SshAuthenticationSettings.h"
#include "ServerAPI/VirtualDirectory.h"
#include "shared/Net/IpAccessEntry.h"
#include "shared/Security/BigNum.h"
#include "shared/Security/Password.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Whose value of a group-inheritable setting applies; "user" and "group" in
// the data files and the administration API.
enum class UserPropertyPriority : std::int32_t {
    user = 0,
    group = 1,
};

// A group-inheritable setting: the user's own value and its priority, read
// and written together.
template <typename T>
struct UserProperty {
    T value{};
    UserPropertyPriority priority = UserPropertyPriority::user;
};

// How the account authenticates over SSH and its second-factor options; one
// priority covers both halves.
struct AccountAuthenticationSettings {
    CSshAuthenticationSettings ssh;
    CMultiFactorAuthenticationSettings mfa;

    bool operator==(const AccountAuthenticationSettings&) const = default;
};

using IpAccessList = std::vector<CIpAccessEntry>;

// Protocol bits of the `protocols` mask.
namespace AccountProtocol {
constexpr std::int32_t FTP = 0x01;
constexpr std::int32_t FTPS = 0x02;
constexpr std::int32_t SFTP = 0x04;
constexpr std::int32_t HTTP = 0x08;
constexpr std::int32_t HTTPS = 0x10;
constexpr std::int32_t All = 0x1F;
} // namespace AccountProtocol

// Why the store's timed check changed an account.
enum class DisabledCheckStatus : std::int32_t {
    DisabledAfterTime = 0,
    DisabledForInactivity = 1,
    PasswordExpiring = 2,
};

// What addVirtualDirectory does with an entry of the same name.
enum class DirectoryAddMode : std::int32_t {
    keepExisting = 0,
    replaceExisting = 1,
};

// The directory record of the old binary users file: two zero-terminated
// UTF-8 texts of 260 bytes and the permission mask.
struct LegacyRootDirRecord {
    static constexpr std::size_t kTextBytes = 260;
    char name[kTextBytes];
    char path[kTextBytes];
    std::int32_t permissions;
};
static_assert(sizeof(LegacyRootDirRecord) == 524, "the old users file's directory record is 524 bytes");

class CUserAccount {
public:
    using SecondaryGroupMap = std::map<std::wstring, std::optional<std::wstring>>;

    // Every field at its default; the password is stamped with the current time.
    CUserAccount();
    CUserAccount(std::wstring name, const CPassword& password, UserProperty<bool> isAnonymous,
                 UserProperty<std::int32_t> maxLoginsAllowed, UserProperty<bool> isSimpleDirectoryMode,
                 UserProperty<bool> isDisabled, UserProperty<bool> requireSecureControl,
                 UserProperty<bool> requireSecureData, UserProperty<std::int64_t> disableAfterTime,
                 UserProperty<AccountAuthenticationSettings> authenticationSettings,
                 UserProperty<std::int32_t> protocols, UserProperty<std::uint64_t> maxUploadFilesize,
                 UserProperty<bool> isAllowPasswordChange, UserProperty<IpAccessList> ipAllowedList);
    CUserAccount(const CUserAccount&) = default;
    CUserAccount& operator=(const CUserAccount&) = default;
    CUserAccount(CUserAccount&&) noexcept = default;
    CUserAccount& operator=(CUserAccount&&) noexcept = default;
    ~CUserAccount() = default;

    // --- Names and dates as text

    // fullName, else the first name and the surname joined by one space.
    std::wstring getFullName() const;
    // lastLoginIP, or "Unknown".
    std::wstring getLastLoginIpText() const;
    // Date and time texts of lastLogin, createDate and the password's last
    // change; "Unknown" for a time of 0 or less.
    std::wstring getLastLoginText() const;
    std::wstring getCreateDateText() const;
    std::wstring getPasswordChangedText() const;
    const std::wstring& getLastLoginIP() const { return lastLoginIP; }
    const CBigNum& getLastLoginAddressNumber() const { return lastLoginAddressNumber; }
    // Keeps the text and its numeric value when it is an IPv4 or IPv6
    // address; otherwise the address becomes empty and the number zero.
    void setLastLoginIP(const std::wstring& text);

    // Makes a copy of another account a new account under the new name:
    // history, login statistics and the expiry warning are cleared, the
    // password and creation date are stamped now; directories, groups and
    // settings are kept.
    void initializeAsNew(const std::wstring& newName);

    // --- Group membership

    const std::wstring& getGroupName() const { return groupName; }
    const std::optional<std::wstring>& getGroupSource() const { return groupSource; }
    bool hasGroup() const { return !groupName.empty(); }
    // With applyPriorities every priority becomes group for a named group
    // and user for the empty name.
    void setGroup(const std::wstring& name, bool applyPriorities, std::optional<std::wstring> source = std::nullopt);
    void clearGroup();
    // The group (A to Z folded), or with includeSecondary also a secondary group.
    bool isMemberOfGroup(const std::wstring& name, bool includeSecondary) const;
    // Keeps an existing entry of exactly that name; ignores the empty name.
    void addSecondaryGroup(const std::wstring& name, std::optional<std::wstring> source = std::nullopt);
    // Removes every entry of that name in any letter case.
    bool removeSecondaryGroup(const std::wstring& name);
    void clearSecondaryGroups() { secondaryGroupList.clear(); }
    const SecondaryGroupMap& getSecondaryGroups() const { return secondaryGroupList; }
    bool hasSecondaryGroups() const { return !secondaryGroupList.empty(); }

    // --- Group-inheritable settings

    const AccountAuthenticationSettings& getAuthenticationSettingsValue() const { return authenticationSettings.value; }
    void setAuthenticationSettings(const UserProperty<AccountAuthenticationSettings>& settings) {
        authenticationSettings = settings;
    }
    CSshAuthenticationSettings getSshAuthentication() const { return authenticationSettings.value.ssh; }
    CMultiFactorAuthenticationSettings getMfaSettings() const { return authenticationSettings.value.mfa; }
    void setIpAllowedList(const UserProperty<IpAccessList>& list) { ipAllowedList = list; }
    void setAllPriorities(UserPropertyPriority priority);

    // --- Passwords

    const CPassword& getPassword() const { return password; }
    // With keepHistory the current password goes to the front of the
    // history first; with stampNow the new value's last change is now.
    void setPassword(const CPassword& newPassword, bool keepHistory, bool stampNow);
    // The history, newest first; with includeCurrent the current password
    // comes first.
    std::vector<CPassword> getPasswordHistory(bool includeCurrent) const;
    void addPasswordToHistory(const CPassword& old, bool atEnd);
    void clearPasswordHistory() { oldPasswords.clear(); }
    // Whether the clear text (null counts as empty) matches the current
    // password. Successful PBKDF2 checks are remembered in the process-wide
    // password cache so a repeated login skips the key derivation.
    bool checkPassword(const wchar_t* clearText) const;

    // --- Directories (names compared without regard to case)

    const RootDirList& getRootList() const { return rootList; }
    bool getVirtualDirectory(const std::wstring& name, CRootDir& out) const;
    bool getVirtualDirectoryByPath(const std::wstring& path, CRootDir& out) const;
    // False only when an entry of that name exists and mode is keepExisting.
    bool addVirtualDirectory(const CRootDir& directory, DirectoryAddMode mode);
    // Appends the old file's record unless an entry of its name exists.
    void addVirtualDirectoryRecord(const LegacyRootDirRecord& record);
    bool removeVirtualDirectory(const std::wstring& name);
    void clearVirtualDirectories() { rootList.clear(); }

    // --- Login statistics

    std::int32_t incrementFailedLogins();
    void resetFailedLogins();
    std::int32_t getFailedLoginCount() const { return failedLoginCount; }
    void setFailedLoginCount(std::int32_t count) { failedLoginCount = count; }
    std::int64_t getLastFailedLoginTime() const { return lastFailedLoginTime; }
    void setLastFailedLoginTime(std::int64_t time) { lastFailedLoginTime = time; }
    std::int64_t getCreateDate() const { return createDate; }
    void setCreateDate(std::int64_t time) { createDate = time; }
    bool getNotifiedExpiringPassword() const { return notifiedExpiringPassword; }
    void setNotifiedExpiringPassword(bool notified) { notifiedExpiringPassword = notified; }

    // --- Fields without rules of their own

    std::wstring name;     // login name; the store's key, compared without regard to case
    std::wstring email;
    std::wstring fullName; // filled by provisioning only; not kept in the users file
    std::wstring fname;
    std::wstring sname;
    std::wstring tel;
    std::wstring mobile;
    std::wstring desc;

    UserProperty<bool> isAnonymous{false};
    UserProperty<std::int32_t> maxLoginsAllowed{-1};
    UserProperty<bool> isSimpleDirectoryMode{false};
    UserProperty<bool> isDisabled{false};
    UserProperty<bool> requireSecureControl{false};
    UserProperty<bool> requireSecureData{false};
    UserProperty<std::int64_t> disableAfterTime{0}; // seconds since 1970 UTC; 0 = not set
    UserProperty<AccountAuthenticationSettings> authenticationSettings{};
    UserProperty<std::int32_t> protocols{AccountProtocol::All};
    UserProperty<std::uint64_t> maxUploadFilesize{0}; // bytes
    UserProperty<IpAccessList> ipAllowedList{};
    UserProperty<bool> isAllowPasswordChange{true};

    std::int64_t lastLogin = 0;         // seconds since 1970; 0 = never
    bool mappedByDirectory = false;     // working flag of directory and single-sign-on logins
    bool requirePasswordChange = false; // must change the password at the next login

private:
    std::vector<CPassword> oldPasswords; // newest first
    CPassword password;
    RootDirList rootList;
    std::wstring groupName;
    std::optional<std::wstring> groupSource;
    SecondaryGroupMap secondaryGroupList; // ordered by character code
    std::int32_t failedLoginCount = 0;
    std::int64_t lastFailedLoginTime = 0;
    std::int64_t createDate = 0;
    std::wstring lastLoginIP;
    CBigNum lastLoginAddressNumber; // numeric value of lastLoginIP, zero when there is none
    bool notifiedExpiringPassword = false;
};
