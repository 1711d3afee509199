#pragma once
// The one object of the running server. Its constructor builds every
// service, agent, queue, lock and timer the server will use, without
// reading a setting or a file; initialize wires the services, loads the
// settings and starts the threads and timers; startServer loads the data
// files and opens the listeners; stopServer saves and closes; terminate
// stops agents, timers and threads. The destructor runs stopServer and
// terminate itself.
//
// The rest of the system reaches the server only through the interfaces it
// implements. Every operation may be called from any thread: each takes the
// lock of the member it uses; flags, counters and time-outs are atomics.

#include "Server/AsyncInitThread.h"
#include "Server/Admin/AdminManager.h"
#include "Server/AuthenticationService.h"
#include "Server/ClientAuthentication.h"
#include "Server/ListenerThread.h"
#include "Server/LocalConfigurationService.h"
#include "Server/LogRing.h"
#include "Server/QuillmarAccountPolicy.h"
#include "Server/ServerFileTransfer.h"
#include "Server/ServerRuntimeData.h"
#include "Server/ServerTimers.h"
#include "Server/StopAllowance.h"
#include "shared/SSH/SshSettings.h"
#include "Server/Standins/EmailService.h"
#include "shared/smtp/SmtpConfig.h"
#include "Server/FolderMonitor/FolderMonitorManager.h"
#include "Server/Standins/GeolocationAgent.h"
#include "Server/Standins/GeolocationService.h"
#include "Server/Standins/ReportAgent.h"
#include "Server/Standins/RequestedAccounts.h"
#include "Server/Standins/SAMLSSOManager.h"
#include "Server/Standins/ScimCacheManager.h"
#include "Server/Standins/SoapThread.h"
#include "Server/Standins/StatsAgent.h"
#include "Server/Standins/StatsFileAgent.h"
#include "Server/Standins/StatsQueryManager.h"
#include "Server/Standins/SystemMessageManager.h"
#include "Server/Standins/Telemetry.h"
#include "Server/Standins/UserCustomSettingsManager.h"
#include "Server/Standins/UserSharedFilesManager.h"
#include "Server/UserLoginTracker.h"
#include "ServerAPI/AuthXMLSerializer.h"
#include "ServerAPI/Groups.h"
#include "ServerAPI/IClientListener.h"
#include "ServerAPI/IServer.h"
#include "ServerAPI/IServerClient.h"
#include "ServerAPI/Profiles.h"
#include "ServerAPI/StatCounters.h"
#include "ServerAPI/SyncServerSettings.h"
#include "XmlSerializers/Listeners/Interfaces.h"
#include "shared/Common/LoggerCallbackAppender.h"
#include "shared/Common/LoggerListener.h"
#include "shared/Common/Version.h"
#include "shared/Events/EventQueue.h"
#include "shared/Events/EventRule.h"
#include "shared/Events/EventsAgent.h"
#include "shared/Events/SystemEvent.h"
#include "shared/Net/AsyncListener.h"
#include "shared/Net/CommandListener.h"
#include "shared/Net/ConnectionManager.h"
#include "shared/Net/EventNotificationListener.h"
#include "shared/Net/IPAbuseMonitor.h"
#include "shared/Net/IPAccessManager.h"
#include "shared/Net/ServerIpAuthorization.h"
#include "shared/Net/ServerNetServices.h"
#include "shared/Security/SslSettings.h"
#include "shared/Common/TransferRateMeter.h"

#include "platform/Concurrency.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class CEndTransferMsg;
class CListenerManager;
class CNewTransferMsg;
class CServerListenerHost;
class CSoapServerParameters;
class CUpdateProgressMsg;
class IListenerFile;
namespace serverrules {
struct AccountCheckAction;
}

// Whether the service manager could be asked, and whether the server's
// service is installed.
struct CServiceResult {
    bool querySucceeded = false;
    bool installed = false;
};

class CServer : public IServer,
                public IServerClient,
                public IServerNetServices,
                public ICommandListener,
                public IAsyncListener,
                public ILoggerListener,
                public IEventNotificationListener {
public:
    // The server's data files, each with a flag telling whether it was read
    // (or created) at start. A store whose file failed to load is never
    // saved over that file: the broken file stays for the administrator.
    enum class DataFile : std::size_t {
        Settings,
        Users,
        Groups,
        IpAccess,
        Listeners,
        Authentication,
        AccountRequests,
        Events,
        MimeMap,
        PublicShares,
        ReportQueries,
        CustomSettings,
        BackupServers,
        Administrators,
        SamlSso,
        FolderMonitors,
        Count
    };

    // Where the 100-ns tick count comes from (the system clock unless a test
    // gives its own).
    using TickClock = std::function<std::int64_t()>;

    // The stop allowance until the service application sets its own, and
    // the wait for each of the SOAP, listener and notification threads.
    static constexpr std::uint32_t kDefaultStopWaitHintMs = 30000;
    static constexpr unsigned kThreadExitWaitMs = 9000;
    static constexpr std::int32_t kInitialIdleTimeoutMs = 12000;
    // How long initialize waits for the listener thread to run.
    static constexpr unsigned kListenerStartupWaitMs = 30000;
    // The dedicated local administration listener.
    static constexpr const wchar_t* kAdminListenerAddress = L"127.0.0.1";
    static constexpr std::int32_t kAdminListenerAttempts = 3;

    CServer();
    ~CServer() override;

    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // Set by the service application before initialize.
    void setRunningAsService(bool service) { m_runningAsService.store(service); }
    bool isRunningAsService() const { return m_runningAsService.load(); }
    bool isInitialized() const { return m_initialized.load(); }
    // Set when a failed initialize or terminate wants the owner to stop.
    Concurrency::event& getStopEvent() { return m_stopEvent; }

    // Where the tick reads the time; for tests.
    void setTickClock(TickClock clock) { m_tickClock = std::move(clock); }

    // Counts one statistic (0 connections, 2 to 5 transfers: 1 for the
    // counter of the kind) and posts the kind and amount to the statistics
    // journal's agent; any other kind, 1 included, does nothing.
    void ModifyStat(std::int32_t kind, std::uint64_t amount);
    // Queues the event to exactly one events agent without waiting: the
    // folder-scan agent when its rule (given, or named by the event's "ID")
    // scans folders, the events agent otherwise. An empty event is ignored.
    void raiseEvent(const SystemEventPtr& event, const EventRulePtr& rule = nullptr);

    // ServerEvents.cpp: the events the server raises besides the
    // IServerNetServices raisers.
    // Whether events are raised (set at start).
    bool eventsEnabled() const { return m_eventsRunning.load(); }
    // The current time in seconds since 1970, from the server's clock.
    std::int64_t eventTime() const;
    // "New Version available" with the version text.
    void raiseNewVersionEvent(const std::wstring& version, std::int64_t time);
    // The disabled-account or password-expiring event of the account check.
    void raiseAccountCheckEvent(const serverrules::AccountCheckAction& action, const CUserAccount& account,
                                std::int64_t time);
    // "Server Synchronized" for one backup server.
    void raiseSynchronizationEvent(const std::wstring& host, const std::wstring& message, bool success,
                                   std::int64_t time);

    // Turns events on and starts both events agents (server start does
    // this; the agents start once).
    void startEvents();

    // Data-file bookkeeping (see DataFile).
    void markDataFileLoaded(DataFile file, bool loaded);
    bool isDataFileLoaded(DataFile file) const;

    // The timers: stopped in reverse order, then the timers-stopped event is
    // set; the wait blocks until it is.
    void stopTimers();
    void waitForTimersStopped();
    // The 2-second tick.
    void timerTick();

    // The connection manager, for the listener handlers and tests.
    CConnectionManager& getConnectionManager() { return m_connectionManager; }
    CServerRuntimeData& getRuntimeData() { return m_runtimeData; }
    CInterfaces& getInterfaces() { return m_interfaces; }
    CLocalConfigurationService& getLocalConfiguration() { return m_configuration; }
    // The paths of the data files, for the program and tests.
    const std::wstring& getSettingsFilePath() const { return m_settingsFile; }
    const std::wstring& getUsersFilePath() const { return m_usersFile; }
    const std::wstring& getGroupsFilePath() const { return m_groupsFile; }
    const std::wstring& getListenersFilePath() const { return m_listenersFile; }

    // The manually configured local addresses.
    std::set<CIPAddress> getManualInterfaceSet() const;

    // ======================= IServer =======================
    CPasswordPolicy getPasswordPolicy() override;
    bool getServerInformation(CServerInformation& info) override;
    double getCurrentDownloadRate() override;
    double getCurrentUploadRate() override;
    std::wstring getDataPath() override;
    std::wstring getInstallPath() override;
    std::wstring getScimCachePath() override;
    std::wstring getHostName() override;
    void auditLogAction(const CAuditLog& record) override;
    bool getStatistics(StatisticsCounters& counters) override;
    bool generateStatistics(std::wstring& path, std::wstring& message) override;
    bool generateStatistics(CServerStatistics& statistics, std::wstring& message, unsigned long locale) override;
    void addLogCallbackAppender(ILoggerListener* listener) override;
    void removeLogCallbackAppender(ILoggerListener* listener) override;
    void setClientListener(IClientListener* listener) override;
    void clearClientListener() override;
    InitializeResult initialize(const std::wstring& applicationFolder, const std::wstring& dataFolder,
                                IClientListener* listener) override;
    void terminate() override;
    bool isStarted() override;
    bool startServer() override;
    bool stopServer() override;
    void setShutdownProgressCallback(std::uint32_t waitHintMs, std::function<void()> progress) override;
    void shutdownConnectionsOnInterface(std::int32_t listenerId) override;
    bool shutdownConnection(std::uint32_t connectionId) override;
    bool logoffConnectionUser(const std::vector<std::uint32_t>& connectionIds) override;
    std::uint64_t getAllCurrentConnectionCount() override;
    std::uint32_t getCurrentConnectionCount(std::int32_t listenerId) override;
    bool getCurrentStatus(CServerStatus& status, std::int32_t listenerId) override;
    bool getFileTransfers(std::vector<CFileTransfer>& transfers) override;
    bool getInterfaceList(std::vector<CInterface>& listeners, bool includeHidden) override;
    bool getInterface(std::int32_t listenerId, CInterface& listener) override;
    bool findInterface(std::int32_t listenerId, CInterface& listener) override;
    bool logoffUser(const std::wstring& authenticationSourceId, const std::wstring& userName) override;
    bool reserved0() override;
    bool getLogMessages(std::vector<CLogMessage>& messages, bool clear) override;
    CUserCustomSettingsManager& getCustomSettingsManager() override { return m_customSettings; }
    CUserSharedFilesManager& getSharedFilesManager() override { return m_sharedFiles; }
    CStatsQueryManager& getStatsQueryManager() override { return m_statsQueries; }
    IAdminManager& getAdminManager() override { return m_admins; }
    CAuthenticationService& getAuthenticationService() override { return m_authenticationService; }
    CFolderMonitorManager& getFolderMonitorManager() override { return m_folderMonitors; }
    IUsersService* getUsersService() override { return m_users.get(); }
    IGroupsService* getGroupsService() override { return m_groups.get(); }
    IConfigurationService& getConfigurationService() override { return m_configuration; }
    CSystemMessageManager* getSystemMessageManager() override { return m_systemMessages.get(); }
    CSAMLSSOManager& getSSOManager() override { return m_ssoManager; }
    CScimCacheManager* getScimCacheManager() override { return m_scimCaches.get(); }
    CIPAccessManager& getIpAccessManager() override { return m_accessManager; }
    CIPAbuseMonitor& getIpAbuseMonitor() override { return m_abuseMonitor; }

    // ======================= IServerClient (forwarding) =======================
    bool ServerInformation(CServerInformation& info) override;
    bool ServerStarted() override;
    bool StartServer() override;
    bool StopServer() override;
    bool GetConfiguration(CConfig& configuration) override;
    bool SaveConfiguration(const CQuillmarConfig& configuration) override;
    bool SaveProfiles(const CProfiles& users, const CGroups& groups) override;
    bool SaveBlockList(const CIPAccessManager& accessManager, const CIPAbuseMonitor& abuseMonitor) override;
    bool GetAutoBlockList(CIPAbuseMonitor& abuseMonitor) override;
    bool GetIPBlockList(CIPAccessManager& accessManager) override;
    bool GetCurrentBandwidth(double& download, double& upload) override;
    bool GetAppPaths(std::wstring& dataPath, std::wstring& installPath) override;
    std::wstring GetHostname() override;
    bool GetStatistics(StatisticsCounters& counters) override;
    bool GenerateStatistics(std::wstring& path, std::wstring& message) override;
    bool GenerateStatistics(CServerStatistics& statistics, std::wstring& message, unsigned long locale) override;
    void AuditLogAction(const CAuditLog& record) override;
    InitializeResult InitializeServer(const std::wstring& applicationFolder, const std::wstring& dataFolder,
                                      IClientListener* listener) override;
    void ShutdownServer() override;
    bool InitializeInterface(std::int32_t listenerId, std::wstring& error) override;
    bool ShutdownInterface(std::int32_t listenerId, bool shutdownConnections, std::wstring& error) override;
    void ShutdownConnectionsOnInterface(std::int32_t listenerId) override;
    bool TerminateConnection(std::uint32_t connectionId) override;
    bool LogoffConnectionUser(const std::vector<std::uint32_t>& connectionIds) override;
    std::uint64_t GetAllCurrentConnectionCount() override;
    std::uint32_t GetCurrentConnectionCount(std::int32_t listenerId) override;
    bool CurrentStatus(CServerStatus& status, std::int32_t listenerId) override;
    bool GetFileTransfers(std::vector<CFileTransfer>& transfers) override;
    bool GetInterfaceList(std::vector<CInterface>& listeners, bool includeHidden) override;
    bool GetInterface(std::int32_t listenerId, CInterface& listener) override;
    bool CommitSettings(const CQuillmarConfig& configuration, const std::vector<CInterface>& listeners) override;
    void SetWANIP(const CIPAddress& address, bool force) override;
    bool LogoffUser(const std::wstring& authenticationSourceId, const std::wstring& userName) override;
    CAuthenticationConfig GetAuthenticationList() override;
    bool SetAuthenticationList(const CAuthenticationConfig& sources) override;
    bool SaveMimeMappings(const MimeMap& mappings, std::wstring& error) override;
    bool GetMimeMappings(MimeMap& mappings) override;
    bool GetBackupServers(CSyncServerSettings& settings) override;
    bool SaveBackupServers(const CSyncServerSettings& settings) override;
    bool GetLogMessages(std::vector<CLogMessage>& messages, bool clear) override;

    // --- accounts, listeners, access lists (ServerAccountOperations.cpp,
    // ServerControlOperations.cpp, ServerIpRanges.cpp; deleteInterface, which
    // hands the listener to the listener manager, in ServerListeners.cpp)
    bool getProfiles(CProfiles& users) override;
    bool getGroups(CGroups& groups) override;
    bool addUser(const CUserAccount& user, std::wstring& message, bool replace, bool saveToDisk,
                 bool createNonExistentDirectories) override;
    bool addGroup(const CGroupAccount& group, std::wstring& message, bool saveToDisk) override;
    bool deleteUser(const std::wstring& userName) override;
    bool deleteGroup(const std::wstring& groupName, std::wstring& message) override;
    bool addDirectoryToUser(const std::wstring& userName, const CRootDir& directory, bool createDirectory,
                            std::wstring& message, bool refuseExisting) override;
    bool addDirectoryToGroup(const std::wstring& groupName, const CRootDir& directory, bool createDirectory,
                             std::wstring& message, bool refuseExisting) override;
    bool deleteDirectoryFromUser(const std::wstring& userName, const std::wstring& directoryName,
                                 bool deleteDirectoryOnDisk, std::wstring& message) override;
    bool deleteDirectoryFromGroup(const std::wstring& groupName, const std::wstring& directoryName,
                                  bool deleteDirectoryOnDisk, std::wstring& message) override;
    bool getUserList(std::vector<std::wstring>& names) override;
    bool getGroupList(std::vector<std::wstring>& names) override;
    bool getConnectedUserList(std::vector<CConnectedUser>& sessions) override;
    UserInformation getUserInformation(const std::wstring& userName,
                                       const std::wstring& authenticationSourceId) override;
    bool getGroupInformation(const std::wstring& groupName, CGroupAccount& group) override;
    bool renameUser(const std::wstring& oldName, const std::wstring& newName, std::wstring& message) override;
    bool renameGroup(const std::wstring& oldName, const std::wstring& newName, std::wstring& message) override;
    void attachLogCallback(ILoggerListener* listener, std::int32_t level) override;
    void detachLogCallback() override;
    void blockAddress(const std::wstring& address) override;
    bool getInterfaceByAddress(const std::wstring& address, std::uint32_t port, CInterface& listener) override;
    bool modifyInterface(std::int32_t listenerId, const CInterfaceOpts& options, std::wstring& message) override;
    bool deleteInterface(std::int32_t listenerId) override;
    bool runEventNow(const std::wstring& ruleId) override;
    bool getEventRules(EventTargetMap& targets, EventRuleList& rules, CEventSettings& settings) override;
    bool setEventRules(const EventTargetMap& targets, const EventRuleList& rules, const CEventSettings& settings,
                       bool save) override;
    bool noOperation() override;
    bool addIpRangeToAccessList(const CIpAccessEntry& entry, std::wstring& error) override;
    bool deleteIpRangeFromAccessList(const CIpAccessEntry& entry, std::wstring& error) override;
    // IServerClient: each forwards to the operation above of the same name.
    bool GetProfiles(CProfiles& users) override { return getProfiles(users); }
    bool GetGroups(CGroups& groups) override { return getGroups(groups); }
    bool AddUser(const CUserAccount& user, std::wstring& message, bool replace, bool saveToDisk,
                 bool createNonExistentDirectories) override
    {
        return addUser(user, message, replace, saveToDisk, createNonExistentDirectories);
    }
    bool AddGroup(const CGroupAccount& group, std::wstring& message, bool saveToDisk) override
    {
        return addGroup(group, message, saveToDisk);
    }
    bool DeleteUser(const std::wstring& userName) override { return deleteUser(userName); }
    bool DeleteGroup(const std::wstring& groupName, std::wstring& message) override
    {
        return deleteGroup(groupName, message);
    }
    bool AddDirectoryToUser(const std::wstring& userName, const CRootDir& directory, bool createDirectory,
                            std::wstring& message, bool refuseExisting) override
    {
        return addDirectoryToUser(userName, directory, createDirectory, message, refuseExisting);
    }
    bool AddDirectoryToGroup(const std::wstring& groupName, const CRootDir& directory, bool createDirectory,
                             std::wstring& message, bool refuseExisting) override
    {
        return addDirectoryToGroup(groupName, directory, createDirectory, message, refuseExisting);
    }
    bool DeleteDirectoryFromUser(const std::wstring& userName, const std::wstring& directoryName,
                                 bool deleteDirectoryOnDisk, std::wstring& message) override
    {
        return deleteDirectoryFromUser(userName, directoryName, deleteDirectoryOnDisk, message);
    }
    bool DeleteDirectoryFromGroup(const std::wstring& groupName, const std::wstring& directoryName,
                                  bool deleteDirectoryOnDisk, std::wstring& message) override
    {
        return deleteDirectoryFromGroup(groupName, directoryName, deleteDirectoryOnDisk, message);
    }
    bool GetUserList(std::vector<std::wstring>& names) override { return getUserList(names); }
    bool GetGroupList(std::vector<std::wstring>& names) override { return getGroupList(names); }
    bool GetConnectedUserList(std::vector<CConnectedUser>& sessions) override { return getConnectedUserList(sessions); }
    UserInformation GetUserInformation(const std::wstring& userName,
                                       const std::wstring& authenticationSourceId) override
    {
        return getUserInformation(userName, authenticationSourceId);
    }
    bool GetGroupInformation(const std::wstring& groupName, CGroupAccount& group) override
    {
        return getGroupInformation(groupName, group);
    }
    bool RenameUser(const std::wstring& oldName, const std::wstring& newName, std::wstring& message) override
    {
        return renameUser(oldName, newName, message);
    }
    bool RenameGroup(const std::wstring& oldName, const std::wstring& newName, std::wstring& message) override
    {
        return renameGroup(oldName, newName, message);
    }
    void BlockAddress(const std::wstring& address) override { blockAddress(address); }
    bool GetInterfaceByAddress(const std::wstring& address, std::uint32_t port, CInterface& listener) override
    {
        return getInterfaceByAddress(address, port, listener);
    }
    bool ModifyInterface(std::int32_t listenerId, const CInterfaceOpts& options, std::wstring& message) override
    {
        return modifyInterface(listenerId, options, message);
    }
    bool DeleteInterface(std::int32_t listenerId) override { return deleteInterface(listenerId); }
    bool RunEventNow(const std::wstring& ruleId) override { return runEventNow(ruleId); }
    bool GetEventRules(EventTargetMap& targets, EventRuleList& rules, CEventSettings& settings) override
    {
        return getEventRules(targets, rules, settings);
    }
    bool SetEventRules(const EventTargetMap& targets, const EventRuleList& rules, const CEventSettings& settings,
                       bool save) override
    {
        return setEventRules(targets, rules, settings, save);
    }
    bool DeletePublicShares(const std::vector<std::wstring>& shareIds, std::vector<std::wstring>& errors) override;
    bool AddIpRangeToAccessList(const CIpAccessEntry& entry, std::wstring& error) override
    {
        return addIpRangeToAccessList(entry, error);
    }
    bool DeleteIpRangeFromAccessList(const CIpAccessEntry& entry, std::wstring& error) override
    {
        return deleteIpRangeFromAccessList(entry, error);
    }
    // Folders of the user's own virtual directories that do not exist yet.
    void createUserFolders(const CUserAccount& user);
    template <typename Account>
    static bool addDirectoryTo(Account& account, const CRootDir& directory, bool refuseExisting,
                               std::wstring& message);
    // Takes the directory out of the account, stores the account and, when
    // asked, removes the directory's folder tree.
    template <typename Account, typename Store>
    static bool removeDirectoryFrom(Account& account, const std::wstring& directoryName, bool deleteDirectoryOnDisk,
                                    std::wstring& message, Store store);
    // --- end of accounts, listeners, access lists

    // ======================= IServerNetServices =======================
    std::int32_t getNextSessionNumber() override;
    std::shared_ptr<CSSLKeyPair> getServerKeyPair() override;
    CSSLUtils::SshHostKeyMap getSshHostKeys() override;
    bool addNewConnection(std::uint32_t connectionId, std::int32_t listenerId, bool count,
                          std::unique_ptr<CUserConnection> session) override;
    void reserved1() override {}
    void getProtocolMessage(std::int32_t protocol, std::int32_t kind, std::wstring& text) override;
    bool reserveConnection(std::int32_t listenerId, std::int32_t connectionLimit) override;
    CAddressConnectionSlot reserveAddressConnection(const CIPAddress& address) override;
    bool isAutoBlocked(const CIPAddress& address, const std::wstring& userName, bool success,
                       const std::wstring& reason) override;
    IpAuthorizationResult isIpAllowed(const CIPAddress& address) override;
    // The sessions' password change: the native account of the name.
    bool changePassword(const std::wstring& userName, const std::wstring& oldPassword,
                        const std::wstring& newPassword, bool administratorReset, bool sendNotification,
                        bool requireChange, std::wstring& message) override;
    // The one password change of the server (ServerPasswordChange.cpp):
    // the account of the name in the authentication source of the id (empty:
    // the native source); options are PasswordChangeOption bits. (success,
    // text for the caller to show).
    std::tuple<bool, std::wstring> changePassword(const std::wstring& userName, const std::wstring& authSourceId,
                                                  const std::wstring& oldPassword, const std::wstring& newPassword,
                                                  std::uint16_t options);
    bool checkDoS(const CIPAddress& address, const std::wstring& reason) override;
    std::int32_t getNextPassivePort() override;
    void raiseIpEvent(const CIPAddress& address, const std::wstring& reason) override;
    void raiseAccountEvent(const std::wstring& userName) override;
    void raiseSessionEvent(std::int32_t kind, const CConnectionMeta& session) override;
    void raiseFileOperationEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
                                 const std::wstring& realPath, const std::wstring& virtualPath,
                                 bool success) override;
    void raiseCopyMoveEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
                            const std::wstring& sourceRealPath, const std::wstring& sourceVirtualPath,
                            const std::wstring& targetRealPath, const std::wstring& targetVirtualPath,
                            bool success) override;
    bool raiseShareEvent(const CConnectionMeta& session, bool emailed, std::int32_t unused,
                         const std::wstring& localPath, const std::wstring& remotePath,
                         const std::wstring& recipients, const std::wstring& linkUrl, const std::wstring& shareId,
                         std::int64_t expiry, bool success) override;
    void reserved2() override {}
    void reserved3() override {}
    void raiseTransferEvent(const CConnectionMeta& session, const CTransferredFileMeta& transfer) override;

    // ======================= ICommandListener =======================
    void handleMessage(const CComMsg& message) override;

    // ======================= ILoggerListener =======================
    void onLogMessage(CLogMessage& message) override;

    // ======================= IEventNotificationListener =======================
    void onUserAccountDisabled(const std::wstring& userName) override;

    // --- settings, data files and checks (ServerSettings*.cpp, ServerDataFiles.cpp, ServerChecks.cpp)
    // ServerTls.cpp: TLS, Diffie-Hellman, SSH, the administration API's
    // start-up, syslog, FIPS and reports.
    void configureDiffieHellmanParameters();
    bool getSslSettings(CSslSettings& settings);
    bool getSshSettings(CSshSettings& settings);
    bool configureSSL(const CSslSettings& settings);
    bool startSoapServer(const CSslSettings& settings);
    bool getSoapServerParameters(const CSslSettings& settings, CSoapServerParameters& parameters);
    bool configureSSH(CSslSettings& settings, CQuillmarConfig& configuration);
    std::optional<std::wstring> configureSyslog(const CConfig& oldConfiguration, CQuillmarConfig& newConfiguration,
                                                bool store);
    bool fipsModeEnableCheck(const CConfig& oldConfiguration, const CConfig& newConfiguration);
    bool reportsServiceEnableCheck(const CConfig& oldConfiguration, const CConfig& newConfiguration);

    // ServerDataFiles.cpp: the data files and the account files.
    void loadBlockList();
    bool saveBlockList() override;
    bool saveBlockListFrom(const CIPAccessManager& accessManager, const CIPAbuseMonitor& abuseMonitor) override;
    bool loadAccountRequestsFile(const std::wstring& path);
    bool saveAccountRequestsFile(const std::wstring& path);
    bool loadEventRules(const std::wstring& path);
    bool saveEventRules(const std::wstring& path);
    // Takes the public-sharing mail settings from the configured mail sink,
    // or from the last one, which the configuration then names.
    void choosePublicSharingSmtp(const EventTargetMap& targets);
    CSmtpConfig getSmtpSettings() const;
    bool loadBackupServers(const std::wstring& path);
    bool saveBackupServers(const std::wstring& path);
    bool loadMimeMappings(const std::wstring& path);
    bool saveMimeMappings(const std::wstring& path);
    CAuthenticationConfig getAuthenticationList() override;
    bool setAuthenticationList(const CAuthenticationConfig& sources) override;
    void checkForUpgrades();
    bool loadUserAccounts(const std::wstring& path, std::wstring& error);
    bool saveUserAccounts(const std::wstring& path, std::wstring& error, bool embed);
    bool loadGroupAccounts(const std::wstring& path, std::wstring& error);
    bool saveGroupAccounts(const std::wstring& path, std::wstring& error, bool embed);
    bool saveProfiles(const CProfiles& users, const CGroups& groups) override;
    bool saveProfiles(const CProfiles& users, const CGroups& groups, bool embed);
    bool saveAccountsAndBlockList();
    void loadAccountsAndBlockList();

    // ServerApplySettings.cpp: applying settings.
    bool getConfiguration(CConfig& configuration) override;
    bool setConfiguration(const CQuillmarConfig& configuration) override;
    bool commitSettings(const CQuillmarConfig& configuration, const std::vector<CInterface>& listeners) override;
    void applyLoggingSettings(const CQuillmarConfig& configuration) override;
    std::optional<std::wstring> applyLoggingSettings(const CConfig& oldConfiguration,
                                                     CQuillmarConfig& newConfiguration, bool store);
    bool setConfigurationValues(const KeyValueList& values) override;
    bool saveSettingsFile(const std::wstring& path);
    bool setMimeMappings(const MimeMap& mappings, std::wstring& error) override;
    bool getMimeMappings(MimeMap& mappings) override;
    bool getBackupServers(CSyncServerSettings& settings) override;
    bool setBackupServers(const CSyncServerSettings& settings) override;

    // ServerChecks.cpp: WAN and passive addresses, scheduled checks, the
    // tick's account and address checks, the cache-bust values.
    void checkForNewWAN(std::int64_t now);
    void resolvePASVFromDNS();
    void initializeUpdates();
    void newWANAddress(const CNewWANAddressMsg& message) override;
    void asyncResult(bool success, const CVersionUpdateInfo& info) override;
    void checkForEventTimer();
    void checkForServerSynchronization(std::int64_t nowSeconds);
    void checkForPublicShareExpiration();
    void scimSaveCaches(bool atShutdown) override;
    bool scimLoadCaches(const std::wstring& folder, bool atStartup);
    void checkForTimeOutReset(std::int64_t now);
    void checkForDisabledTimeout(std::int64_t nowSeconds);
    void checkGeolocationBuffer(std::int64_t now);
    // Step 20 of initialize: the web administration's cache-bust value from
    // the host name and the version, the process-wide copies, and the web
    // client's value recomputed.
    void updateCacheBustValues();

    // ServerSystemInfo.cpp: system facts, firewall, statistics reader.
    void getSystemInformation(const CServiceResult& service);
    void detectFirewall();
    std::unique_ptr<IStatsReader> getStatisticsReader() override;
    // --- end of settings, data files and checks

    // --- listener management (ServerListeners.cpp: forwards to the listener
    // manager, which exists from initialize on; before that each operation
    // fails or does nothing)
    bool loadInterfaces(const std::wstring& path);
    bool addInterface(const CInterface& listener, bool rejectTypeConflict, std::int32_t& listenerId,
                      std::wstring& error) override;
    bool removeInterface(const CInterface& listener);
    bool startListening(std::int32_t listenerId, std::wstring& error) override;
    bool stopListening(std::int32_t listenerId, bool shutdownConnections, std::wstring& error) override;
    void removeAllInterfaces();
    std::pair<bool, std::wstring> saveInterfaces();
    bool updateInterfacesWithNewWANIP(const CIPAddress& address, bool force);
    void setWANIP(const CIPAddress& address, bool force) override;
    // Makes the listener manager and its file (initializeServices).
    void initializeListenerManager();
    // --- end of listener management

private:
    // The listener manager's view of the server.
    friend class CServerListenerHost;

    // Step by step, as initialize runs them.
    void initializeServices();
    void setDataFilePaths();
    void createFirstRunCertificate(CQuillmarConfig& configuration);
    bool startCommandQueue();
    bool WaitForListenerThreadStartup(unsigned timeoutMs);
    bool setupDedicatedAdminListener();
    void setUpgradeNotices(CQuillmarConfig& configuration);
    void applyAbuseMonitorSettings(const CConfig& configuration);
    void startAgents(const CQuillmarConfig& loaded, const CConfig& current, bool reportsEnabled);
    void saveDataFilesAtStop();

    // Terminate's waits.
    void signalAgents();
    void waitForAgents(CStopAllowance& allowance);
    void callStopProgress();

    // Connections.
    void shutdownListeners();
    void shutdownAllConnections();
    void closeActiveAcceptors(const std::vector<CInterface>& listeners);
    void onUserChanged(const CUserAccount& previous, const std::optional<CUserAccount>& current);
    void logoffGroupMembersOnDisable(const CGroupAccount& current, const std::optional<CGroupAccount>& previous);
    void logoffGroupMembers(const std::wstring& groupName);
    void getManualInterfaces(const std::wstring& text, std::set<CIPAddress>& addresses);
    void removeFinishedConnection(std::uint32_t connectionId, std::int32_t listenerId, bool counted);

    // The tick's rate meters.
    void checkRateMeters();

    // The table of running transfers (ServerTransfers.cpp), kept from the
    // sessions' notifications on the notification queue's thread.
    void beginTransfer(const CNewTransferMsg& started);
    void updateTransferProgress(const CUpdateProgressMsg& progress);
    void endTransfer(const CEndTransferMsg& ended);
    void removeTransfer(std::int32_t connectionId);
    // Adds the bytes to the server's download or upload meter and publishes
    // its rate.
    void addToServerMeter(std::int32_t transferType, std::uint64_t bytes);

    std::int64_t tickNow() const;

    // 1-2: geolocation.
    std::atomic<bool> m_connectionGeolocation{false};
    CGeolocationService m_geolocationService;
    // 3-4: transfers in progress.
    // Non-re-entrant; taken before m_metersLock when both are needed.
    Concurrency::critical_section m_transfersLock; // guards m_transfers and every record in it
    std::map<std::int32_t, std::unique_ptr<CServerFileTransfer>> m_transfers; // by session id
    // 5-7: log ring, backup servers (guarded by their own locks).
    CLogRing m_logRing;
    Concurrency::critical_section m_backupServersLock; // guards m_backupServers
    // 8: state flags.
    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_reportsEnabled{false};
    std::atomic<bool> m_runningAsService{false};
    std::atomic<bool> m_useTimeout{false};
    std::atomic<bool> m_eventsRunning{false};
    std::atomic<bool> m_statusChanged{false};
    // 9-11: threads.
    CListenerThread m_listenerThread;
    CSoapThread m_soapThread;
    CAsyncInitThread m_asyncInitThread;
    // 12-16: agents, each after the queue it reads.
    StatsAgentQueue m_statsQueue;
    ReportAgentQueue m_reportQueue;
    CStatsAgent m_statsAgent;
    StatsFileQueue m_statsFileQueue;
    CStatsFileAgent m_statsFileAgent;
    CEventQueue m_eventsQueue{L"Events Agent"};
    CEventQueue m_filescanEventsQueue{L"Filescan Events Agent"};
    CEventsAgent m_eventsAgent;
    CEventsAgent m_filescanEventsAgent;
    CReportAgent m_reportAgent;
    GeoAgentWorkQueue m_geoWorkQueue;
    GeoAgentResultQueue m_geoResults;
    CGeolocationAgent m_geolocationAgent;
    // 17: session numbers.
    std::atomic<std::int32_t> m_sessionCounter{0};
    // 18: paths and names; written by initialize before any other thread
    // reads them, constant afterwards.
    std::wstring m_applicationFolder;
    std::wstring m_dataFolder;
    std::wstring m_settingsFile;
    std::wstring m_usersFile;
    std::wstring m_groupsFile;
    std::wstring m_ipAccessFile;
    std::wstring m_statsJournalFile;
    std::wstring m_listenersFile;
    std::wstring m_authenticationFile;
    std::wstring m_accountRequestsFile;
    std::wstring m_eventsFile;
    std::wstring m_certificatesFolder;
    std::wstring m_mimeMapFile;
    std::wstring m_publicSharesFile;
    std::wstring m_reportQueriesFile;
    std::wstring m_customSettingsFile;
    std::wstring m_backupServersFile;
    std::wstring m_adminsFile;
    std::wstring m_samlSsoFile;
    std::wstring m_scimCacheFolder;
    std::wstring m_folderMonitorsFile;
    std::wstring m_serviceLogConfigFile;
    std::wstring m_consoleLogConfigFile;
    std::wstring m_hostName;
    // 19-20a: IP rules.
    CIPAbuseMonitor m_abuseMonitor;
    CIPAccessManager m_accessManager;
    Concurrency::critical_section m_ipAccessFileLock; // orders the IP access file's loads and saves
    CServerIpAuthorization m_ipAuthorization;
    // 21-24: listeners and accounts.
    CInterfaces m_interfaces;
    std::unique_ptr<CProfiles> m_users;
    std::unique_ptr<CGroups> m_groups;
    std::unique_ptr<CSystemMessageManager> m_systemMessages;
    // 25-27.
    CRequestedAccounts m_requestedAccounts;
    CSyncServerSettings m_backupServers;
    mutable Concurrency::critical_section m_manualInterfacesLock; // guards m_manualInterfaces
    std::set<CIPAddress> m_manualInterfaces;
    // 28-31.
    CServerRuntimeData m_runtimeData;
    // The open sessions of each client address, capped by
    // "general.connectionLimitPerAddress".
    CConnectionsPerAddress m_connectionsPerAddress;
    std::atomic<std::int32_t> m_idleTimeoutMs{kInitialIdleTimeoutMs};
    std::atomic<std::uint32_t> m_stopWaitHintMs{kDefaultStopWaitHintMs};
    Concurrency::critical_section m_stopProgressLock; // guards m_stopProgress
    std::function<void()> m_stopProgress;
    // 32: the server-wide transfer-rate meters and their published rates.
    Concurrency::critical_section m_metersLock; // guards both meters
    CTransferRateMeter m_downloadMeter;
    CTransferRateMeter m_uploadMeter;
    std::atomic<double> m_downloadRate{0.0};
    std::atomic<double> m_uploadRate{0.0};
    // 33-35b.
    CConnectionManager m_connectionManager;
    std::atomic<std::int64_t> m_startTicks{0};
    CStatCounters m_statistics;
    Concurrency::critical_section m_logListenerLock; // guards m_logListener and m_logAppender
    ILoggerListener* m_logListener = nullptr;
    log4cxx::LoggerCallbackAppenderPtr m_logAppender;
    std::atomic<IClientListener*> m_clientListener{nullptr};
    // 36: the WAN address (guarded by its lock).
    mutable Concurrency::critical_section m_wanLock; // guards m_wanAddress
    std::wstring m_wanAddress;
    // 39-42: keys, version, mail settings.
    mutable Concurrency::critical_section m_keysLock; // guards m_keyPair and m_sshHostKeys
    std::shared_ptr<CSSLKeyPair> m_keyPair;
    CSSLUtils::SshHostKeyMap m_sshHostKeys;
    CVersion m_version;
    mutable Concurrency::critical_section m_smtpLock; // guards m_smtpSettings
    CSmtpConfig m_smtpSettings; // the public-sharing mails' server, from the mail sinks
    // 43-58: the services.
    CLocalConfigurationService m_configuration;
    CEmailService m_emailService;
    CUserCustomSettingsManager m_customSettings;
    CQuillmarAccountPolicy m_accountPolicy;
    // Reads and writes the authentication sources file for the service
    // below; declared first so that it outlives the service.
    CAuthXMLSerializer m_authenticationFileSerializer;
    CAuthenticationService m_authenticationService;
    CUserLoginTracker m_loginTracker;
    CClientAuthentication m_clientAuthentication;
    CUserSharedFilesManager m_sharedFiles;
    CFolderMonitorManager m_folderMonitors;
    CAdminManager m_admins;
    CSAMLSSOManager m_ssoManager;
    std::unique_ptr<CScimCacheManager> m_scimCaches;
    CStatsQueryManager m_statsQueries;
    CTelemetry m_telemetry;

    // Loaded flags of the data files.
    std::array<std::atomic<bool>, static_cast<std::size_t>(DataFile::Count)> m_dataFileLoaded{};
    // The stop event: set by terminate and by a failed initialize.
    Concurrency::event m_stopEvent;
    // Whether initialize started the process-wide notification queue, which
    // terminate then ends (a server that never started it leaves it alone).
    std::atomic<bool> m_commandQueueStarted{false};
    TickClock m_tickClock;
    // The tick's own state (touched by the tick only).
    struct TickState {
        std::int64_t lastMeterCheck = 0;
        std::int64_t lastPassiveResolution = 0;
        std::int64_t lastListenerReload = 0;
        std::uint64_t downloadSeen = 0;
        std::uint32_t downloadIdle = 0;
        std::uint64_t uploadSeen = 0;
        std::uint32_t uploadIdle = 0;
        bool primed = false;
    } m_tick;

    // --- settings, data files and checks: members
    // The administration API's host, made by startSoapServer.
    std::shared_ptr<class CSoapServer> m_soapServer;
    // Last runs of the periodic checks, each touched only by the timer that
    // runs it; 0 until its first run.
    struct CheckTimes {
        std::int64_t lastDailyCheck = 0;        // 100-ns ticks: the first started tick checks
        std::int64_t lastSyncPass = 0;          // seconds
        std::int64_t lastBlockExpiry = 0;       // 100-ns ticks
        std::int64_t lastAccountCheck = 0;      // seconds
        std::int64_t lastGeolocationIntake = 0; // 100-ns ticks
    } m_checkTimes;
    // The MIME map (file extension to type), replaced as a whole.
    mutable Concurrency::critical_section m_mimeLock; // guards m_mimeMap
    Concurrency::critical_section m_mimeFileLock;     // orders the MIME map file's loads and saves
    MimeMap m_mimeMap;
    // --- end of settings, data files and checks: members

    // --- listener management: members (made by initializeServices)
    std::shared_ptr<CServerListenerHost> m_listenerHost;
    std::shared_ptr<IListenerFile> m_listenerFile;
    std::shared_ptr<CListenerManager> m_listenerManager;
    // --- end of listener management: members

    // The eight timers, last so they go first: no check can run while the
    // members it uses are being destroyed.
    CServerTimers m_timers;
};
