#include "Server/Server.h"

#include "Server/AdminOperationRules.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Net/UserConnection.h"

#include <chrono>
#include <ctime>

namespace {

// 100-ns ticks of the system clock.
std::int64_t systemTicks()
{
    using namespace std::chrono;
    return duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(system_clock::now().time_since_epoch())
        .count();
}

std::int64_t nowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace

CServer::CServer()
    : m_asyncInitThread(this, CAsyncInitThread::WanLookupFactory(), nullptr),
      m_statsAgent(m_statsQueue, m_reportQueue),
      m_statsFileAgent(m_statsFileQueue),
      m_eventsAgent(m_eventsQueue, L"Events Agent"),
      m_filescanEventsAgent(m_filescanEventsQueue, L"Filescan Events Agent"),
      m_reportAgent(m_reportQueue),
      m_geolocationAgent(m_geoWorkQueue, m_geoResults),
      m_ipAuthorization(m_accessManager, m_abuseMonitor, &m_geolocationService),
      m_groups(std::make_unique<CGroups>(
          [this](const CGroupAccount& current, const std::optional<CGroupAccount>& previous) {
              logoffGroupMembersOnDisable(current, previous);
          })),
      m_stopProgress([] {}),
      m_scimCaches(std::make_unique<CScimCacheManager>()),
      m_tickClock(&systemTicks),
      m_timers(
          CServerTimers::Checks{
              [this] { timerTick(); },
              [this] { checkForServerSynchronization(nowSeconds()); },
              [this] { checkForEventTimer(); },
              [this] {
                  Concurrency::send(m_reportQueue, std::shared_ptr<CReportAgentItem>(std::make_shared<CReportSessionNotifyItem>(
                                                       CReportSessionNotifyItem::kSessionReport)));
              },
              [this] { checkForPublicShareExpiration(); },
              [this] { scimSaveCaches(false); },
              [this] { m_telemetry.sendTelemetry(); },
              [this] { m_telemetry.sendTelemetry(); },
          },
          [this] { return m_started.load(); })
{
    for (auto& loaded : m_dataFileLoaded)
        loaded.store(false);
    // Everything the threads started later read gets its initial value
    // through an atomic store.
    m_downloadRate.store(0.0);
    m_uploadRate.store(0.0);
    m_clientListener.store(nullptr);
    m_initialized.store(false);
    m_started.store(false);
    m_reportsEnabled.store(false);
    m_runningAsService.store(false);
    m_useTimeout.store(false);
    m_eventsRunning.store(false);
    m_statusChanged.store(false);
    m_connectionGeolocation.store(false);
    m_sessionCounter.store(0);
    m_idleTimeoutMs.store(kInitialIdleTimeoutMs);
    tzset();
}

CServer::~CServer()
{
    stopServer();
    terminate();
    // The log forwarding must not outlive the server it feeds.
    removeLogCallbackAppender(this);
}

std::int64_t CServer::tickNow() const
{
    return m_tickClock ? m_tickClock() : systemTicks();
}

// ---------------------------------------------------------------------------
// Small state

void CServer::markDataFileLoaded(DataFile file, bool loaded)
{
    m_dataFileLoaded[static_cast<std::size_t>(file)].store(loaded);
}

bool CServer::isDataFileLoaded(DataFile file) const
{
    return m_dataFileLoaded[static_cast<std::size_t>(file)].load();
}

void CServer::stopTimers()
{
    m_timers.stopAll();
}

void CServer::waitForTimersStopped()
{
    m_timers.waitForStopped();
}

std::set<CIPAddress> CServer::getManualInterfaceSet() const
{
    Concurrency::critical_section::scoped_lock guard(m_manualInterfacesLock);
    return m_manualInterfaces;
}

// ---------------------------------------------------------------------------
// IServer

CPasswordPolicy CServer::getPasswordPolicy()
{
    return m_configuration.getPasswordPolicy();
}

bool CServer::getServerInformation(CServerInformation& info)
{
    info.versionMajor = static_cast<std::uint32_t>(m_version.getMajor());
    info.versionMinor = static_cast<std::uint32_t>(m_version.getMinor());
    info.versionPatch = static_cast<std::uint32_t>(m_version.getBuild());
    info.versionBuild = static_cast<std::uint32_t>(m_version.getRevision());
    info.hostName = m_hostName;
    info.started = m_started.load();
    info.runningAsService = m_runningAsService.load();
    return true;
}

double CServer::getCurrentDownloadRate()
{
    return m_downloadRate.load();
}

double CServer::getCurrentUploadRate()
{
    return m_uploadRate.load();
}

std::wstring CServer::getDataPath()
{
    return m_dataFolder;
}

std::wstring CServer::getInstallPath()
{
    return m_applicationFolder;
}

std::wstring CServer::getScimCachePath()
{
    return m_scimCacheFolder;
}

std::wstring CServer::getHostName()
{
    return m_hostName;
}

void CServer::addLogCallbackAppender(ILoggerListener* listener)
{
    attachLogCallback(listener, 0); // every line from DEBUG up
}

void CServer::removeLogCallbackAppender(ILoggerListener* listener)
{
    Concurrency::critical_section::scoped_lock guard(m_logListenerLock);
    if (!m_logAppender || m_logListener != listener)
        return;
    m_logAppender->setListener(nullptr);
    log4cxx::Logger::getRootLogger()->removeAppender(m_logAppender);
    m_logAppender.reset();
    m_logListener = nullptr;
}

void CServer::setClientListener(IClientListener* listener)
{
    m_clientListener.store(listener);
}

void CServer::clearClientListener()
{
    m_clientListener.store(nullptr);
}

bool CServer::isStarted()
{
    return m_started.load();
}

void CServer::setShutdownProgressCallback(std::uint32_t waitHintMs, std::function<void()> progress)
{
    m_stopWaitHintMs.store(waitHintMs);
    Concurrency::critical_section::scoped_lock guard(m_stopProgressLock);
    m_stopProgress = progress ? std::move(progress) : std::function<void()>([] {});
}

void CServer::callStopProgress()
{
    std::function<void()> progress;
    {
        Concurrency::critical_section::scoped_lock guard(m_stopProgressLock);
        progress = m_stopProgress;
    }
    if (progress)
        progress();
}

std::uint64_t CServer::getAllCurrentConnectionCount()
{
    return m_statistics.load(CStatCounters::kCurrentConnections);
}

std::uint32_t CServer::getCurrentConnectionCount(std::int32_t listenerId)
{
    const std::int32_t count = m_runtimeData.connectionCount(listenerId);
    return count < 0 ? 0U : static_cast<std::uint32_t>(count);
}

bool CServer::reserved0()
{
    return false;
}

bool CServer::getLogMessages(std::vector<CLogMessage>& messages, bool clear)
{
    m_logRing.read(messages, clear);
    return true;
}

// ---------------------------------------------------------------------------
// IServerClient: each forwards to its IServer counterpart.

bool CServer::ServerInformation(CServerInformation& info) { return getServerInformation(info); }
bool CServer::ServerStarted() { return isStarted(); }
bool CServer::StartServer() { return startServer(); }
bool CServer::StopServer() { return stopServer(); }
bool CServer::GetConfiguration(CConfig& configuration) { return getConfiguration(configuration); }
bool CServer::SaveConfiguration(const CQuillmarConfig& configuration) { return setConfiguration(configuration); }
bool CServer::SaveProfiles(const CProfiles& users, const CGroups& groups) { return saveProfiles(users, groups); }

bool CServer::SaveBlockList(const CIPAccessManager& accessManager, const CIPAbuseMonitor& abuseMonitor)
{
    return saveBlockListFrom(accessManager, abuseMonitor);
}

bool CServer::GetAutoBlockList(CIPAbuseMonitor& abuseMonitor)
{
    abuseMonitor = m_abuseMonitor;
    return true;
}

bool CServer::GetIPBlockList(CIPAccessManager& accessManager)
{
    accessManager = m_accessManager;
    return true;
}

bool CServer::GetCurrentBandwidth(double& download, double& upload)
{
    download = getCurrentDownloadRate();
    upload = getCurrentUploadRate();
    return true;
}

bool CServer::GetAppPaths(std::wstring& dataPath, std::wstring& installPath)
{
    dataPath = getDataPath();
    installPath = getInstallPath();
    return true;
}

std::wstring CServer::GetHostname() { return getHostName(); }

bool CServer::GetStatistics(StatisticsCounters& counters)
{
    return getStatistics(counters);
}

IServer::InitializeResult CServer::InitializeServer(const std::wstring& applicationFolder,
                                                    const std::wstring& dataFolder, IClientListener* listener)
{
    return initialize(applicationFolder, dataFolder, listener);
}

void CServer::ShutdownServer() { terminate(); }

bool CServer::InitializeInterface(std::int32_t listenerId, std::wstring& error)
{
    return startListening(listenerId, error);
}

bool CServer::ShutdownInterface(std::int32_t listenerId, bool shutdownConnections, std::wstring& error)
{
    return stopListening(listenerId, shutdownConnections, error);
}

void CServer::ShutdownConnectionsOnInterface(std::int32_t listenerId) { shutdownConnectionsOnInterface(listenerId); }
bool CServer::TerminateConnection(std::uint32_t connectionId) { return shutdownConnection(connectionId); }

bool CServer::LogoffConnectionUser(const std::vector<std::uint32_t>& connectionIds)
{
    return logoffConnectionUser(connectionIds);
}

std::uint64_t CServer::GetAllCurrentConnectionCount() { return getAllCurrentConnectionCount(); }
std::uint32_t CServer::GetCurrentConnectionCount(std::int32_t listenerId) { return getCurrentConnectionCount(listenerId); }

bool CServer::GetInterfaceList(std::vector<CInterface>& listeners, bool includeHidden)
{
    return getInterfaceList(listeners, includeHidden);
}

bool CServer::GetInterface(std::int32_t listenerId, CInterface& listener) { return getInterface(listenerId, listener); }

bool CServer::CommitSettings(const CQuillmarConfig& configuration, const std::vector<CInterface>& listeners)
{
    return commitSettings(configuration, listeners);
}

void CServer::SetWANIP(const CIPAddress& address, bool force) { setWANIP(address, force); }

bool CServer::LogoffUser(const std::wstring& authenticationSourceId, const std::wstring& userName)
{
    return logoffUser(authenticationSourceId, userName);
}

CAuthenticationConfig CServer::GetAuthenticationList() { return getAuthenticationList(); }
bool CServer::SetAuthenticationList(const CAuthenticationConfig& sources) { return setAuthenticationList(sources); }

bool CServer::SaveMimeMappings(const MimeMap& mappings, std::wstring& error) { return setMimeMappings(mappings, error); }
bool CServer::GetMimeMappings(MimeMap& mappings) { return getMimeMappings(mappings); }
bool CServer::GetBackupServers(CSyncServerSettings& settings) { return getBackupServers(settings); }
bool CServer::SaveBackupServers(const CSyncServerSettings& settings) { return setBackupServers(settings); }

bool CServer::GetLogMessages(std::vector<CLogMessage>& messages, bool clear)
{
    return getLogMessages(messages, clear);
}

// ---------------------------------------------------------------------------
// IServerNetServices

std::int32_t CServer::getNextSessionNumber()
{
    return m_sessionCounter.fetch_add(1);
}

std::shared_ptr<CSSLKeyPair> CServer::getServerKeyPair()
{
    Concurrency::critical_section::scoped_lock guard(m_keysLock);
    return m_keyPair;
}

CSSLUtils::SshHostKeyMap CServer::getSshHostKeys()
{
    Concurrency::critical_section::scoped_lock guard(m_keysLock);
    return m_sshHostKeys;
}

void CServer::getProtocolMessage(std::int32_t protocol, std::int32_t kind, std::wstring& text)
{
    const std::wstring key = adminrules::protocolMessageKey(kind);
    if (key.empty())
        return; // an unknown kind leaves the text alone
    const std::wstring configured = m_configuration.getString(key);
    if (protocol != LISTENER_FTP && protocol != LISTENER_FTPS) {
        text = configured;
        return;
    }
    // An empty setting gets the built-in reply (its cached reply would be a
    // bare reply code).
    if (configured.empty()) {
        text = adminrules::defaultFtpMessage(kind);
        return;
    }
    switch (kind) {
    case adminrules::ProtocolMessageWelcome:
        text = m_configuration.getWelcomeReply();
        break;
    case adminrules::ProtocolMessageGoodbye:
        text = m_configuration.getGoodbyeReply();
        break;
    case adminrules::ProtocolMessageRefused:
        text = m_configuration.getWelcomeDeniedReply();
        break;
    default:
        text = m_configuration.getConnectionLimitReply();
        break;
    }
}

bool CServer::reserveConnection(std::int32_t listenerId, std::int32_t connectionLimit)
{
    return m_runtimeData.reserveConnection(listenerId, connectionLimit);
}

CAddressConnectionSlot CServer::reserveAddressConnection(const CIPAddress& address)
{
    return m_connectionsPerAddress.reserve(address);
}

bool CServer::isAutoBlocked(const CIPAddress& address, const std::wstring& userName, bool success,
                            const std::wstring& reason)
{
    const auto [blocked, message] = m_ipAuthorization.isAutoBlocked(address, userName, success, reason);
    if (blocked)
        raiseIpEvent(address, message);
    return blocked;
}

IServerNetServices::IpAuthorizationResult CServer::isIpAllowed(const CIPAddress& address)
{
    return m_ipAuthorization.isIpAllowed(address, m_connectionGeolocation.load());
}

bool CServer::checkDoS(const CIPAddress& address, const std::wstring& reason)
{
    if (!m_abuseMonitor.isDosEnabled())
        return false;
    const std::wstring text = reason.empty() ? std::wstring(L"Denial of Service (DoS) rules have triggered") : reason;
    const bool blocked = isAutoBlocked(address, std::wstring(), false, text);
    if (blocked)
        XLOG_SYSTEM(loggers::server(), text);
    return blocked;
}

std::int32_t CServer::getNextPassivePort()
{
    return m_runtimeData.nextPassivePort();
}

// ---------------------------------------------------------------------------
// ILoggerListener and IEventNotificationListener

void CServer::onLogMessage(CLogMessage& message)
{
    m_logRing.add(message);
}

void CServer::onUserAccountDisabled(const std::wstring& userName)
{
    raiseAccountEvent(userName);
}
