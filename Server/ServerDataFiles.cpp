// The server's data files: the IP access list with the abuse settings, the
// account requests, the event rules, the backup servers, the MIME map, the
// conversion of older files at start, and the user and group files.
//
// A store whose file could not be read at start is marked not loaded and is
// never saved over that file (the broken file stays for the administrator,
// beside the copy the reader made of it); a missing file is created from
// the store as it is.

#include "Server/Server.h"

#include "Server/ServerAccountFiles.h"
#include "Server/Standins/StandinLog.h"
#include "ServerAPI/AuthenticationConfig.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"

#include <algorithm>

namespace {

// The process-wide lock of the account requests and event rules files, so a
// save by the administration API and one by the server's stop never
// interleave.
Concurrency::critical_section& dataFileLock()
{
    static Concurrency::critical_section lock; // guards the two files' reads and writes
    return lock;
}

} // namespace

// ---------------------------------------------------------------------------
// IP access list and abuse settings

void CServer::loadBlockList()
{
    // The IP access list file has no reader yet: the file is left as it is
    // and the list starts empty, so it is never saved over the file.
    standin::logCall(L"CIPAccessXMLSerializer", L"serializeXMLFromFile");
    markDataFileLoaded(DataFile::IpAccess, false);
}

bool CServer::saveBlockList()
{
    // The IP access list file has no writer yet: nothing is written.
    standin::logCall(L"CIPAccessXMLSerializer", L"serializeXMLToFile");
    const bool written = false;

    const CIPAbuseMonitor monitor = m_abuseMonitor;
    m_configuration.setTypedValues({
        {L"blockList.enableAutoBlocking", monitor.isEnabled()},
        {L"blockList.enableDosProtection", monitor.isDosEnabled()},
        {L"blockList.failedAttempLimit", monitor.getMaxFailedLogins()},
        {L"blockList.timeBeforeReset", monitor.getResetMinutes()},
        {L"blockList.blockTime", monitor.getBlockTime()},
        {L"blockList.bannedUserList", monitor.getBannedUsersText()},
        {L"blockList.bannedCountryList", monitor.getCountriesText()},
        {L"blockList.geolocationServiceFailureMode",
         std::wstring(monitor.getGeoServiceFailureMode() != 0 ? L"allow" : L"deny")},
        {L"blockList.geolocationServiceCountryMode",
         std::wstring(monitor.getCountryBlockingMode() != 0 ? L"allow" : L"deny")},
    });
    return written;
}

bool CServer::saveBlockListFrom(const CIPAccessManager& accessManager, const CIPAbuseMonitor& abuseMonitor)
{
    if (&accessManager != &m_accessManager)
        m_accessManager = accessManager;
    if (&abuseMonitor != &m_abuseMonitor)
        m_abuseMonitor = abuseMonitor;
    return saveBlockList();
}

// ---------------------------------------------------------------------------
// Account requests, event rules, backup servers, MIME map: their readers and
// writers do not exist yet. Their files are left untouched and their stores
// are marked not loaded, so nothing is saved over them; a save reports
// failure.

bool CServer::loadAccountRequestsFile(const std::wstring& /*path*/)
{
    Concurrency::critical_section::scoped_lock guard(dataFileLock());
    standin::logCall(L"CAcctReqXMLSerializer", L"serializeXMLFromFile");
    markDataFileLoaded(DataFile::AccountRequests, false);
    return false;
}

bool CServer::saveAccountRequestsFile(const std::wstring& /*path*/)
{
    Concurrency::critical_section::scoped_lock guard(dataFileLock());
    standin::logCall(L"CAcctReqXMLSerializer", L"serializeXMLToFile");
    return false;
}

bool CServer::loadEventRules(const std::wstring& /*path*/)
{
    {
        Concurrency::critical_section::scoped_lock guard(dataFileLock());
        standin::logCall(L"CEventsXMLSerializer", L"serializeXMLFromFile");
    }
    // The events agents run with no rules.
    markDataFileLoaded(DataFile::Events, false);
    return false;
}

bool CServer::saveEventRules(const std::wstring& /*path*/)
{
    Concurrency::critical_section::scoped_lock guard(dataFileLock());
    standin::logCall(L"CEventsXMLSerializer", L"serializeXMLToFile");
    return false;
}

bool CServer::loadBackupServers(const std::wstring& /*path*/)
{
    Concurrency::critical_section::scoped_lock guard(m_backupServersLock);
    standin::logCall(L"CSyncXMLSerializer", L"serializeXMLFromFile");
    markDataFileLoaded(DataFile::BackupServers, false);
    return false;
}

bool CServer::saveBackupServers(const std::wstring& /*path*/)
{
    Concurrency::critical_section::scoped_lock guard(m_backupServersLock);
    standin::logCall(L"CSyncXMLSerializer", L"serializeXMLToFile");
    return false;
}

bool CServer::loadMimeMappings(const std::wstring& /*path*/)
{
    standin::logCall(L"CMimeXMLSerializer", L"serializeXMLFromFile");
    markDataFileLoaded(DataFile::MimeMap, false);
    return false;
}

bool CServer::saveMimeMappings(const std::wstring& /*path*/)
{
    standin::logCall(L"CMimeXMLSerializer", L"serializeXMLToFile");
    return false;
}

// ---------------------------------------------------------------------------
// Authentication sources

CAuthenticationConfig CServer::getAuthenticationList() { return m_authenticationService.getAuthenticationList(); }

bool CServer::setAuthenticationList(const CAuthenticationConfig& sources)
{
    return m_authenticationService.setAuthenticationList(sources);
}

// ---------------------------------------------------------------------------
// Conversion of older files

void CServer::checkForUpgrades()
{
    XLOG_TRACE(loggers::server(), L"Beginning settings upgrade check");
    // No converter of older data file formats is built in: the current files
    // are read as they are, and older ones are left where they lie.
    XLOG_DEBUG(loggers::server(), L"Older data file formats are not converted");
    XLOG_TRACE(loggers::server(), L"Settings upgrade check complete");
}

// ---------------------------------------------------------------------------
// Users and groups

bool CServer::loadUserAccounts(const std::wstring& path, std::wstring& /*error*/)
{
    if (!m_users)
        return false;
    UserMap loaded;
    const AccountFileRead read = accountfiles::readUsers(m_dataFolder, path, loaded,
                                                         m_users->getPasswordHistoryCount());
    // An administrator may write a new account's password in clear; the
    // file keeps it only until the save below hashes it.
    const bool clearPasswords = std::any_of(loaded.begin(), loaded.end(), [](const auto& entry) {
        return entry.second.getPassword().type == CPassword::plain;
    });
    if (read.status == AccountFileRead::Loaded) {
        m_users->replaceUsers(std::move(loaded));
    } else if (read.status != AccountFileRead::Missing) {
        XLOG_ERROR(loggers::server(), L"Users file load error");
    }
    if (path == m_usersFile) {
        markDataFileLoaded(DataFile::Users, read.status == AccountFileRead::Loaded ||
                                                read.status == AccountFileRead::Missing);
        if (read.status == AccountFileRead::Missing) {
            std::wstring ignored;
            saveUserAccounts(path, ignored, false);
        } else if (read.status == AccountFileRead::Loaded && clearPasswords) {
            std::wstring ignored;
            if (saveUserAccounts(path, ignored, false))
                XLOG_INFO(loggers::server(), L"Clear-text passwords in the users file were replaced by their hashes");
        }
    }
    return read.status == AccountFileRead::Loaded;
}

bool CServer::saveUserAccounts(const std::wstring& path, std::wstring& /*error*/, bool embed)
{
    if (!m_users)
        return false;
    if (path == m_usersFile && !isDataFileLoaded(DataFile::Users)) {
        XLOG_ERROR(loggers::server(), L"Unable to save users to file: the users file could not be read and is kept as it is");
        return false;
    }
    const bool saved = accountfiles::writeUsers(m_dataFolder, path, m_users->getUserMap(), embed);
    if (!saved)
        XLOG_ERROR(loggers::server(), L"Unable to save users to file");
    return saved;
}

bool CServer::loadGroupAccounts(const std::wstring& path, std::wstring& /*error*/)
{
    if (!m_groups)
        return false;
    GroupMap loaded;
    const AccountFileRead read = accountfiles::readGroups(m_dataFolder, path, loaded);
    if (read.status == AccountFileRead::Loaded) {
        m_groups->replaceGroups(std::move(loaded));
    } else if (read.status != AccountFileRead::Missing) {
        XLOG_ERROR(loggers::server(),
                   L"There was an error loading the groups from file - existing group settings were not changed");
    }
    if (path == m_groupsFile) {
        markDataFileLoaded(DataFile::Groups, read.status == AccountFileRead::Loaded ||
                                                 read.status == AccountFileRead::Missing);
        if (read.status == AccountFileRead::Missing) {
            std::wstring ignored;
            saveGroupAccounts(path, ignored, false);
        }
    }
    return read.status == AccountFileRead::Loaded;
}

bool CServer::saveGroupAccounts(const std::wstring& path, std::wstring& /*error*/, bool embed)
{
    if (!m_groups)
        return false;
    if (path == m_groupsFile && !isDataFileLoaded(DataFile::Groups)) {
        XLOG_ERROR(loggers::server(), L"Unable to save groups to file: the groups file could not be read and is kept as it is");
        return false;
    }
    const bool saved = accountfiles::writeGroups(m_dataFolder, path, m_groups->getGroupMap(), embed);
    if (!saved)
        XLOG_ERROR(loggers::server(), L"Unable to save groups to file");
    return saved;
}

bool CServer::saveProfiles(const CProfiles& users, const CGroups& groups) { return saveProfiles(users, groups, false); }

bool CServer::saveProfiles(const CProfiles& users, const CGroups& groups, bool embed)
{
    if (!m_users || !m_groups)
        return false;
    if (&users != m_users.get())
        *m_users = users;
    if (&groups != m_groups.get())
        *m_groups = groups;
    // Both saves run, also when the first fails.
    std::wstring error;
    const bool usersSaved = saveUserAccounts(m_usersFile, error, embed);
    const bool groupsSaved = saveGroupAccounts(m_groupsFile, error, embed);
    return usersSaved && groupsSaved;
}

bool CServer::saveAccountsAndBlockList()
{
    saveBlockListFrom(m_accessManager, m_abuseMonitor);
    if (!m_users || !m_groups)
        return false;
    return saveProfiles(*m_users, *m_groups, false);
}

void CServer::loadAccountsAndBlockList()
{
    if (m_users) {
        const std::uint32_t history = m_configuration.getValue<std::uint32_t>(
            L"policy.passwords.history.rememberLastCount", 0);
        m_users->setPasswordHistoryCount(static_cast<std::int32_t>(history));
    }
    std::wstring error;
    loadUserAccounts(m_usersFile, error);
    loadGroupAccounts(m_groupsFile, error);
    loadBlockList();
}
