// The server between the network core and the rest of the server: taking
// admitted sessions into the connection manager, the session-ended
// bookkeeping, closing listening sockets at stop, ending sessions, and
// logging off the sessions of accounts that were deleted or disabled.

#include "Server/Server.h"

#include "Server/HttpHandler.h"
#include "ServerAPI/EffectiveUserAccount.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ComMsg.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Net/UserConnection.h"

#include <sys/socket.h>

#include <set>
#include <utility>

namespace {

constexpr std::size_t kConnectionsStatistic = 0;  // every session counted since start

} // namespace

bool CServer::addNewConnection(std::uint32_t connectionId, std::int32_t listenerId, bool count,
                               std::unique_ptr<CUserConnection> session)
{
    if (!session) {
        m_runtimeData.releaseConnection(listenerId);
        return false;
    }
    const CIPAddress client = session->getConnectionInfo().first;
    if (!m_connectionManager.addNewConnection(connectionId, listenerId, std::move(session))) {
        // The manager destroyed the session; the slot admission reserved
        // goes back to the listener.
        m_runtimeData.releaseConnection(listenerId);
        return false;
    }
    if (m_connectionGeolocation.load() && !client.isPrivate() && !m_geolocationService.isCached(client)) {
        if (!Concurrency::send(m_geoWorkQueue, GeoAgentWork{GeoAgentLocateClient, client})) {
            XLOG_WARN(loggers::server(), L"Unable to schedule the geolocation task for connection "
                                          << connectionId << L" from " << client.toString());
        }
    }
    if (count) {
        ModifyStat(static_cast<std::int32_t>(kConnectionsStatistic), 1);
        m_statistics.incrementCurrent();
    }
    return true;
}

void CServer::removeFinishedConnection(std::uint32_t connectionId, std::int32_t listenerId, bool counted)
{
    m_connectionManager.removeFinishedConnection(connectionId);
    m_runtimeData.releaseConnection(listenerId);
    if (counted) {
        m_statistics.decrementCurrent(); // never below zero, even if a notification came twice
    }
    removeTransfer(static_cast<std::int32_t>(connectionId));
}

void CServer::handleMessage(const CComMsg& message)
{
    const auto connectionId = static_cast<std::uint32_t>(message.getId());
    switch (message.getType()) {
    case kComMsgRemoveUser: {
        const auto& removed = static_cast<const CRemoveUserMsg&>(message);
        removeFinishedConnection(connectionId, removed.getListenerId(), removed.isCounted());
        break;
    }
    case kComMsgUpdateProgress:
        updateTransferProgress(static_cast<const CUpdateProgressMsg&>(message));
        break;
    case kComMsgNewTransfer:
        beginTransfer(static_cast<const CNewTransferMsg&>(message));
        break;
    case kComMsgEndTransfer:
        endTransfer(static_cast<const CEndTransferMsg&>(message));
        break;
    default:
        break;
    }
    if (IClientListener* console = m_clientListener.load())
        console->handleMessage(message);
}

void CServer::closeActiveAcceptors(const std::vector<CInterface>& listeners)
{
    for (const CInterface& listener : listeners) {
        if (listener.options.isActive != 1)
            continue;
        const CServerRuntimeData::ListenerEntry entry = m_runtimeData.getListener(listener.id);
        if (!entry.found || !entry.acceptor)
            continue;
        if (entry.acceptor->isConnected())
            ::shutdown(entry.acceptor->getHandle(), SHUT_WR);
        entry.acceptor->Close();
        m_listenerThread.getReactor().unregisterSocket(entry.acceptor);
    }
}

void CServer::shutdownListeners()
{
    XLOG_INFO(loggers::server(), L"Shutting down listeners");
    closeActiveAcceptors(m_interfaces.getList(true));
}

void CServer::shutdownAllConnections()
{
    closeActiveAcceptors(m_interfaces.getList(true));
    m_connectionManager.gracefulShutdown();
}

void CServer::shutdownConnectionsOnInterface(std::int32_t listenerId)
{
    m_connectionManager.shutdownConnectionsOnInterface(listenerId);
}

bool CServer::shutdownConnection(std::uint32_t connectionId)
{
    return m_connectionManager.shutdownConnection(connectionId);
}

bool CServer::logoffConnectionUser(const std::vector<std::uint32_t>& connectionIds)
{
    const std::set<std::uint32_t> wanted(connectionIds.begin(), connectionIds.end());
    std::vector<CConnectedUser> sessions;
    m_connectionManager.getConnectionList(sessions);
    std::set<std::pair<std::wstring, std::wstring>> users; // (source, name), each handled once
    for (const CConnectedUser& session : sessions) {
        if (wanted.count(session.id) != 0)
            users.emplace(session.authenticationSourceId, session.userName);
    }
    for (const auto& [source, name] : users)
        logoffUser(source, name);
    return true;
}

bool CServer::logoffUser(const std::wstring& authenticationSourceId, const std::wstring& userName)
{
    for (const CInterface& listener : m_interfaces.getList(true)) {
        if ((listener.listenerType & (LISTENER_HTTP | LISTENER_HTTPS)) == 0)
            continue;
        const CServerRuntimeData::ListenerEntry entry = m_runtimeData.getListener(listener.id);
        if (auto web = std::dynamic_pointer_cast<CHttpHandler>(entry.handler))
            web->removeAccountSessions(userName, authenticationSourceId);
    }
    m_connectionManager.logoffUser(authenticationSourceId, userName);
    return true;
}

void CServer::onUserChanged(const CUserAccount& previous, const std::optional<CUserAccount>& current)
{
    if (current) {
        CEffectiveUserAccount before;
        CEffectiveUserAccount after;
        before.setAccount(previous, m_groups.get(), 0);
        after.setAccount(*current, m_groups.get(), 0);
        if (before.isDisabled() || !after.isDisabled())
            return;
    }
    logoffUser(m_authenticationService.getNativeProviderId(), previous.name);
}

void CServer::logoffGroupMembersOnDisable(const CGroupAccount& current, const std::optional<CGroupAccount>& previous)
{
    if (previous && !previous->isDisabled && current.isDisabled)
        logoffGroupMembers(current.name);
}

void CServer::logoffGroupMembers(const std::wstring& groupName)
{
    // The members the server knows are those of its own user store; the
    // directory providers add theirs when they exist.
    if (!m_users)
        return;
    const std::wstring source = m_authenticationService.getNativeProviderId();
    for (const CUserAccount& user : m_users->getUsers()) {
        if (user.getGroupName() == groupName)
            logoffUser(source, user.name);
    }
}

void CServer::getManualInterfaces(const std::wstring& text, std::set<CIPAddress>& addresses)
{
    addresses.clear();
    if (text.empty())
        return;
    for (const std::wstring& piece : splitToVector(text, L",")) {
        const CIPAddress address(piece);
        if (address.isValid())
            addresses.insert(address);
        else
            XLOG_WARN(loggers::server(), L"Invalid IP address in manual IP address list: " << piece);
    }
}

bool CServer::getInterfaceList(std::vector<CInterface>& listeners, bool includeHidden)
{
    listeners = m_interfaces.getList(includeHidden);
    return true;
}

bool CServer::getInterface(std::int32_t listenerId, CInterface& listener)
{
    return m_interfaces.findById(listenerId, listener);
}

bool CServer::findInterface(std::int32_t listenerId, CInterface& listener)
{
    return m_interfaces.findById(listenerId, listener);
}
