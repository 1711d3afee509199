#pragma once
// The server as the code inside the server process reaches it: the web
// administration, the administration API, the event rules and the timers.
// CServer implements it; the services it hands out live as long as the
// server, and callers never free them.
//
// Every operation may be called from any thread at once. No operation locks
// the whole server: each takes the lock of the service it uses.
//
// The administrative operations of the server services (user, group,
// statistics, share, report and event administration) join this interface
// with the services that carry them out.

#include "ServerAPI/FileTransfer.h"
#include "ServerAPI/ServerInformation.h"
#include "ServerAPI/ServerStatistics.h"
#include "ServerAPI/ServerStatus.h"
#include "ServerAPI/SyncServerSettings.h"
#include "shared/Common/LogMessage.h"
#include "shared/Common/PasswordPolicy.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Net/IPAddress.h"
#include "shared/Net/Interface.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CAuditLog;
class CAuthenticationConfig;
class CAuthenticationService;
class CConfig;
class CGroups;
class CIPAbuseMonitor;
class CIPAccessManager;
class CProfiles;
class IClientListener;
class IConfigurationService;
class IGroupsService;
class ILoggerListener;
class IStatsReader;
class IUsersService;

// Services of the server that are stand-ins until their subsystems exist.
class CAdminManager;
class CFolderMonitorManager;
class CSAMLSSOManager;
class CScimCacheManager;
class CStatsQueryManager;
class CSystemMessageManager;
class CUserCustomSettingsManager;
class CUserSharedFilesManager;

class IServer {
public:
    // Number of the server's statistics counters; index 0 counts
    // connections, index 1 the sessions connected now.
    static constexpr std::size_t kStatisticsCount = 6;
    using StatisticsCounters = std::array<std::uint64_t, kStatisticsCount>;
    // File extension to MIME type.
    using MimeMap = std::map<std::wstring, std::wstring>;
    // The result of initialize: whether the server is initialized, and the
    // configuration it loaded (or, on a repeated call of a started server, a
    // copy of the current one).
    using InitializeResult = std::pair<bool, std::optional<CQuillmarConfig>>;

    virtual ~IServer() = default;

    // The password rules of the configuration.
    virtual CPasswordPolicy getPasswordPolicy() = 0;
    // Version, host name, started and running-as-service; always true.
    virtual bool getServerInformation(CServerInformation& info) = 0;
    // A copy of the live configuration.
    virtual bool getConfiguration(CConfig& configuration) = 0;
    // Applies a whole configuration; the result of writing the settings file.
    virtual bool setConfiguration(const CQuillmarConfig& configuration) = 0;
    // Syslog and the root logger level of the configuration.
    virtual void applyLoggingSettings(const CQuillmarConfig& configuration) = 0;

    // Bytes per second, as last published by the tick.
    virtual double getCurrentDownloadRate() = 0;
    virtual double getCurrentUploadRate() = 0;

    virtual std::wstring getDataPath() = 0;
    virtual std::wstring getInstallPath() = 0;
    virtual std::wstring getScimCachePath() = 0;
    virtual std::wstring getHostName() = 0;

    // Passes an administrator's audit record to the statistics database
    // while statistics are collected there.
    virtual void auditLogAction(const CAuditLog& record) = 0;
    // Copies the six statistics counters, each read atomically; true.
    virtual bool getStatistics(StatisticsCounters& counters) = 0;
    // Writes the statistics page of the journal into the data folder's
    // statistics folder; path and message name the page. False with the
    // reason in message.
    virtual bool generateStatistics(std::wstring& path, std::wstring& message) = 0;
    // Summarises the statistics journal; the creation date is shown in the
    // locale given. False with the reason in message.
    virtual bool generateStatistics(CServerStatistics& statistics, std::wstring& message, unsigned long locale) = 0;
    // A new reader over the statistics database, owned by the caller; empty
    // when none can be made.
    virtual std::unique_ptr<IStatsReader> getStatisticsReader() = 0;

    // Log forwarding to one listener (a console or a log view) through a
    // callback appender on the root logger; the listener must stay until it
    // is removed.
    virtual void addLogCallbackAppender(ILoggerListener* listener) = 0;
    virtual void removeLogCallbackAppender(ILoggerListener* listener) = 0;
    // The console that receives the server's notifications.
    virtual void setClientListener(IClientListener* listener) = 0;
    virtual void clearClientListener() = 0;

    // Prepares the server (paths, settings, threads, timers); a second call
    // returns at once.
    virtual InitializeResult initialize(const std::wstring& applicationFolder, const std::wstring& dataFolder,
                                        IClientListener* listener) = 0;
    // Stops agents, timers and threads.
    virtual void terminate() = 0;
    virtual bool isStarted() = 0;
    // Opens the listeners; true when the server is (now or already) started.
    virtual bool startServer() = 0;
    // Closes the listeners, saves the data files, ends the sessions; true.
    virtual bool stopServer() = 0;
    // The time terminate may spend waiting (milliseconds) and what it calls
    // while it waits, so that whoever stops the server keeps waiting.
    virtual void setShutdownProgressCallback(std::uint32_t waitHintMs, std::function<void()> progress) = 0;

    // One listener opened or closed.
    virtual bool startListening(std::int32_t listenerId, std::wstring& error) = 0;
    virtual bool stopListening(std::int32_t listenerId, bool shutdownConnections, std::wstring& error) = 0;
    // Ends the sessions of one listener.
    virtual void shutdownConnectionsOnInterface(std::int32_t listenerId) = 0;
    // Ends one session; false when there is none with that id.
    virtual bool shutdownConnection(std::uint32_t connectionId) = 0;
    // Logs off the users of those sessions; true.
    virtual bool logoffConnectionUser(const std::vector<std::uint32_t>& connectionIds) = 0;

    // Replaces and saves users and groups; true when both were written.
    virtual bool saveProfiles(const CProfiles& users, const CGroups& groups) = 0;
    // Writes the IP access file.
    virtual bool saveBlockList() = 0;
    // Takes both lists into the server, then writes the IP access file.
    virtual bool saveBlockListFrom(const CIPAccessManager& accessManager, const CIPAbuseMonitor& abuseMonitor) = 0;

    // Start time, rates, started flag, counters and the sessions of one
    // listener (0 for an unknown or stopped one); true.
    virtual bool getCurrentStatus(CServerStatus& status, std::int32_t listenerId) = 0;
    // The sessions connected now.
    virtual std::uint64_t getAllCurrentConnectionCount() = 0;
    // The sessions of one listener.
    virtual std::uint32_t getCurrentConnectionCount(std::int32_t listenerId) = 0;

    // The listeners.
    virtual bool getInterfaceList(std::vector<CInterface>& listeners, bool includeHidden) = 0;
    virtual bool getInterface(std::int32_t listenerId, CInterface& listener) = 0;
    virtual bool findInterface(std::int32_t listenerId, CInterface& listener) = 0;
    // Adds and starts a listener; with the check, refuses a second one on
    // the same address and port.
    virtual bool addInterface(const CInterface& listener, bool rejectTypeConflict, std::int32_t& listenerId,
                              std::wstring& error) = 0;
    // Applies settings and listeners together.
    virtual bool commitSettings(const CQuillmarConfig& configuration, const std::vector<CInterface>& listeners) = 0;
    // Takes a new WAN address into the listeners.
    virtual void setWANIP(const CIPAddress& address, bool force) = 0;

    // Ends the account's web sessions and connections; true.
    virtual bool logoffUser(const std::wstring& authenticationSourceId, const std::wstring& userName) = 0;

    // The configured authentication sources.
    virtual CAuthenticationConfig getAuthenticationList() = 0;
    virtual bool setAuthenticationList(const CAuthenticationConfig& sources) = 0;

    virtual bool setMimeMappings(const MimeMap& mappings, std::wstring& error) = 0;
    virtual bool getMimeMappings(MimeMap& mappings) = 0;
    virtual bool getBackupServers(CSyncServerSettings& settings) = 0;
    virtual bool setBackupServers(const CSyncServerSettings& settings) = 0;

    // Does nothing; false.
    virtual bool reserved0() = 0;

    // Appends a copy of every transfer in progress, in session id order; true.
    virtual bool getFileTransfers(std::vector<CFileTransfer>& transfers) = 0;

    // The last log lines, oldest first; the ring is emptied when asked.
    virtual bool getLogMessages(std::vector<CLogMessage>& messages, bool clear) = 0;

    // Saves the SCIM caches.
    virtual void scimSaveCaches(bool atShutdown) = 0;

    // The server's services. References stay valid while the server exists.
    virtual CUserCustomSettingsManager& getCustomSettingsManager() = 0;
    virtual CUserSharedFilesManager& getSharedFilesManager() = 0;
    virtual CStatsQueryManager& getStatsQueryManager() = 0;
    virtual CAdminManager& getAdminManager() = 0;
    virtual CAuthenticationService& getAuthenticationService() = 0;
    virtual CFolderMonitorManager& getFolderMonitorManager() = 0;
    // Null before initialize.
    virtual IUsersService* getUsersService() = 0;
    virtual IGroupsService* getGroupsService() = 0;
    virtual IConfigurationService& getConfigurationService() = 0;
    // Null before initialize.
    virtual CSystemMessageManager* getSystemMessageManager() = 0;
    virtual CSAMLSSOManager& getSSOManager() = 0;
    virtual CScimCacheManager* getScimCacheManager() = 0;
    virtual CIPAccessManager& getIpAccessManager() = 0;
    virtual CIPAbuseMonitor& getIpAbuseMonitor() = 0;
};
