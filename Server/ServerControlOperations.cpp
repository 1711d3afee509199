// The server's smaller administrative requests: the console's log callback,
// blocking one address, finding and changing listeners, the event-rule
// requests (answered by stand-ins until the event rules exist), the public
// shares' removal and the texts sessions send for each protocol.

#include "Server/Server.h"

#include "Server/AdminOperationRules.h"
#include "Server/Standins/StandinLog.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/IpAccessEntry.h"

#include <string>
#include <vector>

void CServer::attachLogCallback(ILoggerListener* listener, std::int32_t level)
{
    if (listener == nullptr)
        return;
    Concurrency::critical_section::scoped_lock guard(m_logListenerLock);
    if (m_logAppender) {
        m_logAppender->setListener(nullptr);
        log4cxx::Logger::getRootLogger()->removeAppender(m_logAppender);
        m_logAppender.reset();
    }
    m_logAppender = log4cxx::installLoggerCallbackAppender(*listener, level);
    m_logListener = listener;
}

void CServer::detachLogCallback()
{
    Concurrency::critical_section::scoped_lock guard(m_logListenerLock);
    if (!m_logAppender)
        return;
    m_logAppender->setListener(nullptr);
    log4cxx::Logger::getRootLogger()->removeAppender(m_logAppender);
    m_logAppender.reset();
    m_logListener = nullptr;
}

void CServer::blockAddress(const std::wstring& address)
{
    const CIpAccessEntry entry{CIPAddress(address)};
    if (m_accessManager.isDenyListed())
        m_accessManager.addEntry(entry, false);
    else
        m_accessManager.removeEntry(entry);
}

bool CServer::getInterfaceByAddress(const std::wstring& address, std::uint32_t port, CInterface& listener)
{
    return m_interfaces.findByAddressAndPort(address, port, listener);
}

bool CServer::modifyInterface(std::int32_t listenerId, const CInterfaceOpts& options, std::wstring& message)
{
    CInterface listener;
    if (!m_interfaces.findById(listenerId, listener)) {
        message = L"Unable to find listener " + std::to_wstring(listenerId);
        return false;
    }
    listener.options = options;
    m_interfaces.save(listener);
    m_runtimeData.listenerConfigurationChange(listenerId, listener.options);
    return true;
}

bool CServer::noOperation()
{
    return false;
}

bool CServer::DeletePublicShares(const std::vector<std::wstring>& shareIds, std::vector<std::wstring>& errors)
{
    standin::warnUnavailable(L"The public shares service", L"DeletePublicShares");
    for (const std::wstring& id : shareIds)
        errors.push_back(L"Unable to delete public share " + id + L": public shares are not available yet");
    return shareIds.empty();
}
