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
#include <tuple>
#include <utility>
#include <vector>

class CAuditLog;
class CAuthenticationConfig;
class CAuthenticationService;
class CGroupAccount;
class CRootDir;
class CUserAccount;
struct CConnectedUser;
class CInterfaceOpts;
class CIpAccessEntry;
class CEventSink;
class CEventRule;
class CEventSettings;
class CConfig;
class CGroups;
class CIPAbuseMonitor;
class CIPAccessManager;
class CProfiles;
class IAdminManager;
class IClientListener;
class IConfigurationService;
class IGroupsService;
class ILoggerListener;
class IStatsReader;
class IUsersService;

// Services of the server that are stand-ins until their subsystems exist.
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
    virtual IAdminManager& getAdminManager() = 0;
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
    // --- accounts, listeners, access lists (ServerAccountOperations.cpp,
    // ServerControlOperations.cpp, ServerIpRanges.cpp)
    // A failing operation says why in its message; the message is left alone
    // on success. Files are written only where an operation says so.
    using EventTargetMap = std::map<std::wstring, std::shared_ptr<CEventSink>>;
    using EventRuleList = std::vector<std::shared_ptr<CEventRule>>;
    using UserInformation = std::tuple<bool, CUserAccount, std::wstring>;

    // Copies of the whole user and group stores; true.
    virtual bool getProfiles(CProfiles& users) = 0;
    virtual bool getGroups(CGroups& groups) = 0;
    // A plain-text password is checked against the password policy and
    // stored hashed; with saveToDisk the result is that of writing the
    // users file.
    virtual bool addUser(const CUserAccount& user, std::wstring& message, bool replace, bool saveToDisk,
                         bool createNonExistentDirectories) = 0;
    virtual bool addGroup(const CGroupAccount& group, std::wstring& message, bool saveToDisk) = 0;
    // Removes the user and writes the users file; false for an unknown name.
    virtual bool deleteUser(const std::wstring& userName) = 0;
    // Refused while users are members or a directory mapping uses the group.
    virtual bool deleteGroup(const std::wstring& groupName, std::wstring& message) = 0;
    virtual bool addDirectoryToUser(const std::wstring& userName, const CRootDir& directory, bool createDirectory,
                                    std::wstring& message, bool refuseExisting) = 0;
    virtual bool addDirectoryToGroup(const std::wstring& groupName, const CRootDir& directory, bool createDirectory,
                                     std::wstring& message, bool refuseExisting) = 0;
    virtual bool deleteDirectoryFromUser(const std::wstring& userName, const std::wstring& directoryName,
                                         bool deleteDirectoryOnDisk, std::wstring& message) = 0;
    virtual bool deleteDirectoryFromGroup(const std::wstring& groupName, const std::wstring& directoryName,
                                          bool deleteDirectoryOnDisk, std::wstring& message) = 0;
    virtual bool getUserList(std::vector<std::wstring>& names) = 0;
    virtual bool getGroupList(std::vector<std::wstring>& names) = 0;
    virtual bool getConnectedUserList(std::vector<CConnectedUser>& sessions) = 0;
    // (found, the account, why not) from the source with that id (empty:
    // the server's own accounts).
    virtual UserInformation getUserInformation(const std::wstring& userName,
                                               const std::wstring& authenticationSourceId) = 0;
    virtual bool getGroupInformation(const std::wstring& groupName, CGroupAccount& group) = 0;
    // Neither rename writes a file.
    virtual bool renameUser(const std::wstring& oldName, const std::wstring& newName, std::wstring& message) = 0;
    virtual bool renameGroup(const std::wstring& oldName, const std::wstring& newName, std::wstring& message) = 0;

    // Log lines at and above the level code (-1 TRACE, 0 DEBUG, 1 INFO,
    // 2 WARN, 3 ERROR, 4 FATAL; any other code passes every line) go to the
    // listener until it is detached.
    virtual void attachLogCallback(ILoggerListener* listener, std::int32_t level) = 0;
    virtual void detachLogCallback() = 0;
    // Refuses the address (deny mode) or takes it off the list (allow mode);
    // the list file is not written.
    virtual void blockAddress(const std::wstring& address) = 0;
    // The listener on exactly this address text and port.
    virtual bool getInterfaceByAddress(const std::wstring& address, std::uint32_t port, CInterface& listener) = 0;
    // New options for a listener, in force at once for its running
    // acceptor; the listeners file is not written.
    virtual bool modifyInterface(std::int32_t listenerId, const CInterfaceOpts& options, std::wstring& message) = 0;
    // Stops and removes a listener, then writes the listeners file.
    virtual bool deleteInterface(std::int32_t listenerId) = 0;
    // The event rules (not served yet: these say so and change nothing).
    virtual bool runEventNow(const std::wstring& ruleId) = 0;
    virtual bool getEventRules(EventTargetMap& targets, EventRuleList& rules, CEventSettings& settings) = 0;
    virtual bool setEventRules(const EventTargetMap& targets, const EventRuleList& rules,
                               const CEventSettings& settings, bool save) = 0;
    // Does nothing; false.
    virtual bool noOperation() = 0;

    // One entry of the IP access list added (or the same entry replaced)
    // and removed; the list file is not written.
    virtual bool addIpRangeToAccessList(const CIpAccessEntry& entry, std::wstring& error) = 0;
    virtual bool deleteIpRangeFromAccessList(const CIpAccessEntry& entry, std::wstring& error) = 0;
    // --- end of accounts, listeners, access lists
};
