#pragma once
// The single door through which every protocol session logs an account in:
// by user name and password, by single-sign-on token, by SSH public key, and
// the check of a TLS client certificate's name against the user name. Each
// login answers with a CUserAuthenticationResult.
//
// Any number of connection threads may call every operation at once.

#include "ServerAPI/EffectiveUserAccount.h"
#include "ServerAPI/PathTranslator.h"
#include "ServerAPI/ProtocolType.h"
#include "shared/Authentication/ILoginResult.h"

#include <memory>
#include <string>

class CAuthenticatedSession;
class CCertSubject;
class CIPAddress;
class CProviderAccount;
class CSslPKey;

// The outcome of one login. A password-accepted code (0, 1, 6, 7) always
// comes with an opened session.
class CUserAuthenticationResult {
public:
    AuthLoginResultCode code = AuthLoginFailed;
    // The opened account session; empty unless the login went through.
    std::shared_ptr<CAuthenticatedSession> session;
    // Current directory "/"; after a login it holds the account's effective
    // directories and simple-directory mode, otherwise no directories.
    CPathTranslator pathTranslator;
    // The effective account as far as it was resolved.
    CEffectiveUserAccount account;
    // Id of the provider that answered; empty when none did.
    std::wstring authenticatorId;
    // A new GUID without braces when the session was opened; empty otherwise.
    std::wstring loginId;
};

class IClientAuthentication {
public:
    virtual ~IClientAuthentication() = default;

    // 1 native, 2 Active Directory, 4 LDAP or 0 for the provider with that
    // id (the native provider for an empty id).
    virtual int getAuthenticationType(const std::wstring& providerId) = 0;
    // The account lookup of the authenticator, unchanged.
    virtual std::unique_ptr<CProviderAccount> findUserAccount(const std::wstring& userName) = 0;
    // The account's effective SSH method (0 password, 1 public key, 2 both,
    // 3 either); false when the account or its group cannot be found.
    virtual bool getSshAuthenticationMethod(const std::wstring& userName, int& method) = 0;
    virtual CUserAuthenticationResult authenticateUser(const wchar_t* userName, const wchar_t* password,
                                                       const CIPAddress& address, ProtocolType protocol) = 0;
    // With completeLogin false only the key is tested: no account rules, no
    // login record, no session. The caller keeps the presented key.
    virtual CUserAuthenticationResult authenticatePublicKey(const std::wstring& userName, const CIPAddress& address,
                                                            ProtocolType protocol, CSslPKey* presentedKey,
                                                            bool completeLogin) = 0;
    virtual CUserAuthenticationResult authenticateUserToken(const std::wstring& token, const CIPAddress& address,
                                                            ProtocolType protocol) = 0;
    // Whether the TLS client certificate may log in as the user: always when
    // the server does not verify certificate names, else when the common
    // name equals the user name without regard to case.
    virtual bool authenticateCertificate(const wchar_t* userName, const CCertSubject* subject) = 0;
};
