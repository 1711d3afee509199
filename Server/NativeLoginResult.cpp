#include "Server/NativeLoginResult.h"

#include <utility>

CNativeLoginResult::CNativeLoginResult(AuthLoginResultCode code, std::wstring message,
                                       std::shared_ptr<CAuthenticatedSession> session, std::wstring authenticatorId)
    : m_code(code), m_session(std::move(session)), m_message(std::move(message)),
      m_authenticatorId(std::move(authenticatorId))
{
}

void CNativeLoginResult::setResult(AuthLoginResultCode code, std::wstring message)
{
    m_code = code;
    m_message = std::move(message);
}
