#include "shared/Authentication/AuthenticatedSession.h"

#include "shared/Authentication/ISessionListener.h"

#include <utility>

CAuthenticatedSession::CAuthenticatedSession(std::wstring userName) : m_userName(std::move(userName)) {}

CAuthenticatedSession::~CAuthenticatedSession() = default;

std::wstring CAuthenticatedSession::getUserName() const
{
    return m_userName;
}

bool CAuthenticatedSession::open(ISessionListener* listener)
{
    m_listener.store(listener);
    m_opened.store(true);
    return true;
}

void CAuthenticatedSession::close()
{
    // exchange makes the listener hear of each open session exactly once,
    // even when two holders close it at the same time.
    if (!m_opened.exchange(false))
        return;
    if (ISessionListener* listener = m_listener.load())
        listener->onSessionClose(m_userName);
}

bool CAuthenticatedSession::impersonate()
{
    return true;
}

bool CAuthenticatedSession::revertToSelf()
{
    return true;
}
