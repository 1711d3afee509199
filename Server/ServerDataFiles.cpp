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
#include "ServerAPI/SyncXMLSerializer.h"
#include "XmlSerializers/XmlSerializers/EventsXMLSerializer.h"
#include "XmlSerializers/XmlSerializers/IPAccessXMLSerializer.h"
#include "XmlSerializers/XmlSerializers/MimeXMLSerializer.h"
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

namespace {

// The ERROR lines of a data file that exists but was not read: where its
// content was copied, and that the store will not be saved over it.
void logUnreadDataFile(const wchar_t* prefix, const std::wstring& path, const CDataFileReadResult& read)
{
    if (read.backedUp)
        XLOG_ERROR(loggers::server(), prefix << L"'" << path << L"' could not be read; it was copied to '"
                                             << read.backupPath << L"' and is kept as it is until it is fixed");
    else
        XLOG_ERROR(loggers::server(), prefix << L"'" << path
                                             << L"' could not be read and is kept as it is until it is fixed");
}

// Whether a store may be saved over its file after this read: only when the
// file was read or is missing. A file that did not read stays as it is, also
// when it was copied aside.
bool readLeavesFileWritable(const CDataFileReadResult& read)
{
    return read.loaded() || read.status == CDataFileReadResult::Missing;
}

} // namespace

void CServer::loadBlockList()
{
    Concurrency::critical_section::scoped_lock guard(m_ipAccessFileLock);
    const CDataFileReadResult read = CIPAccessXMLSerializer::readFile(m_ipAccessFile, m_accessManager);
    const bool writable = readLeavesFileWritable(read);
    markDataFileLoaded(DataFile::IpAccess, writable);
    if (!writable) {
        logUnreadDataFile(L"IP access list load error: ", m_ipAccessFile, read);
        XLOG_ERROR(loggers::server(), L"The IP access list is not in force: no address is refused or admitted by it "
                                      L"until its file reads");
    }
}

bool CServer::saveBlockList()
{
    bool written = false;
    {
        Concurrency::critical_section::scoped_lock guard(m_ipAccessFileLock);
        if (!isDataFileLoaded(DataFile::IpAccess)) {
            XLOG_ERROR(loggers::server(), L"Unable to save IP access list to file: the file '"
                                              << m_ipAccessFile << L"' could not be read and is kept as it is");
        } else {
            written = CIPAccessXMLSerializer::serializeXMLToFile(m_accessManager, m_ipAccessFile);
            if (!written)
                XLOG_ERROR(loggers::server(), L"Unable to save IP access list to file");
        }
    }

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
// Account requests and event rules: their readers and writers do not exist
// yet. Their files are left untouched and their stores are marked not
// loaded, so nothing is saved over them; a save reports failure.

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

bool CServer::loadEventRules(const std::wstring& path)
{
    EventSinkMap sinks;
    EventRuleList rules;
    CEventSettings settings;
    CDataFileReadResult read;
    {
        Concurrency::critical_section::scoped_lock guard(dataFileLock());
        CEventsXMLSerializer serializer(m_configuration.getString(L"advanced.http.publicSharing.defaultSMTP"));
        read = serializer.readFile(path, sinks, rules, settings);
        if (path == m_eventsFile) {
            const bool writable = readLeavesFileWritable(read);
            markDataFileLoaded(DataFile::Events, writable);
            if (!writable)
                logUnreadDataFile(L"Event rules load error: ", path, read);
        }
    }
    // The agents run with what was read: nothing, when the file did not read.
    setEventRules(sinks, rules, settings, false);
    return read.loaded();
}

bool CServer::saveEventRules(const std::wstring& path)
{
    Concurrency::critical_section::scoped_lock guard(dataFileLock());
    if (path == m_eventsFile && !isDataFileLoaded(DataFile::Events)) {
        XLOG_ERROR(loggers::server(), L"Unable to save event rules to file: the file '"
                                          << path << L"' could not be read and is kept as it is");
        return false;
    }
    EventSinkMap sinks;
    EventRuleList rules;
    CEventSettings settings;
    getEventRules(sinks, rules, settings);
    const bool saved = CEventsXMLSerializer().serializeXMLToFile(sinks, rules, settings, path);
    if (!saved)
        XLOG_ERROR(loggers::server(), L"Unable to save event rules to file");
    return saved;
}

bool CServer::loadBackupServers(const std::wstring& path)
{
    Concurrency::critical_section::scoped_lock guard(m_backupServersLock);
    const CDataFileReadResult read = CSyncXMLSerializer::readFile(path, m_backupServers);
    if (path == m_backupServersFile) {
        const bool writable = readLeavesFileWritable(read);
        markDataFileLoaded(DataFile::BackupServers, writable);
        if (!writable)
            logUnreadDataFile(L"Backup servers load error: ", path, read);
    }
    return read.loaded();
}

bool CServer::saveBackupServers(const std::wstring& path)
{
    Concurrency::critical_section::scoped_lock guard(m_backupServersLock);
    if (path == m_backupServersFile && !isDataFileLoaded(DataFile::BackupServers)) {
        XLOG_ERROR(loggers::server(), L"Unable to save the backup servers to file: the file '"
                                          << path << L"' could not be read and is kept as it is");
        return false;
    }
    const bool saved = CSyncXMLSerializer::serializeXMLToFile(m_backupServers, path);
    if (!saved)
        XLOG_ERROR(loggers::server(), L"Unable to save the backup servers to file");
    return saved;
}

// The table is in force whatever the read gives: after a failed read it holds
// the built-in defaults.
bool CServer::loadMimeMappings(const std::wstring& path)
{
    Concurrency::critical_section::scoped_lock fileGuard(m_mimeFileLock);
    MimeMap mappings;
    const CDataFileReadResult read = CMimeXMLSerializer::readFile(path, mappings);
    {
        Concurrency::critical_section::scoped_lock guard(m_mimeLock);
        m_mimeMap.swap(mappings);
    }
    if (path == m_mimeMapFile) {
        const bool writable = readLeavesFileWritable(read);
        markDataFileLoaded(DataFile::MimeMap, writable);
        if (!writable)
            logUnreadDataFile(L"MIME types load error: ", path, read);
    }
    return read.loaded();
}

bool CServer::saveMimeMappings(const std::wstring& path)
{
    Concurrency::critical_section::scoped_lock fileGuard(m_mimeFileLock);
    if (path == m_mimeMapFile && !isDataFileLoaded(DataFile::MimeMap)) {
        XLOG_ERROR(loggers::server(), L"Unable to save the MIME types to file: the file '"
                                          << path << L"' could not be read and is kept as it is");
        return false;
    }
    MimeMap mappings;
    {
        Concurrency::critical_section::scoped_lock guard(m_mimeLock);
        mappings = m_mimeMap;
    }
    const bool saved = CMimeXMLSerializer::serializeXMLToFile(mappings, path);
    if (!saved)
        XLOG_ERROR(loggers::server(), L"Unable to save the MIME types to file");
    return saved;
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
