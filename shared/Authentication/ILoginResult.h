#pragma once
// The outcome of one login step: a code, a message for the log and the
// client, the id of the provider that produced it and, when the password was
// accepted, the session that the login carries.

#include <cstdint>
#include <memory>
#include <string>

class CAuthenticatedSession;

enum AuthLoginResultCode : std::int32_t {
    AuthLoginOk = 0,
    AuthLoginOkSecondFactorRequired = 1,
    AuthLoginUnknownUser = 2,
    AuthLoginAccountDisabled = 3,
    AuthLoginTooManySessions = 4,
    AuthLoginBadPassword = 5,
    AuthLoginPasswordChangeRequired = 6,
    AuthLoginPasswordChangeAndSecondFactorRequired = 7,
    AuthLoginPasswordChangeNotPermitted = 8,
    AuthLoginProtocolNotAllowed = 9,
    AuthLoginAddressNotAllowed = 10,
    AuthLoginFailed = 11,
};

// Codes under which the password counts as accepted; only these open a
// session.
constexpr bool isPasswordAccepted(std::int32_t code)
{
    return code == AuthLoginOk || code == AuthLoginOkSecondFactorRequired ||
           code == AuthLoginPasswordChangeRequired || code == AuthLoginPasswordChangeAndSecondFactorRequired;
}

class ILoginResult {
public:
    virtual ~ILoginResult() = default;
    // Replaces code and message.
    virtual void setResult(AuthLoginResultCode code, std::wstring message) = 0;
    // Whether the code is AuthLoginOk.
    virtual bool succeeded() const = 0;
    virtual AuthLoginResultCode getCode() const = 0;
    virtual std::wstring getMessage() const = 0;
    // Id of the provider that produced the result; may be empty.
    virtual std::wstring getAuthenticatorId() const = 0;
    // The session of an accepted login; empty when none was made.
    virtual std::shared_ptr<CAuthenticatedSession> getSession() const = 0;
};
