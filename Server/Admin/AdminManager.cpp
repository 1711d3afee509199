#include "Server/Admin/AdminManager.h"

#include "Server/Admin/AdminRuleEvaluator.h"
#include "Server/Admin/DirectoryAccessorFactory.h"
#include "Server/IConfigurationService.h"
#include "ServerAPI/AdminXMLSerializer.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/PasswordPolicy.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// The initial password of the built-in primary administrator; empty when
// the variable is not set. The text is never logged.
std::wstring initialAdminPassword()
{
    const char* text = std::getenv(CAdminManager::kInitialPasswordVariable);
    return text == nullptr ? std::wstring() : convert::Utf8ToWide(text);
}

bool isNativeAccount(const CAdminAccount& account)
{
    return account.asNative() != nullptr;
}

// A stored password that is not in the administrators' form yet.
bool needsRehash(const CPassword& password)
{
    return password.type != CAdminManager::kPasswordType || password.iterations < CAdminManager::kPasswordIterations;
}

CPassword hashAdminPassword(const std::wstring& clear, const CPassword& previous)
{
    CPassword hashed(previous.noExpire);
    hashed.lastChange = previous.lastChange;
    hashed.setPassword(clear, CAdminManager::kPasswordType, CAdminManager::kPasswordIterations);
    return hashed;
}

// A password held in clear becomes its digest; an empty one stays empty.
CPassword hashIfClear(const CPassword& password)
{
    if (password.type != CPassword::plain || isUnsetAdminPassword(password))
        return password;
    std::wstring clear;
    password.getStoredValue(clear);
    return hashAdminPassword(clear, password);
}

// The account as the store keeps it: no password in clear, current or old.
CAdminAccount withoutClearPasswords(const CAdminAccount& account)
{
    CAdminAccount copy = account;
    if (copy.empty() || !isNativeAccount(copy))
        return copy;
    const CPassword current = copy->getPassword();
    const CPassword hashedCurrent = hashIfClear(current);
    std::vector<CPassword> history = copy->getPasswordHistory();
    for (CPassword& old : history)
        old = (old == current && old.type == CPassword::plain) ? hashedCurrent : hashIfClear(old);
    copy->setPassword(hashedCurrent);
    copy->setPasswordHistory(history);
    return copy;
}

// Whether any account held a password in clear (now replaced by its digest).
bool hashClearPasswords(std::vector<CAdminAccount>& accounts)
{
    bool hashed = false;
    for (CAdminAccount& account : accounts) {
        if (account.empty() || !isNativeAccount(account))
            continue;
        CAdminAccount stored = withoutClearPasswords(account);
        if (stored->getPassword() == account->getPassword() &&
            stored->getPasswordHistory() == account->getPasswordHistory())
            continue;
        account = std::move(stored);
        hashed = true;
    }
    return hashed;
}

CAdminAccount blankNativeAdmin()
{
    return makeNativeAdmin(L"", CPassword(), 0);
}

WebAdminLoginStatus loginStatusFor(const IAdminAccount& account)
{
    const CMultiFactorAuthenticationSettings mfa = account.getMfaSettings();
    const CMultiFactorAuthentication twoFactor = account.getTwoFactorSettings();
    const bool active = twoFactor.hasStatusIn({CMultiFactorAuthentication::Enabled, CMultiFactorAuthentication::LockedOut});
    if (!mfa.required && !active)
        return WebAdminLoginStatus::loggedIn;
    if (mfa.allowed && active)
        return WebAdminLoginStatus::secondFactorRequired;
    if (mfa.allowed && mfa.required)
        return WebAdminLoginStatus::secondFactorSetupRequired;
    return WebAdminLoginStatus::loginFailed;
}

} // namespace

void CAdminManager::setFilePath(const std::wstring& path)
{
    Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_filePath = path;
}

std::wstring CAdminManager::filePath()
{
    Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    return m_filePath;
}

CAdminAccount CAdminManager::createPrimaryAdmin(const std::wstring& initialPassword)
{
    CPassword password;
    if (!initialPassword.empty())
        password = hashAdminPassword(initialPassword, CPassword());
    CAdminAccount primary = makeNativeAdmin(kPrimaryAdminName, password, adminperm::kAll);
    primary->setDescription(kPrimaryAdminDescription);
    return primary;
}

std::uint64_t CAdminManager::passwordHistoryDepth()
{
    const CPasswordPolicy policy = m_configuration ? m_configuration->getPasswordPolicy() : CPasswordPolicy();
    return policy.rememberLastCount;
}

// ---------------------------------------------------------------------------
// The file

bool CAdminManager::loadFromFile(const std::wstring& path)
{
    const std::uint64_t depth = passwordHistoryDepth();
    bool usable = false;
    bool clearPasswordsHashed = false;
    {
        Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
        const CDataFileReadResult read = CAdminXMLSerializer::readFile(path, m_accounts, m_customSettings, depth);
        const bool missing = read.status == CDataFileReadResult::Missing;
        usable = read.loaded() || missing;
        if (read.loaded())
            clearPasswordsHashed = hashClearPasswords(m_accounts);
        if (!usable) {
            m_accounts.clear();
            m_customSettings.setAllAdminCustomSettings({});
            if (read.backedUp)
                XLOG_ERROR(loggers::server(), L"The admin accounts file '" << path
                                                  << L"' could not be read and is kept as it is; a copy is at '"
                                                  << read.backupPath << L"'");
            else
                XLOG_ERROR(loggers::server(),
                           L"The admin accounts file '" << path << L"' could not be read and is kept as it is");
        }
        if (m_accounts.empty()) {
            // The initial password applies to a first start only: a file that
            // exists but did not read must not bring a known password back.
            const std::wstring initial = missing ? initialAdminPassword() : std::wstring();
            m_accounts.push_back(createPrimaryAdmin(initial));
            if (initial.empty())
                XLOG_WARN(loggers::server(), L"The primary administrator '" << kPrimaryAdminName
                                                 << L"' has no password yet: set one before it can log in");
            else
                XLOG_INFO(loggers::server(), L"The primary administrator '" << kPrimaryAdminName
                                                 << L"' was given the initial password from "
                                                 << kInitialPasswordVariable);
        }
        if (path == m_filePath)
            m_mayOverwrite = usable;
    }
    // A password written into the file by hand stays there in clear only
    // until this save.
    if (clearPasswordsHashed && saveToFile(path))
        XLOG_INFO(loggers::server(), L"Clear-text passwords in the admin accounts file were replaced by their hashes");
    return usable;
}

bool CAdminManager::saveToFile(const std::wstring& path)
{
    Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    if (path == m_filePath && !m_mayOverwrite) {
        XLOG_ERROR(loggers::server(), L"Unable to save the admin accounts: the file '"
                                          << path << L"' could not be read and is kept as it is");
        return false;
    }
    return CAdminXMLSerializer::serializeXMLToFile(m_accounts, m_customSettings, path);
}

// ---------------------------------------------------------------------------
// The list

std::vector<CAdminAccount> CAdminManager::getAdminAccounts()
{
    Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    return m_accounts;
}

bool CAdminManager::setAdminAccounts(const std::vector<CAdminAccount>& accounts)
{
    std::vector<CAdminAccount> stored;
    stored.reserve(accounts.size());
    for (const CAdminAccount& account : accounts)
        if (!account.empty())
            stored.push_back(withoutClearPasswords(account));
    {
        Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
        m_accounts = std::move(stored);
    }
    return saveToFile(filePath());
}

CFoundAdmin CAdminManager::getAdminAccount(const std::wstring& guid)
{
    std::vector<CAdminAccount> matches;
    for (CAdminAccount& account : getAdminAccounts())
        if (account->getId() == guid)
            matches.push_back(std::move(account));
    if (matches.empty())
        return CFoundAdmin{blankNativeAdmin(), false};
    return CFoundAdmin{matches.size() == 1 ? std::move(matches.front()) : blankNativeAdmin(), true};
}

CFoundAdmin CAdminManager::getNativeAdminByName(const std::wstring& name)
{
    std::vector<CAdminAccount> matches;
    for (CAdminAccount& account : getAdminsByAuthId(kNativeAdminAuthId))
        if (account->getName() == name)
            matches.push_back(std::move(account));
    if (matches.size() != 1)
        return CFoundAdmin{blankNativeAdmin(), false};
    return CFoundAdmin{std::move(matches.front()), true};
}

std::vector<CAdminAccount> CAdminManager::getAdminsByAuthId(const std::wstring& authId)
{
    std::vector<CAdminAccount> found;
    for (CAdminAccount& account : getAdminAccounts())
        if (account->getAuthId() == authId)
            found.push_back(std::move(account));
    return found;
}

std::vector<CAdminAccount> CAdminManager::getDirectoryAdminsByDn(const std::wstring& dn)
{
    std::vector<CAdminAccount> found;
    for (CAdminAccount& account : getAdminAccounts()) {
        const auto* directory = account.asDirectory();
        if (directory && equalsIgnoreCase(directory->getObjectDn(), dn))
            found.push_back(std::move(account));
    }
    return found;
}

bool CAdminManager::hasDirectoryAdmins()
{
    Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    return std::any_of(m_accounts.begin(), m_accounts.end(),
                       [](const CAdminAccount& account) { return account.asDirectory() != nullptr; });
}

int CAdminManager::addAdmin(const CAdminAccount& account)
{
    if (account.empty() || account->getId().empty())
        return 0;
    CAdminAccount stored = withoutClearPasswords(account);
    int result = 1;
    {
        Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
        const auto same = std::find_if(m_accounts.begin(), m_accounts.end(), [&](const CAdminAccount& existing) {
            return existing->getId() == stored->getId();
        });
        if (same == m_accounts.end()) {
            m_accounts.push_back(std::move(stored));
        } else {
            *same = std::move(stored);
            result = 2;
        }
    }
    saveToFile(filePath());
    return result;
}

CAdminChangeResult CAdminManager::deleteAdmin(const CAdminAccount& account)
{
    if (account.empty())
        return CAdminChangeResult{L"Unable to find an admin user named ", false};
    const CFoundAdmin primary = getPrimaryAdmin();
    const std::wstring guid = account->getId();
    CAdminChangeResult result;
    if (primary.found && primary.account->getId() == guid) {
        result.message = L"You cannot delete the primary admin account";
    } else {
        std::size_t removed = 0;
        {
            Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
            removed = std::erase_if(m_accounts, [&](const CAdminAccount& existing) { return existing->getId() == guid; });
        }
        if (removed == 0)
            result.message = L"Unable to find an admin user named " + account->getName();
        else
            result.success = true;
    }
    saveToFile(filePath());
    return result;
}

CAdminChangeResult CAdminManager::renameAdmin(const std::wstring& guid, const std::wstring& newName)
{
    CAdminChangeResult result;
    if (newName.empty()) {
        result.message = L"You cannot rename an admin user to an empty name";
    } else {
        Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
        const auto target = std::find_if(m_accounts.begin(), m_accounts.end(),
                                         [&](const CAdminAccount& existing) { return existing->getId() == guid; });
        const bool nameTaken = std::any_of(m_accounts.begin(), m_accounts.end(), [&](const CAdminAccount& existing) {
            return equalsIgnoreCase(existing->getName(), newName);
        });
        if (target == m_accounts.end()) {
            result.message = L"Unable to find an admin user ID " + guid;
        } else if (nameTaken) {
            result.message = L"There is already an admin user named " + newName;
        } else {
            (*target)->setName(newName);
            result.success = true;
        }
    }
    saveToFile(filePath());
    return result;
}

CFoundAdmin CAdminManager::getPrimaryAdmin()
{
    for (CAdminAccount& account : getAdminAccounts())
        if (account->hasPermissions(adminperm::kPrimary))
            return CFoundAdmin{std::move(account), true};
    return CFoundAdmin{};
}

// ---------------------------------------------------------------------------
// Login

std::optional<CAdminAccount> CAdminManager::authenticateDirectoryAdmin(const std::vector<CAdminAccount>& accounts,
                                                                       const std::wstring& name,
                                                                       const std::wstring& password)
{
    // One evaluator per source, in ordinal order of the source id.
    std::map<std::wstring, std::vector<CAdminAccount>> bySource;
    for (const CAdminAccount& account : accounts)
        if (account.asDirectory())
            bySource[account->getAuthId()].push_back(account);
    const CDirectoryAccessorFactory factory(m_authentication, true);
    for (auto& [sourceId, admins] : bySource) {
        const CAdminRuleEvaluator evaluator(factory.create(sourceId), std::move(admins), m_customSettings);
        const std::optional<DirectoryUserAttributes> attributes = evaluator.authenticatedUserAttributes(name, password);
        if (!attributes)
            continue;
        if (std::optional<CAdminAccount> admin = evaluator.authorizeAsAdmin(*attributes))
            return admin;
    }
    return std::nullopt;
}

WebAdminLoginStatus CAdminManager::authenticateAdmin(const std::wstring& name, const std::wstring& password,
                                                     CAdminAccount& account)
{
    const std::vector<CAdminAccount> accounts = getAdminAccounts();
    std::optional<CAdminAccount> matched;
    bool rehashed = false;
    for (const CAdminAccount& candidate : accounts) {
        if (!isNativeAccount(candidate) || !equalsIgnoreCase(candidate->getName(), name))
            continue;
        const CPassword stored = candidate->getPassword();
        if (isUnsetAdminPassword(stored) || !stored.isEqual(password))
            continue;
        matched = candidate;
        if (needsRehash(stored)) {
            (*matched)->setPassword(hashAdminPassword(password, stored));
            rehashed = true;
        }
        break;
    }
    if (!matched)
        matched = authenticateDirectoryAdmin(accounts, name, password);
    if (!matched)
        return WebAdminLoginStatus::loginFailed;
    account = *matched;
    if (rehashed)
        addAdmin(account);
    return loginStatusFor(account.account());
}

// ---------------------------------------------------------------------------
// Custom settings

AdminCustomSettingEntries CAdminManager::getAdminCustomSettings(const std::wstring& sourceId)
{
    return m_customSettings.getAdminCustomSettings(sourceId);
}

std::optional<CAdminCustomSetting> CAdminManager::getAdminCustomSetting(const AdminCustomSettingKey& key)
{
    if (key.first != kNativeAdminAuthId)
        return m_customSettings.getAdminCustomSetting(key);
    const CFoundAdmin native = getNativeAdminByName(key.second);
    if (!native.found)
        return std::nullopt;
    return CAdminCustomSetting{native.account->getTwoFactorSettings(), native.account->getShowSidebar()};
}

AdminCustomSettingsBySource CAdminManager::getAllAdminCustomSettings()
{
    return m_customSettings.getAllAdminCustomSettings();
}

void CAdminManager::setAllAdminCustomSettings(const AdminCustomSettingsBySource& settings)
{
    m_customSettings.setAllAdminCustomSettings(settings);
}

bool CAdminManager::setAdminCustomSetting(const AdminCustomSettingKey& key, const CAdminCustomSetting& value)
{
    if (key.first != kNativeAdminAuthId)
        return m_customSettings.setAdminCustomSetting(key, value);
    CFoundAdmin native = getNativeAdminByName(key.second);
    if (!native.found)
        return false;
    native.account->setTwoFactorSettings(value.twoFactor);
    native.account->setShowSidebar(value.showSidebar);
    const int stored = addAdmin(native.account);
    return stored == 1 || stored == 2;
}

bool CAdminManager::removeAdminCustomSetting(const AdminCustomSettingKey& key)
{
    return m_customSettings.removeAdminCustomSetting(key);
}
