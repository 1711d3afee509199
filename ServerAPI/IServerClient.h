#pragma once
// The server as the console and remote tools see it. CServer implements it
// in process by forwarding each operation to its IServer counterpart; the
// administration API's client implements it remotely, one API operation per
// operation, under the operation's name. The local-only operations
// (setConfigurationValues and the listener hooks) have lower-case names.
//
// The administrative operations of the server services join this interface
// with the services that carry them out.

#include "ServerAPI/IServer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IServerClient {
public:
    using KeyValueList = std::vector<std::pair<std::wstring, std::wstring>>;

    virtual ~IServerClient() = default;

    virtual bool ServerInformation(CServerInformation& info) = 0;
    virtual bool ServerStarted() = 0;
    virtual bool StartServer() = 0;
    virtual bool StopServer() = 0;
    virtual bool GetConfiguration(CConfig& configuration) = 0;
    virtual bool SaveConfiguration(const CQuillmarConfig& configuration) = 0;
    // Writes the pairs into the live configuration without applying or
    // saving them; true.
    virtual bool setConfigurationValues(const KeyValueList& values) = 0;
    virtual bool SaveProfiles(const CProfiles& users, const CGroups& groups) = 0;
    virtual bool SaveBlockList(const CIPAccessManager& accessManager, const CIPAbuseMonitor& abuseMonitor) = 0;
    // Copies of the server's abuse monitor and IP access list.
    virtual bool GetAutoBlockList(CIPAbuseMonitor& abuseMonitor) = 0;
    virtual bool GetIPBlockList(CIPAccessManager& accessManager) = 0;
    // Download and upload rate, in bytes per second.
    virtual bool GetCurrentBandwidth(double& download, double& upload) = 0;
    // The data folder and the application folder.
    virtual bool GetAppPaths(std::wstring& dataPath, std::wstring& installPath) = 0;
    virtual std::wstring GetHostname() = 0;
    virtual bool GetStatistics(IServer::StatisticsCounters& counters) = 0;
    virtual bool GenerateStatistics(std::wstring& path, std::wstring& message) = 0;
    virtual bool GenerateStatistics(CServerStatistics& statistics, std::wstring& message, unsigned long locale) = 0;
    virtual void AuditLogAction(const CAuditLog& record) = 0;
    virtual void addLogCallbackAppender(ILoggerListener* listener) = 0;
    virtual void removeLogCallbackAppender(ILoggerListener* listener) = 0;
    virtual void setClientListener(IClientListener* listener) = 0;
    virtual void clearClientListener() = 0;
    virtual IServer::InitializeResult InitializeServer(const std::wstring& applicationFolder,
                                                       const std::wstring& dataFolder,
                                                       IClientListener* listener) = 0;
    virtual void ShutdownServer() = 0;
    virtual bool InitializeInterface(std::int32_t listenerId, std::wstring& error) = 0;
    virtual bool ShutdownInterface(std::int32_t listenerId, bool shutdownConnections, std::wstring& error) = 0;
    virtual void ShutdownConnectionsOnInterface(std::int32_t listenerId) = 0;
    virtual bool TerminateConnection(std::uint32_t connectionId) = 0;
    virtual bool LogoffConnectionUser(const std::vector<std::uint32_t>& connectionIds) = 0;
    virtual bool CurrentStatus(CServerStatus& status, std::int32_t listenerId) = 0;
    virtual std::uint64_t GetAllCurrentConnectionCount() = 0;
    virtual std::uint32_t GetCurrentConnectionCount(std::int32_t listenerId) = 0;
    virtual bool GetInterfaceList(std::vector<CInterface>& listeners, bool includeHidden) = 0;
    virtual bool GetInterface(std::int32_t listenerId, CInterface& listener) = 0;
    virtual bool CommitSettings(const CQuillmarConfig& configuration, const std::vector<CInterface>& listeners) = 0;
    virtual void SetWANIP(const CIPAddress& address, bool force) = 0;
    virtual bool LogoffUser(const std::wstring& authenticationSourceId, const std::wstring& userName) = 0;
    virtual CAuthenticationConfig GetAuthenticationList() = 0;
    virtual bool SetAuthenticationList(const CAuthenticationConfig& sources) = 0;
    virtual bool SaveMimeMappings(const IServer::MimeMap& mappings, std::wstring& error) = 0;
    virtual bool GetMimeMappings(IServer::MimeMap& mappings) = 0;
    virtual bool GetBackupServers(CSyncServerSettings& settings) = 0;
    virtual bool SaveBackupServers(const CSyncServerSettings& settings) = 0;
    virtual bool GetFileTransfers(std::vector<CFileTransfer>& transfers) = 0;
    virtual bool GetLogMessages(std::vector<CLogMessage>& messages, bool clear) = 0;
    // --- accounts, listeners, access lists: each forwards to the IServer
    // operation of the same name.
    virtual bool GetProfiles(CProfiles& users) = 0;
    virtual bool GetGroups(CGroups& groups) = 0;
    virtual bool AddUser(const CUserAccount& user, std::wstring& message, bool replace, bool saveToDisk,
                         bool createNonExistentDirectories) = 0;
    virtual bool AddGroup(const CGroupAccount& group, std::wstring& message, bool saveToDisk) = 0;
    virtual bool DeleteUser(const std::wstring& userName) = 0;
    virtual bool DeleteGroup(const std::wstring& groupName, std::wstring& message) = 0;
    virtual bool AddDirectoryToUser(const std::wstring& userName, const CRootDir& directory, bool createDirectory,
                                    std::wstring& message, bool refuseExisting) = 0;
    virtual bool AddDirectoryToGroup(const std::wstring& groupName, const CRootDir& directory, bool createDirectory,
                                     std::wstring& message, bool refuseExisting) = 0;
    virtual bool DeleteDirectoryFromUser(const std::wstring& userName, const std::wstring& directoryName,
                                         bool deleteDirectoryOnDisk, std::wstring& message) = 0;
    virtual bool DeleteDirectoryFromGroup(const std::wstring& groupName, const std::wstring& directoryName,
                                          bool deleteDirectoryOnDisk, std::wstring& message) = 0;
    virtual bool GetUserList(std::vector<std::wstring>& names) = 0;
    virtual bool GetGroupList(std::vector<std::wstring>& names) = 0;
    virtual bool GetConnectedUserList(std::vector<CConnectedUser>& sessions) = 0;
    virtual IServer::UserInformation GetUserInformation(const std::wstring& userName,
                                                        const std::wstring& authenticationSourceId) = 0;
    virtual bool GetGroupInformation(const std::wstring& groupName, CGroupAccount& group) = 0;
    virtual bool RenameUser(const std::wstring& oldName, const std::wstring& newName, std::wstring& message) = 0;
    virtual bool RenameGroup(const std::wstring& oldName, const std::wstring& newName, std::wstring& message) = 0;
    virtual void BlockAddress(const std::wstring& address) = 0;
    virtual bool GetInterfaceByAddress(const std::wstring& address, std::uint32_t port, CInterface& listener) = 0;
    virtual bool ModifyInterface(std::int32_t listenerId, const CInterfaceOpts& options, std::wstring& message) = 0;
    virtual bool DeleteInterface(std::int32_t listenerId) = 0;
    virtual bool RunEventNow(const std::wstring& ruleId) = 0;
    virtual bool GetEventRules(IServer::EventTargetMap& targets, IServer::EventRuleList& rules,
                               CEventSettings& settings) = 0;
    virtual bool SetEventRules(const IServer::EventTargetMap& targets, const IServer::EventRuleList& rules,
                               const CEventSettings& settings, bool save) = 0;
    // Deletes the public shares with those ids whoever owns them; one
    // message per share that could not be deleted.
    virtual bool DeletePublicShares(const std::vector<std::wstring>& shareIds, std::vector<std::wstring>& errors) = 0;
    virtual bool AddIpRangeToAccessList(const CIpAccessEntry& entry, std::wstring& error) = 0;
    virtual bool DeleteIpRangeFromAccessList(const CIpAccessEntry& entry, std::wstring& error) = 0;
    // --- end of accounts, listeners, access lists
};
