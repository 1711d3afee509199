#include "ServerAPI/ClientInitialization.h"

#include <utility>

CClientInitialization::CClientInitialization(std::wstring host, std::int32_t port, std::wstring userName,
                                             std::wstring password, std::wstring servicePath)
    : m_host(std::move(host)), m_port(port), m_userName(std::move(userName)), m_password(std::move(password)),
      m_servicePath(std::move(servicePath))
{
}
