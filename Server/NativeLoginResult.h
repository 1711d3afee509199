#pragma once
// The login result of the native provider (and of logins the authenticator
// refuses itself): code, session, message and provider id.

#include "shared/Authentication/ILoginResult.h"

class CNativeLoginResult : public ILoginResult {
public:
    // Code AuthLoginFailed, no session, empty texts.
    CNativeLoginResult() = default;
    CNativeLoginResult(AuthLoginResultCode code, std::wstring message, std::shared_ptr<CAuthenticatedSession> session,
                       std::wstring authenticatorId);

    void setResult(AuthLoginResultCode code, std::wstring message) override;
    bool succeeded() const override { return m_code == AuthLoginOk; }
    AuthLoginResultCode getCode() const override { return m_code; }
    std::wstring getMessage() const override { return m_message; }
    std::wstring getAuthenticatorId() const override { return m_authenticatorId; }
    std::shared_ptr<CAuthenticatedSession> getSession() const override { return m_session; }

private:
    AuthLoginResultCode m_code = AuthLoginFailed;
    std::shared_ptr<CAuthenticatedSession> m_session;
    std::wstring m_message;
    std::wstring m_authenticatorId;
};
