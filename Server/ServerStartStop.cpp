// Start and stop of an initialized server: startServer loads the settings
// and every data file, opens the listeners (the local administration
// listener among them) and starts the agents; stopServer closes the
// listeners, saves what must be saved, ends the sessions and removes the
// listeners. A data file that failed to load is never saved over: its
// store holds the defaults, not what the file held.

#include "Server/Server.h"

#include "Server/ListenerManager.h"
#include "XmlSerializers/XmlSerializers/XmlFileBackup.h"
#include "shared/Common/BoolText.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/OsInfo.h"
#include "shared/Common/ServiceHelper.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/BlockingSocket.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Security/SSLUtils.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {


// Upgrade notices: the key set to "true" when the version last run is
// older than the threshold (or none was recorded).
struct UpgradeNotice {
    const wchar_t* key;
    CVersion threshold;
};

const UpgradeNotice kUpgradeNotices[] = {
    {L"notifications.upgrade.version.before_10_0_17.showNotice", CVersion(10, 0, 17, 0)},
    {L"notifications.upgrade.version.before_11.showNotice", CVersion(11, 0, 1, 0)},
    {L"notifications.upgrade.version.before_11_2.showNotice", CVersion(11, 2, 0, 0)},
    {L"notifications.upgrade.version.before_12_4.showNotice", CVersion(12, 4, 0, 0)},
    {L"notifications.upgrade.version.before_12_11_1.showNotice", CVersion(12, 11, 1, 0)},
    {L"notifications.upgrade.version.before_2024_1_0.showNotice", CVersion(2024, 1, 0, 0)},
};
constexpr const wchar_t* kVersion9WebNotice = L"notifications.upgrade.version9.showWebNotice";

void backUp(const wchar_t* description, const std::wstring& path)
{
    CXmlFileBackup(description).backup(path);
}

} // namespace

void CServer::setUpgradeNotices(CQuillmarConfig& configuration)
{
    if (configuration.getBool(L"notifications.newInstall")) {
        configuration.removeValue(L"notifications.newInstall");
        return;
    }
    CVersion last;
    const bool recorded = last.fromString(configuration.getString(L"general.lastRunningVersion"));
    if (!recorded)
        configuration.setString(kVersion9WebNotice, L"true");
    // A notice tells what changed on the way up to its threshold version: it
    // is due only when this run crossed that threshold. A restart of the same
    // version, or of a version still below the threshold, raises none.
    for (const UpgradeNotice& notice : kUpgradeNotices) {
        if (m_version < notice.threshold)
            continue;
        if (!recorded || last < notice.threshold)
            configuration.setString(notice.key, L"true");
    }
}

void CServer::applyAbuseMonitorSettings(const CConfig& configuration)
{
    m_abuseMonitor.setEnabled(configuration.getBool(L"blockList.enableAutoBlocking"));
    m_abuseMonitor.setDosEnabled(configuration.getBool(L"blockList.enableDosProtection"));
    m_abuseMonitor.setBlockTime(configuration.getInt(L"blockList.blockTime"));
    m_abuseMonitor.setResetMinutes(configuration.getInt(L"blockList.timeBeforeReset"));
    m_abuseMonitor.setMaxFailedLogins(configuration.getInt(L"blockList.failedAttempLimit"));
    m_abuseMonitor.setBannedUsersText(configuration.getString(L"blockList.bannedUserList"));
    m_abuseMonitor.setCountriesText(configuration.getString(L"blockList.bannedCountryList"));
    m_abuseMonitor.setGeoServiceFailureMode(
        configuration.getString(L"blockList.geolocationServiceFailureMode") == L"deny" ? 0 : 1);
    m_abuseMonitor.setCountryBlockingMode(
        configuration.getString(L"blockList.geolocationServiceCountryMode") == L"allow" ? 1 : 0);
}

bool CServer::startServer()
{
    if (m_started.load())
        return true;

    CQuillmarConfig loaded(true);
    // A settings file that does not read is copied aside by the load itself.
    if (!CLocalConfigurationService::loadConfigurationFromFile(m_settingsFile, loaded)) {
        markDataFileLoaded(DataFile::Settings, false);
    } else {
        markDataFileLoaded(DataFile::Settings, true);
    }

    const auto [queried, installed] = CServiceHelper::serviceExists(kServiceName);
    loaded.setString(L"service.installed", installed ? L"true" : L"false");
    setUpgradeNotices(loaded);
    getSystemInformation(CServiceResult{queried, installed});

    // No FIPS provider module ships with this build, so no stored module MAC
    // can match it.
    CSSLUtils::loadOSSLConf(false);
    setConfiguration(loaded);

    if (m_systemMessages)
        m_systemMessages->loadMutedMessages();

    markDataFileLoaded(DataFile::Administrators, m_admins.loadFromFile(m_adminsFile));
    if (!m_admins.getPrimaryAdmin().found) {
        XLOG_ERROR(loggers::server(), L"There is no primary admin account");
        XLOG_SYSTEM(loggers::server(), L"");
    }
    std::wstring ssoError;
    const bool ssoLoaded = m_ssoManager.loadFromFile(m_samlSsoFile, ssoError);
    markDataFileLoaded(DataFile::SamlSso, ssoLoaded);
    if (!ssoLoaded)
        XLOG_DEBUG(loggers::server(), L"Problems loading the samlsso manager: " << ssoError);
    scimLoadCaches(m_scimCacheFolder, true);

    CQuillmarConfig current(false);
    m_configuration.getAllValues(current);
    const bool reportsEnabled = current.getBool(L"report.enable");
    applyAbuseMonitorSettings(current);
    const bool useOldAccept = current.getBool(L"compatibility.ssl.useOldAccept");
    const bool excludeFromFirewall = current.getBool(L"general.excludeFromWindowsFirewall");

    CSslSettings sslSettings;
    getSslSettings(sslSettings);
    startSoapServer(sslSettings);

    COsInfo::shared();
    if (excludeFromFirewall)
        detectFirewall();
    initializeUpdates();

    // A missing sources file is written with the defaults at stop; one that
    // exists and does not read has been copied aside by its reader and is
    // never saved over.
    std::error_code existsError;
    const bool authenticationFileExists =
        std::filesystem::exists(convert::WideToUtf8(m_authenticationFile), existsError);
    const bool authenticationLoaded = m_authenticationService.loadAuthenticators(m_authenticationFile);
    markDataFileLoaded(DataFile::Authentication, authenticationLoaded || !authenticationFileExists);

    // Accounts come before the listeners open, so that no client logs in
    // against an empty account store.
    loadAccountsAndBlockList();

    const bool listenersLoaded = loadInterfaces(m_listenersFile);
    markDataFileLoaded(DataFile::Listeners, listenersLoaded);
    if (!listenersLoaded)
        backUp(L"listener settings", m_listenersFile);
    setupDedicatedAdminListener();

    loadAccountRequestsFile(m_accountRequestsFile);
    markDataFileLoaded(DataFile::ReportQueries, m_statsQueries.loadStatQueries(m_reportQueriesFile));
    loadEventRules(m_eventsFile);
    loadMimeMappings(m_mimeMapFile);
    markDataFileLoaded(DataFile::PublicShares, m_sharedFiles.loadFromFile(m_publicSharesFile));
    markDataFileLoaded(DataFile::CustomSettings, m_customSettings.loadFromFile(m_customSettingsFile));
    loadBackupServers(m_backupServersFile);
    m_timers.start(CServerTimers::ServerSync);
    markDataFileLoaded(DataFile::FolderMonitors, m_folderMonitors.loadSettings(m_folderMonitorsFile));

    startAgents(loaded, current, reportsEnabled);

    CBlockingSocket::setUseOldSecureAccept(useOldAccept);
    if (useOldAccept)
        XLOG_INFO(loggers::server(), L"Using old secure accept method");

    m_started.store(true);
    return true;
}

void CServer::startAgents(const CQuillmarConfig& loaded, const CConfig& current, bool reportsEnabled)
{
    // Each agent starts only from its created state, so a start after a stop
    // leaves the agents that still run alone.
    if (m_statsFileAgent.status() == Concurrency::agent_created) {
        m_statsFileAgent.setFile(m_statsJournalFile);
        m_statsFileAgent.start();
    }
    startEvents();
    m_reportsEnabled.store(reportsEnabled);
    CDbConfig database;
    loaded.getReportDatabaseSettings(database);
    if (m_statsAgent.status() == Concurrency::agent_created) {
        if (reportsEnabled)
            m_statsAgent.configure(m_hostName, database);
        m_statsAgent.start();
    }
    if (!m_emailService.isStarted())
        m_emailService.start(getSmtpSettings(), m_applicationFolder);
    if (m_reportAgent.status() == Concurrency::agent_created) {
        m_reportAgent.initialize(database, m_hostName, m_applicationFolder);
        m_reportAgent.start();
    }
    if (m_geolocationAgent.status() == Concurrency::agent_created) {
        m_geolocationAgent.configure(current.getString(L"advanced.proxy.address"),
                                     current.getInt(L"advanced.proxy.port"),
                                     loaded.getString(L"general.geolocationAccessKey"),
                                     loaded.getBool(L"general.geolocationUseHttps"));
        m_geolocationAgent.start();
    }
}

bool CServer::setupDedicatedAdminListener()
{
    const std::int32_t firstPort = m_configuration.getAdminListenerPort();
    if (!CListenerManager::servesProtocol(LISTENER_HTTP_ADMIN)) {
        XLOG_WARN(loggers::server(), L"The local administration listener at " << kAdminListenerAddress << L" on port "
                                                                               << firstPort
                                                                               << L" is not opened: the web administration is not available yet");
        return false;
    }
    bool added = false;
    std::int32_t port = firstPort;
    for (std::int32_t attempt = 0; attempt < kAdminListenerAttempts; ++attempt) {
        port = firstPort + attempt;
        CInterface listener;
        listener.listenerType = LISTENER_HTTP_ADMIN;
        listener.id = -1;
        listener.ipAddress = kAdminListenerAddress;
        listener.options.port = static_cast<std::uint32_t>(port);
        listener.options.setFlag(InterfaceOptionFlag::hidden, true);
        std::int32_t listenerId = -1;
        std::wstring error;
        added = addInterface(listener, true, listenerId, error);
        if (added)
            break;
        if (attempt + 1 < kAdminListenerAttempts) {
            XLOG_ERROR(loggers::server(), L"Unable to add admin listener " << kAdminListenerAddress << L" on port "
                                                                        << port << L" : " << error);
        } else {
            XLOG_FATAL(loggers::server(), L"Unable to add admin listener " << kAdminListenerAddress << L" on port "
                                                                        << port << L" : " << error);
        }
    }
    if (port != firstPort)
        m_configuration.setAdminListenerPort(port);
    return added;
}

void CServer::saveDataFilesAtStop()
{
    // Each save runs only when its file was read (or created) at start.
    if (m_systemMessages)
        m_systemMessages->saveMutedMessages();
    if (isDataFileLoaded(DataFile::Settings))
        saveSettingsFile(m_settingsFile);
    if (isDataFileLoaded(DataFile::Authentication))
        m_authenticationService.saveAuthenticators(m_authenticationFile);
    // The account requests, events and backup servers files keep their own
    // load state and refuse to write over a file they did not read.
    saveAccountRequestsFile(m_accountRequestsFile);
    saveEventRules(m_eventsFile);
    if (isDataFileLoaded(DataFile::PublicShares))
        m_sharedFiles.saveToFile(m_publicSharesFile);
    if (isDataFileLoaded(DataFile::ReportQueries))
        m_statsQueries.saveStatQueries(m_reportQueriesFile);
    if (isDataFileLoaded(DataFile::CustomSettings))
        m_customSettings.saveToFile(m_customSettingsFile);
    saveBackupServers(m_backupServersFile);
    if (isDataFileLoaded(DataFile::Administrators))
        m_admins.saveToFile(m_adminsFile);
    if (isDataFileLoaded(DataFile::SamlSso))
        m_ssoManager.saveToFile(m_samlSsoFile);
    if (isDataFileLoaded(DataFile::FolderMonitors))
        m_folderMonitors.saveSettings(m_folderMonitorsFile);
    scimSaveCaches(true);
}

bool CServer::stopServer()
{
    if (!m_started.load())
        return true;

    shutdownListeners();
    m_configuration.setValue(L"general.lastRunningVersion", m_version.toString());
    if (m_runningAsService.load()) {
        const auto [found, account] = CServiceHelper::queryServiceStartName(kServiceName);
        if (found && !account.empty())
            m_configuration.setValue(L"general.lastRunningServiceStartName", account);
    }
    XLOG_SYSTEM(loggers::server(), L"Shutting down the server");

    saveDataFilesAtStop();

    if (m_statsFileAgent.status() == Concurrency::agent_started) {
        XLOG_DEBUG(loggers::server(), L"Signaling stats file agent to flush results to disk");
        Concurrency::send(m_statsFileQueue, StatsFileItem{CStatsFileAgent::kFlush, 0});
    }
    if (m_statsAgent.status() == Concurrency::agent_started) {
        StatsAgentItem flush;
        flush.kind = StatsAgentItem::kFlush;
        Concurrency::send(m_statsQueue, flush);
    }

    m_started.store(false);

    // The IP access list and the user and group stores keep their own load
    // state: each refuses to write over a file it neither read nor copied
    // aside.
    saveBlockList();
    std::wstring error;
    saveUserAccounts(m_usersFile, error, false);
    saveGroupAccounts(m_groupsFile, error, false);

    shutdownAllConnections();
    removeAllInterfaces();
    clearGlobalSslContexts();

    XLOG_SYSTEM(loggers::server(), L"The server has shutdown");
    return true;
}
