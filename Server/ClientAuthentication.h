#pragma once
// The server's client authentication: asks the authenticator which provider
// accepts the user, then applies the account rules that hold whatever the
// provider, in this order: allowed protocols, allowed client addresses,
// forced and age-based password change, simultaneous logins, second-factor
// requirement. Public-key logins (ClientAuthenticationPublicKey.cpp) use the
// same rules after matching the presented key with the account's keys.
//
// One object lives in the server. It keeps no per-login state and holds no
// lock: the authenticator, the authentication service, the user store, the
// login tracker and the configuration service guard their own state.
//
//   CClientAuthentication authentication;
//   authentication.setServices(&configuration, &authenticator, &service, &tracker, &users);
//   CUserAuthenticationResult result =
//       authentication.authenticateUser(L"alice", L"secret", clientAddress, PROTOCOL_FTP);
//   if (result.code == AuthLoginOk) ...

#include "Server/IClientAuthentication.h"

#include "shared/SSH/SshKeySerializer.h"

#include <log4cxx/logger.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>

class CEffectiveUserAccount;
class IAuthenticationService;
class IConfigurationService;
class IQuillmarAuthenticator;
class ISessionListener;
class IUsersService;

class CClientAuthentication : public IClientAuthentication {
public:
    // Keys an account may log in with (SSH keys or certificates).
    using KeyList = CSshKeySerializer::KeyList;
    // A message for the log and a result code.
    using Verdict = std::pair<std::wstring, AuthLoginResultCode>;

    // TLS option flags that together ask for the client certificate's common
    // name to equal the user name.
    static constexpr std::uint32_t kTlsVerifyClientCertificate = 4;
    static constexpr std::uint32_t kTlsMatchCommonNameToUser = 32;

    CClientAuthentication() = default;
    CClientAuthentication(const CClientAuthentication&) = delete;
    CClientAuthentication& operator=(const CClientAuthentication&) = delete;

    // Sets the links (none owned). Called once while the server starts.
    void setServices(IConfigurationService* configuration, IQuillmarAuthenticator* authenticator,
                     IAuthenticationService* authenticationService, ISessionListener* loginTracker,
                     IUsersService* users);
    // Stores, atomically, whether the TLS option flags ask for the common
    // name check (both bits set).
    void applyTlsOptionFlags(std::uint32_t optionFlags);
    bool getVerifyCertificateName() const { return m_verifyCertificateName.load(); }

    int getAuthenticationType(const std::wstring& providerId) override;
    std::unique_ptr<CProviderAccount> findUserAccount(const std::wstring& userName) override;
    bool getSshAuthenticationMethod(const std::wstring& userName, int& method) override;
    CUserAuthenticationResult authenticateUser(const wchar_t* userName, const wchar_t* password,
                                               const CIPAddress& address, ProtocolType protocol) override;
    CUserAuthenticationResult authenticatePublicKey(const std::wstring& userName, const CIPAddress& address,
                                                    ProtocolType protocol, CSslPKey* presentedKey,
                                                    bool completeLogin) override;
    CUserAuthenticationResult authenticateUserToken(const std::wstring& token, const CIPAddress& address,
                                                    ProtocolType protocol) override;
    bool authenticateCertificate(const wchar_t* userName, const CCertSubject* subject) override;

    // ---- account rules

    // Applies the account rules to a login whose provider answered `code`.
    // The login record is written and a session counted only when the login
    // is let through; with acceptPending false only code 0 lets it through
    // (a login that would still need a second factor or a password change
    // is refused without touching either).
    Verdict checkLoginRestrictions(AuthLoginResultCode code, const CEffectiveUserAccount& account,
                                   const CIPAddress& address, ProtocolType protocol, bool acceptPending = true);
    // The password age limit in days; 0 or less when there is none.
    int getPasswordChangeDays();
    bool isPasswordAgeEnforced(ProtocolType protocol, int sshMethod);

    // ---- public keys

    KeyList getKeyListFromDirectoryAttribute(const std::wstring& keyText, const std::wstring& userName) const;
    KeyList getKeyListFromFilePath(const std::wstring& keyPath, const std::wstring& userName) const;
    // (empty text, true) when both keys are present and equal; otherwise why not.
    static std::pair<std::wstring, bool> compareKeys(EVP_PKEY* stored, EVP_PKEY* presented);
    // Opens a native session for the user with the login tracker when the
    // login is complete; without a complete login: no session, opened true.
    std::pair<std::shared_ptr<CAuthenticatedSession>, bool> openAccountSession(bool completeLogin,
                                                                                const std::wstring& userName);

private:
    // The key walk: tries the keys in order until one matches and passes the
    // account rules; fills code, session, path translator and login id.
    void performKeyMatch(bool completeLogin, const CEffectiveUserAccount& account, const CIPAddress& address,
                         ProtocolType protocol, const std::wstring& userName, const KeyList& keys,
                         CSslPKey* presentedKey, CUserAuthenticationResult& result);
    // Opens the login's account session; on failure logs it to the login's
    // logger, gives back the session the rules counted and returns null.
    std::shared_ptr<CAuthenticatedSession> openAccountSession(const log4cxx::LoggerPtr& logger, const ILoginResult& loginResult,
                            const std::wstring& userName);
    // Gives back a session counted by the account rules when the login then
    // fails before a session holds the count.
    void releaseCountedSession(const std::wstring& userName);
    // The path translator of a login that went through.
    static void fillPathTranslator(const CEffectiveUserAccount& account, CPathTranslator& translator);

    IConfigurationService* m_configuration = nullptr;
    IQuillmarAuthenticator* m_authenticator = nullptr;
    IAuthenticationService* m_authenticationService = nullptr;
    ISessionListener* m_loginTracker = nullptr;
    IUsersService* m_users = nullptr;
    // Written by the configuration thread, read by every login.
    std::atomic<bool> m_verifyCertificateName{false};
};
