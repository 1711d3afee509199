// Public-key logins of SSH clients: the account's keys come from a key file
// or from key text a directory server supplied; the first key equal to the
// presented one that also passes the account rules opens the session.

#include "Server/ClientAuthentication.h"

#include "Server/IAuthenticationService.h"
#include "Server/IQuillmarAuthenticator.h"
#include "Server/QuillmarSession.h"
#include "Server/UserDisabledCheck.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"

#include <sstream>

namespace {

// Key text as bytes: the low 8 bits of every character (key texts are
// ASCII; anything else fails the key readers' checks).
std::string keyTextBytes(const std::wstring& text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t c : text)
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(static_cast<std::uint32_t>(c) & 0xFFu)));
    return bytes;
}

} // namespace

CUserAuthenticationResult CClientAuthentication::authenticatePublicKey(const std::wstring& userName,
                                                                       const CIPAddress& address,
                                                                       ProtocolType protocol,
                                                                       CSslPKey* presentedKey, bool completeLogin)
{
    const log4cxx::LoggerPtr& logger = loggers::user();
    CUserAuthenticationResult result;
    if (presentedKey == nullptr) {
        XLOG_ERROR(logger, L"No key was presented for user '" << userName << L"' for public key authentication");
        return result;
    }
    if (userName.empty()) {
        XLOG_ERROR(logger, L"Attempting public key authentication for unknown user");
        return result;
    }

    const std::unique_ptr<CProviderAccount> found = m_authenticator->findUserAccount(userName);
    if (!found || !found->account) {
        XLOG_ERROR(logger, L"Unable to find user '" << userName << L"' for public key authentication");
        return result;
    }

    const int type = m_authenticationService->getAuthenticationType(found->authenticatorId);
    CEffectiveUserAccount account;
    if (!account.setAccount(*found->account, found->groups, type)) {
        XLOG_ERROR(logger, L"Unable to get group for user '" << userName << L"' for public key authentication");
        return result;
    }
    result.account = account;

    const auto [disabledText, disabledCode] = checkUserDisabled(account);
    if (disabledCode != AuthLoginOk) {
        XLOG_ERROR(logger, L"User '" << userName << L"' failed validation for public key authentication: "
                                     << disabledText);
        return result;
    }
    result.authenticatorId = found->authenticatorId;

    const CSshAuthenticationSettings ssh = account.getSshAuthentication();
    KeyList keys;
    if (ssh.keySource == SshKeySource::DirectoryAttribute)
        keys = getKeyListFromDirectoryAttribute(ssh.keyAttribute, userName);
    else if (ssh.keySource == SshKeySource::FilePath)
        keys = getKeyListFromFilePath(ssh.keyPath, userName);
    if (keys.empty()) {
        XLOG_ERROR(logger, L"Unable to match presented public key for user '" << userName << L"'");
        return result;
    }

    performKeyMatch(completeLogin, account, address, protocol, userName, keys, presentedKey, result);
    return result;
}

CClientAuthentication::KeyList CClientAuthentication::getKeyListFromDirectoryAttribute(
    const std::wstring& keyText, const std::wstring& userName) const
{
    const log4cxx::LoggerPtr& logger = loggers::user();
    if (keyText.empty()) {
        XLOG_ERROR(logger, L"No public key found for that directory attribute");
        return {};
    }
    const std::string bytes = keyTextBytes(keyText);

    std::wstring sshError;
    std::istringstream in(bytes);
    KeyList keys = CSshKeySerializer::readPublicKeysFromStream(in, sshError);
    if (!keys.empty())
        return keys;

    std::wstring sslError;
    if (std::unique_ptr<CX509Cert> certificate =
            CSSLUtils::loadCertificateFromString(bytes, sslError, CSSLUtils::PEM)) {
        keys.push_back(std::shared_ptr<CX509Cert>(std::move(certificate)));
        return keys;
    }
    XLOG_ERROR(logger, L"Unable to load as SSH or SSL public key from directory attribute for user '"
                           << userName << L"' SSH Error : " << sshError << L"' SSL Error : " << sslError);
    return keys;
}

CClientAuthentication::KeyList CClientAuthentication::getKeyListFromFilePath(const std::wstring& keyPath,
                                                                             const std::wstring& userName) const
{
    const log4cxx::LoggerPtr& logger = loggers::user();
    if (keyPath.empty()) {
        XLOG_ERROR(logger, L"The public key path was empty");
        return {};
    }

    std::wstring sshError;
    KeyList keys = CSshKeySerializer::readPublicKeysFromFile(keyPath, sshError);
    if (!keys.empty())
        return keys;

    std::wstring sslError;
    if (std::unique_ptr<CX509Cert> certificate = CSSLUtils::loadCert(keyPath, L"", sslError)) {
        keys.push_back(std::shared_ptr<CX509Cert>(std::move(certificate)));
        return keys;
    }
    XLOG_ERROR(logger, L"Unable to load as SSH or SSL public key file '" << keyPath << L"' for user '" << userName
                                                                         << L"' SSH Error : " << sshError
                                                                         << L"' SSL Error : " << sslError);
    return keys;
}

std::pair<std::wstring, bool> CClientAuthentication::compareKeys(EVP_PKEY* stored, EVP_PKEY* presented)
{
    if (stored == nullptr)
        return {L"The server's copy of the client public key is not valid", false};
    if (presented == nullptr)
        return {L"The client's public key is not valid", false};
    if (EVP_PKEY_eq(stored, presented) == 1)
        return {std::wstring(), true};
    return {L"The client key does not match the server's copy of the client public key", false};
}

std::pair<std::shared_ptr<CAuthenticatedSession>, bool> CClientAuthentication::openAccountSession(
    bool completeLogin, const std::wstring& userName)
{
    if (!completeLogin)
        return {nullptr, true};
    auto session = std::make_shared<CQuillmarSession>(userName);
    const bool opened = session->open(m_loginTracker);
    return {std::move(session), opened};
}

void CClientAuthentication::performKeyMatch(bool completeLogin, const CEffectiveUserAccount& account,
                                            const CIPAddress& address, ProtocolType protocol,
                                            const std::wstring& userName, const KeyList& keys,
                                            CSslPKey* presentedKey, CUserAuthenticationResult& result)
{
    const log4cxx::LoggerPtr& logger = loggers::user();
    result.code = AuthLoginFailed;
    int keyNumber = 1;
    for (const std::shared_ptr<CX509Cert>& key : keys) {
        const int number = keyNumber++;
        const std::unique_ptr<CSslPKey> stored = key ? CSSLUtils::getPublicKey(key->get()) : nullptr;
        const auto [text, equal] = compareKeys(stored ? stored->get() : nullptr, presentedKey->get());
        if (!equal) {
            XLOG_ERROR(logger, L"Public key " << number << L" does not match key presented by user '" << userName
                                              << L"' : " << text);
            continue;
        }

        // A key login is never accepted while a second factor or a password
        // change would still be needed: only a plain acceptance passes.
        std::wstring message;
        AuthLoginResultCode code = AuthLoginOk;
        if (completeLogin)
            std::tie(message, code) = checkLoginRestrictions(AuthLoginOk, account, address, protocol, false);
        if (code != AuthLoginOk) {
            XLOG_ERROR(logger, L"Public key " << number << L" matches for user '" << userName
                                              << L"' but post validation failed: " << message);
            result.code = code;
            continue;
        }

        auto [session, opened] = openAccountSession(completeLogin, account.name);
        if (!opened) {
            XLOG_ERROR(logger, L"Unable to open account session");
            // The rules counted this login; the refused session gives it back.
            if (completeLogin)
                releaseCountedSession(account.name);
            continue;
        }

        result.loginId = CUtility::createGuidStringNoBraces();
        fillPathTranslator(account, result.pathTranslator);
        XLOG_CONNECT(logger, L"Public key presented matches public key for user '" << userName << L"'");
        result.session = std::move(session);
        result.code = AuthLoginOk;
        return;
    }
}
