#include "shared/Security/SslSettings.h"

#include <utility>

CSslSettings::CSslSettings() = default;

CSslSettings::CSslSettings(bool enableSsl)
{
    setSslEnabled(enableSsl);
}

CSslSettings::CSslSettings(std::wstring certificate, std::wstring privateKey, std::wstring keyPassword,
                           std::wstring caFile, std::wstring crlFile, std::int32_t verifyDepth,
                           std::int32_t optionBits)
    : certificateFile(std::move(certificate)),
      privateKeyFile(std::move(privateKey)),
      privateKeyPassword(std::move(keyPassword)),
      CACertificatesFile(std::move(caFile)),
      CRLCertificatesFile(std::move(crlFile)),
      clientVerifyDepth(verifyDepth),
      options(optionBits)
{
}

bool CSslSettings::operator==(const CSslSettings& other) const
{
    return certificateFile == other.certificateFile && privateKeyFile == other.privateKeyFile &&
           privateKeyPassword == other.privateKeyPassword && CACertificatesFile == other.CACertificatesFile &&
           CRLCertificatesFile == other.CRLCertificatesFile && clientVerifyDepth == other.clientVerifyDepth &&
           options == other.options && dhParametersFile == other.dhParametersFile &&
           cipherListString == other.cipherListString && cipherSuiteString == other.cipherSuiteString;
}

void CSslSettings::setOptions(std::int32_t mask, bool on)
{
    if (on)
        options |= mask;
    else
        options &= ~mask;
}

void CSslSettings::addSshHostKey(std::int32_t keyType, const std::wstring& publicKey, const std::wstring& privateKey,
                                 const std::wstring& keyPassword, bool enabled)
{
    sshHostKeys.push_back(SshKeyEntry{keyType, publicKey, privateKey, keyPassword, enabled});
}
