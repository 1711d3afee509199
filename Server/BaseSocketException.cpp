#include "Server/BaseSocketException.h"

#include "shared/Net/SocketError.h"

CBaseSocketException::CBaseSocketException(int code) : std::runtime_error("socket operation failed"), m_code(code) {}

std::wstring CBaseSocketException::getMessage() const
{
    return socketErrorText(m_code);
}
