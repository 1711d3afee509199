// The server's first and last steps: initialize wires the services, learns
// the host name and version, loads the settings, makes a first run's
// certificate, starts the notification queue, the listener thread and the
// timers; terminate asks every agent and thread to finish within the stop
// allowance and stops the timers.

#include "Server/Server.h"

#include "Server/Ftp/FtpClientCommand.h"

#include "Server/CertificateDefaults.h"
#include "Server/ComQueue.h"
#include "Server/NativeAuthFactory.h"
#include "Server/QuillmarException.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/OsInfo.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/Directories.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/PathParts.h"
#include "shared/Net/BaseSocket.h"

#include <atomic>
#include <clocale>
#include <exception>
#include <string>

namespace {

constexpr const wchar_t* kOtpFolderName = L"otp_1.1";
constexpr const wchar_t* kFirstRunCertificateName = L"server.pem";
constexpr const wchar_t* kNativeFactoryName = L"Quillmar Native";
constexpr std::int32_t kInitializeFailureCode = 8;

// Agent waits of terminate that end on a time-out instead of throwing.
bool waitForAgent(Concurrency::agent& agent, std::uint32_t timeoutMs)
{
    try {
        Concurrency::agent::wait(&agent, timeoutMs);
        return true;
    } catch (const Concurrency::operation_timed_out&) {
        return false;
    }
}

// Started, or about to run: an agent whose thread has not taken its first
// step yet still reads its queue, so it is stopped and waited for too.
bool isRunning(const Concurrency::agent& agent)
{
    const Concurrency::agent_status status = agent.status();
    return status == Concurrency::agent_started || status == Concurrency::agent_runnable;
}

} // namespace

IServer::InitializeResult CServer::initialize(const std::wstring& applicationFolder, const std::wstring& dataFolder,
                                              IClientListener* listener)
{
    if (m_initialized.load()) {
        std::optional<CQuillmarConfig> current;
        if (m_started.load()) {
            CQuillmarConfig copy(false);
            m_configuration.getAllValues(copy);
            current = std::move(copy);
        }
        return {true, std::move(current)};
    }

    m_startTicks.store(tickNow());
    m_applicationFolder = applicationFolder;
    m_dataFolder = dataFolder;
    if (listener != nullptr)
        setClientListener(listener);

    std::optional<CQuillmarConfig> loaded;
    try {
        addLogCallbackAppender(this);
        initializeServices();

        if (!CBaseSocket::DiscoverHostname(m_hostName, ComputerNameDnsHostname)) {
            XLOG_WARN(loggers::server(), L"Unable to discover hostname");
            m_hostName.clear();
        }
        if (!CUtility::getVersionInfo(m_version))
            XLOG_ERROR(loggers::server(), L"Unable to retrieve application version string");

        checkForUpgrades();

        std::wstring ignored;
        createDirectory(joinPath(m_dataFolder, kOtpFolderName), ignored, false);
        createDirectory(m_scimCacheFolder, ignored, false);

        CQuillmarConfig configuration(true);
        const bool settingsFileExisted = fileExists(m_settingsFile);
        CLocalConfigurationService::loadConfigurationFromFile(m_settingsFile, configuration);
        markDataFileLoaded(DataFile::Settings, true);

        if (!settingsFileExisted && configuration.getString(L"secure.certificateFile").empty())
            createFirstRunCertificate(configuration);

        // The dedicated administration listener's per-run key: kept by the
        // configuration service only, never logged or written to a file.
        m_configuration.setAdminListenerKey(CUtility::createGuidBase64Url());

        applyLoggingSettings(CQuillmarConfig(false), configuration, false);

        const char* locale = std::setlocale(LC_ALL, nullptr);
        XLOG_DEBUG(loggers::server(), L"Locale currently set to '" << (locale != nullptr ? locale : "")
                                                                 << L"', thread locale setting: global");
        XLOG_DEBUG(loggers::server(), L"ID counter is lock free: "
                                       << (std::atomic<std::int32_t>::is_always_lock_free ? L"true" : L"false"));

        {
            std::set<CIPAddress> manual;
            getManualInterfaces(configuration.getString(L"interface.manualInterfaces"), manual);
            Concurrency::critical_section::scoped_lock guard(m_manualInterfacesLock);
            m_manualInterfaces = std::move(manual);
        }

        if (!startCommandQueue())
            throw CQuillmarException(L"Unable to initialize the Command Queue", kInitializeFailureCode);

        COsInfo::shared();
        CClientCommand::registerCommands();

        CBaseSocket::setReceiveBufferSize(static_cast<std::int32_t>(configuration.getUInt(L"advanced.socket.rcvBuffer")));
        CBaseSocket::setSendBufferSize(static_cast<std::int32_t>(configuration.getUInt(L"advanced.socket.sndBuffer")));

        if (!WaitForListenerThreadStartup(kListenerStartupWaitMs))
            throw CQuillmarException(L"Listener thread initialization timed out", kInitializeFailureCode);

        m_timers.startAll();
        updateCacheBustValues();

        m_initialized.store(true);
        loaded = std::move(configuration);
    } catch (const CQuillmarException& failure) {
        XLOG_FATAL(loggers::server(), L"Error initializing server: " << failure.getMessage());
        loaded.reset();
        m_stopEvent.set();
    }
    if (loaded && loaded->getValues().empty())
        loaded.reset();
    return {m_initialized.load(), std::move(loaded)};
}

void CServer::initializeServices()
{
    setDataFilePaths();

    m_users = std::make_unique<CProfiles>(
        [this](const CUserAccount& previous, const std::optional<CUserAccount>& current) {
            onUserChanged(previous, current);
        });
    m_systemMessages = std::make_unique<CSystemMessageManager>(m_configuration);

    m_authenticationService.setConfiguration(&m_configuration);
    m_authenticationService.setGroups(m_groups.get());
    m_authenticationService.setAuthenticationFile(m_authenticationFile);
    m_authenticationService.setFileSerializer(&m_authenticationFileSerializer);
    m_admins.setConfigurationService(&m_configuration);
    m_admins.setAuthenticationService(&m_authenticationService);
    m_admins.setFilePath(m_adminsFile);
    m_authenticationService.registerFactory(kNativeFactoryName,
                                            std::make_unique<CNativeAuthFactory>(this, m_users.get(), m_groups.get()));

    m_clientAuthentication.setServices(&m_configuration, &m_authenticationService.getAuthenticator(),
                                       &m_authenticationService, &m_loginTracker, m_users.get());
    m_accountPolicy.setServices(&m_customSettings, this, &m_clientAuthentication);
    initializeListenerManager();
}

void CServer::createFirstRunCertificate(CQuillmarConfig& configuration)
{
    const std::wstring& folder = m_certificatesFolder; // set with the data file paths
    std::wstring folderError;
    createDirectory(folder, folderError, false);
    const std::wstring certificateFile = joinPath(folder, kFirstRunCertificateName);

    const CCertificateDefaults defaults(m_applicationFolder, m_dataFolder);
    std::wstring outcome;
    if (createSelfSignedCertificate(defaults, m_hostName, certificatedefaults::kOrganization, certificateFile, L"",
                                    outcome)) {
        configuration.setString(L"notifications.newInstall", L"true");
        configuration.setEncryptedString(L"secure.privateKeyPasswordEnc", L"");
        configuration.setString(L"secure.enableSSL", L"true");
        configuration.setString(L"secure.certificateFile", certificateFile);
        configuration.setString(L"secure.privateKeyFile", certificateFile);
        if (!CLocalConfigurationService::saveConfigurationToFile(m_settingsFile, configuration))
            XLOG_ERROR(loggers::server(), L"Certificate settings could not be saved: " << m_settingsFile);
    }
    if (!outcome.empty())
        XLOG_INFO(loggers::server(), outcome);
}

bool CServer::startCommandQueue()
{
    const bool started = CComQueue::getInstance().start(CUtility::getCurrentThreadId(), this);
    m_commandQueueStarted.store(started);
    return started;
}

bool CServer::WaitForListenerThreadStartup(unsigned timeoutMs)
{
    if (m_listenerThread.InitInstance(0) == 0) {
        XLOG_ERROR(loggers::server(), L"Unable to initialize Listener thread");
        return false;
    }
    if (!m_listenerThread.Resume()) {
        XLOG_ERROR(loggers::server(), L"Unable to resume Listener thread");
        return false;
    }
    if (!m_listenerThread.waitForStart(timeoutMs)) {
        XLOG_ERROR(loggers::server(), L"Listener thread initialization timed out");
        return false;
    }
    return true;
}

void CServer::signalAgents()
{
    if (isRunning(m_geolocationAgent)) {
        XLOG_DEBUG(loggers::server(), L"Signaling geolocation file agent to shutdown");
        Concurrency::send(m_geoWorkQueue, GeoAgentWork{GeoAgentStop, CIPAddress()});
    }
    if (isRunning(m_reportAgent)) {
        XLOG_DEBUG(loggers::server(), L"Signaling report agent to shutdown");
        Concurrency::send(m_reportQueue, std::shared_ptr<CReportAgentItem>(
                                             std::make_shared<CReportSessionNotifyItem>(CReportSessionNotifyItem::kStop)));
    }
    if (isRunning(m_statsFileAgent)) {
        XLOG_DEBUG(loggers::server(), L"Signaling stats file agent to shutdown");
        Concurrency::send(m_statsFileQueue, StatsFileItem{CStatsFileAgent::kStop, 0});
    }
    if (isRunning(m_statsAgent)) {
        XLOG_DEBUG(loggers::server(), L"Signaling stats agent to shutdown");
        StatsAgentItem stop;
        stop.kind = StatsAgentItem::kStop;
        Concurrency::send(m_statsQueue, stop);
    }
    if (isRunning(m_eventsAgent)) {
        XLOG_DEBUG(loggers::server(), L"Signaling event agent to shutdown");
        Concurrency::send(m_eventsQueue, std::shared_ptr<CSystemEvent>());
    }
    if (isRunning(m_filescanEventsAgent)) {
        XLOG_DEBUG(loggers::server(), L"Signaling event agent to shutdown");
        Concurrency::send(m_filescanEventsQueue, std::shared_ptr<CSystemEvent>());
    }
    if (m_emailService.isStarted()) {
        XLOG_DEBUG(loggers::server(), L"Signaling email agent to shutdown");
        m_emailService.issueShutdown();
    }
}

void CServer::waitForAgents(CStopAllowance& allowance)
{
    const std::pair<const wchar_t*, Concurrency::agent*> agents[] = {
        {L"report", &m_reportAgent},
        {L"stats file", &m_statsFileAgent},
        {L"stats", &m_statsAgent},
        {L"event", &m_eventsAgent},
        {L"event", &m_filescanEventsAgent},
        {L"email", &m_emailService.getAgent()},
    };
    for (const auto& [name, agent] : agents) {
        allowance.progress();
        if (!isRunning(*agent))
            continue;
        allowance.waitFor(name, [agent = agent](std::uint32_t timeoutMs) { return waitForAgent(*agent, timeoutMs); });
    }
}

void CServer::terminate()
{
    m_listenerThread.stop();
    signalAgents();
    if (m_soapThread.isRunning())
        m_soapThread.closeSockets();

    m_timers.stopAll();
    m_stopEvent.set();
    const bool endQueue = m_commandQueueStarted.exchange(false);
    if (endQueue)
        CComQueue::getInstance().signalTermination();

    const std::uint32_t allowanceMs = m_stopWaitHintMs.load();
    XLOG_DEBUG(loggers::server(), L"Shutdown time limit (ms): " << allowanceMs);
    CStopAllowance allowance(allowanceMs, [this] { callStopProgress(); });
    waitForAgents(allowance);

    callStopProgress();
    m_soapThread.waitForExit(kThreadExitWaitMs);
    callStopProgress();
    m_listenerThread.WaitForExit(kThreadExitWaitMs);
    callStopProgress();
    if (endQueue)
        CComQueue::getInstance().WaitForExit(kThreadExitWaitMs);
    callStopProgress();
    callStopProgress();
    if (endQueue)
        CComQueue::destroyInstance();
}
