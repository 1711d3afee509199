#include "ServerAPI/UserAccount.h"

#include "shared/Security/PasswordCache.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/TimeValue.h"
#include "shared/Net/IPAddress.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <iterator>
#include <utility>

namespace {

// Directory names: both texts upper-cased character by character.
bool sameDirectoryText(const std::wstring& a, const std::wstring& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

std::wstring timeText(std::int64_t time) {
    if (time <= 0)
        return L"Unknown";
    return formatDateTimeForLocale(time, false);
}

// A zero-terminated UTF-8 text of a fixed-size field; the whole field when it
// holds no terminator.
std::wstring fixedUtf8Field(const char (&field)[LegacyRootDirRecord::kTextBytes]) {
    const void* end = std::memchr(field, '\0', sizeof field);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : sizeof field;
    return convert::Utf8ToWide(std::string_view(field, length));
}

bool isPbkdf2(std::int32_t type) {
    return type == CPassword::PBKDF2_HMAC_SHA256 || type == CPassword::PBKDF2_HMAC_SHA512;
}

// The clear text as UTF-8, wiped when it goes out of scope.
struct Utf8Secret {
    explicit Utf8Secret(const std::wstring& text) : bytes(convert::WideToUtf8(text)) {}
    ~Utf8Secret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    Utf8Secret(const Utf8Secret&) = delete;
    Utf8Secret& operator=(const Utf8Secret&) = delete;
    std::string bytes;
};

} // namespace

CUserAccount::CUserAccount() { password.lastChange = unixTimeNow(); }

CUserAccount::CUserAccount(std::wstring name, const CPassword& password, UserProperty<bool> isAnonymous,
                           UserProperty<std::int32_t> maxLoginsAllowed, UserProperty<bool> isSimpleDirectoryMode,
                           UserProperty<bool> isDisabled, UserProperty<bool> requireSecureControl,
                           UserProperty<bool> requireSecureData, UserProperty<std::int64_t> disableAfterTime,
                           UserProperty<AccountAuthenticationSettings> authenticationSettings,
                           UserProperty<std::int32_t> protocols, UserProperty<std::uint64_t> maxUploadFilesize,
                           UserProperty<bool> isAllowPasswordChange, UserProperty<IpAccessList> ipAllowedList)
    : name(std::move(name)), isAnonymous(isAnonymous), maxLoginsAllowed(maxLoginsAllowed),
      isSimpleDirectoryMode(isSimpleDirectoryMode), isDisabled(isDisabled), requireSecureControl(requireSecureControl),
      requireSecureData(requireSecureData), disableAfterTime(disableAfterTime),
      authenticationSettings(std::move(authenticationSettings)), protocols(protocols),
      maxUploadFilesize(maxUploadFilesize), ipAllowedList(std::move(ipAllowedList)),
      isAllowPasswordChange(isAllowPasswordChange), password(password) {
    this->password.lastChange = unixTimeNow();
}

// ---------------------------------------------------------------------------
// Names and dates

std::wstring CUserAccount::getFullName() const {
    if (!fullName.empty())
        return fullName;
    std::wstring text = fname;
    if (!sname.empty()) {
        if (!fname.empty())
            text += L' ';
        text += sname;
    }
    return text;
}

std::wstring CUserAccount::getLastLoginIpText() const { return lastLoginIP.empty() ? L"Unknown" : lastLoginIP; }

std::wstring CUserAccount::getLastLoginText() const { return timeText(lastLogin); }

std::wstring CUserAccount::getCreateDateText() const { return timeText(createDate); }

std::wstring CUserAccount::getPasswordChangedText() const { return timeText(password.lastChange); }

void CUserAccount::setLastLoginIP(const std::wstring& text) {
    const CIPAddress address(text);
    if (!text.empty() && address.isValid()) {
        if (const auto number = address.toBigNum()) {
            lastLoginIP = text;
            lastLoginAddressNumber = number.get(); // a duplicate
            return;
        }
    }
    lastLoginIP.clear();
    lastLoginAddressNumber = CBigNum(); // zero
}

void CUserAccount::initializeAsNew(const std::wstring& newName) {
    name = newName;
    notifiedExpiringPassword = false;
    password.lastChange = unixTimeNow();
    failedLoginCount = 0;
    lastFailedLoginTime = 0;
    oldPasswords.clear();
    lastLogin = 0;
    createDate = unixTimeNow();
    setLastLoginIP(std::wstring());
}

// ---------------------------------------------------------------------------
// Groups

void CUserAccount::setGroup(const std::wstring& name, bool applyPriorities, std::optional<std::wstring> source) {
    groupName = name;
    groupSource = std::move(source);
    if (applyPriorities)
        setAllPriorities(groupName.empty() ? UserPropertyPriority::user : UserPropertyPriority::group);
}

void CUserAccount::clearGroup() {
    groupName.clear();
    groupSource.reset();
    setAllPriorities(UserPropertyPriority::user);
}

bool CUserAccount::isMemberOfGroup(const std::wstring& name, bool includeSecondary) const {
    if (equalsIgnoreCase(groupName, name))
        return true;
    if (!includeSecondary)
        return false;
    return std::any_of(secondaryGroupList.begin(), secondaryGroupList.end(),
                       [&](const auto& entry) { return equalsIgnoreCase(entry.first, name); });
}

void CUserAccount::addSecondaryGroup(const std::wstring& name, std::optional<std::wstring> source) {
    if (name.empty())
        return;
    secondaryGroupList.emplace(name, std::move(source));
}

bool CUserAccount::removeSecondaryGroup(const std::wstring& name) {
    const auto removed =
        std::erase_if(secondaryGroupList, [&](const auto& entry) { return equalsIgnoreCase(entry.first, name); });
    return removed > 0;
}

// ---------------------------------------------------------------------------
// Settings

void CUserAccount::setAllPriorities(UserPropertyPriority priority) {
    isAnonymous.priority = priority;
    isSimpleDirectoryMode.priority = priority;
    isDisabled.priority = priority;
    isAllowPasswordChange.priority = priority;
    maxLoginsAllowed.priority = priority;
    requireSecureControl.priority = priority;
    requireSecureData.priority = priority;
    disableAfterTime.priority = priority;
    maxUploadFilesize.priority = priority;
    authenticationSettings.priority = priority;
    protocols.priority = priority;
    ipAllowedList.priority = priority;
}

// ---------------------------------------------------------------------------
// Passwords

void CUserAccount::setPassword(const CPassword& newPassword, bool keepHistory, bool stampNow) {
    if (keepHistory)
        oldPasswords.insert(oldPasswords.begin(), password);
    password = newPassword;
    if (stampNow)
        password.lastChange = unixTimeNow();
}

std::vector<CPassword> CUserAccount::getPasswordHistory(bool includeCurrent) const {
    std::vector<CPassword> history;
    history.reserve(oldPasswords.size() + 1);
    if (includeCurrent)
        history.push_back(password);
    history.insert(history.end(), oldPasswords.begin(), oldPasswords.end());
    return history;
}

void CUserAccount::addPasswordToHistory(const CPassword& old, bool atEnd) {
    oldPasswords.insert(atEnd ? oldPasswords.end() : oldPasswords.begin(), old);
}

bool CUserAccount::checkPassword(const wchar_t* clearText) const {
    const std::wstring text = clearText ? std::wstring(clearText) : std::wstring();
    if (!isPbkdf2(password.type)) {
        const Utf8Secret utf8(text);
        return password.isEqual(std::string_view(utf8.bytes));
    }

    const auto key = CPasswordCache::makeKey(name, text);
    if (key) {
        const auto cached = CPasswordCache::findPassword(*key);
        if (cached && *cached == password)
            return true;
    }
    const Utf8Secret utf8(text);
    const bool matches = password.isEqual(std::string_view(utf8.bytes));
    if (matches && key)
        CPasswordCache::addPassword(*key, password);
    return matches;
}

// ---------------------------------------------------------------------------
// Directories

bool CUserAccount::getVirtualDirectory(const std::wstring& directoryName, CRootDir& out) const {
    const auto found = std::find_if(rootList.begin(), rootList.end(),
                                    [&](const CRootDir& d) { return sameDirectoryText(d.name, directoryName); });
    if (found == rootList.end())
        return false;
    out = *found;
    return true;
}

bool CUserAccount::getVirtualDirectoryByPath(const std::wstring& path, CRootDir& out) const {
    const auto found = std::find_if(rootList.begin(), rootList.end(),
                                    [&](const CRootDir& d) { return sameDirectoryText(d.path, path); });
    if (found == rootList.end())
        return false;
    out = *found;
    return true;
}

bool CUserAccount::addVirtualDirectory(const CRootDir& directory, DirectoryAddMode mode) {
    bool exists = false;
    for (CRootDir& entry : rootList) {
        if (!sameDirectoryText(entry.name, directory.name))
            continue;
        exists = true;
        if (mode == DirectoryAddMode::replaceExisting) {
            entry.name = directory.name;
            entry.path = directory.path;
            entry.permissions = directory.permissions;
        }
    }
    if (!exists) {
        rootList.emplace_back(directory.name, directory.path, directory.permissions);
        return true;
    }
    return mode == DirectoryAddMode::replaceExisting;
}

void CUserAccount::addVirtualDirectoryRecord(const LegacyRootDirRecord& record) {
    CRootDir directory(fixedUtf8Field(record.name), fixedUtf8Field(record.path), record.permissions);
    addVirtualDirectory(directory, DirectoryAddMode::keepExisting);
}

bool CUserAccount::removeVirtualDirectory(const std::wstring& directoryName) {
    return std::erase_if(rootList, [&](const CRootDir& d) { return sameDirectoryText(d.name, directoryName); }) > 0;
}

// ---------------------------------------------------------------------------
// Login statistics

std::int32_t CUserAccount::incrementFailedLogins() {
    lastFailedLoginTime = unixTimeNow();
    return ++failedLoginCount;
}

void CUserAccount::resetFailedLogins() {
    failedLoginCount = 0;
    lastFailedLoginTime = 0;
}
