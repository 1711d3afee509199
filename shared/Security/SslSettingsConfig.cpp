// Building CSslSettings from the "secure." keys of a server configuration.

#include "shared/Security/SslSettings.h"

#include "shared/Common/Config.h"
#include "shared/Security/SshKeyTypes.h"

#include <string>

namespace {

// Per-type host key files are named by the plain key with "_" and the
// type's short name appended ("secure.ssh.privateKeyFile_RSA").
std::wstring perTypeKey(const wchar_t* key, std::int32_t keyType)
{
    return std::wstring(key) + L"_" + getKeyTypeShortName(keyType);
}

void addHostKeys(CSslSettings& settings, const CConfig& config, bool fipsMode)
{
    const std::wstring hostKeyList = config.getString(L"secure.ssh.hostKeyList");
    for (const auto& match : CSshAlgorithms::matchKeyTypeList(fipsMode, hostKeyList)) {
        const std::wstring privateKeyFile = config.getString(perTypeKey(L"secure.ssh.privateKeyFile", match.keyType));
        if (privateKeyFile.empty())
            continue;
        const std::wstring password =
            config.getEncryptedString(perTypeKey(L"secure.ssh.privateKeyPasswordEnc", match.keyType));
        const std::wstring publicKeyFile = config.getString(perTypeKey(L"secure.ssh.publicKeyFile", match.keyType));
        settings.addSshHostKey(match.keyType, publicKeyFile, privateKeyFile, password, match.enabled);
    }
}

} // namespace

CSslSettings CSslSettings::fromConfig(const CConfig& config, bool allowFipsMode)
{
    const bool enableSsl = config.getBool(L"secure.enableSSL");
    const bool clientVerify = config.getBool(L"secure.clientVerify");
    const bool verifyClientCommonName = config.getBool(L"secure.verifyClientCommonName");
    const bool allowSsl2 = config.getBool(L"secure.allowSSL2");
    const bool allowSsl3 = config.getBool(L"secure.allowSSL3");
    const bool allowTls10 = config.getBool(L"secure.allowTLS1_0");
    const bool allowTls11 = config.getBool(L"secure.allowTLS1_1");
    const bool allowTls12 = config.getBool(L"secure.allowTLS1_2");
    const bool allowTls13 = config.getBool(L"secure.allowTLS1_3");
    const std::wstring cipherSuites = config.getString(L"secure.cipherSuiteString");
    const bool allowUnsafeLegacyConnect = config.getBool(L"secure.allowUnsafeLegacyConnect");
    const bool fipsMode = config.getBool(L"secure.enableFIPS140-2") && allowFipsMode;
    const std::wstring cipherList = config.getString(L"secure.cipherListString");
    const bool serverCipherPreference = config.getBool(L"secure.serverCipherPreference");
    const bool serverChachaPreference = config.getBool(L"secure.serverChachaPreference");
    const bool maskServerIdentifier = config.getBool(L"secure.maskServerIdentifier");
    const bool serverVerify = config.getBool(L"secure.serverVerify.enable");
    const std::int32_t serverVerifyDepth = config.getInt(L"secure.serverVerify.depth");
    const std::wstring trustedCAFile = config.getString(L"secure.serverVerify.trustedCAFile");

    CSslSettings settings(config.getString(L"secure.certificateFile"), config.getString(L"secure.privateKeyFile"),
                          config.getEncryptedString(L"secure.privateKeyPasswordEnc"),
                          config.getString(L"secure.CACertificatesFile"),
                          config.getString(L"secure.CRLCertificatesFile"), config.getInt(L"secure.clientVerifyDepth"),
                          0);

    addHostKeys(settings, config, fipsMode);

    settings.setOptions(EnableSSL, enableSsl);
    settings.setOptions(AllowSSL2, allowSsl2);
    settings.setOptions(ClientVerify, clientVerify);
    settings.setOptions(ServerVerify, serverVerify);
    settings.setOptions(EnableFIPS140_2, fipsMode);
    settings.setOptions(VerifyClientCommonName, verifyClientCommonName);
    settings.setOptions(ServerCipherPreference, serverCipherPreference);
    settings.setOptions(MaskServerIdentifier, maskServerIdentifier);
    settings.setOptions(AllowUnsafeLegacyConnect, allowUnsafeLegacyConnect);
    settings.setOptions(AllowSSL3, allowSsl3);
    settings.setOptions(AllowTLS1_0, allowTls10);
    settings.setOptions(AllowTLS1_1, allowTls11);
    settings.setOptions(AllowTLS1_2, allowTls12);
    settings.setOptions(UseSystemTrustStores, true);
    settings.setOptions(AllowTLS1_3, allowTls13);
    settings.setOptions(ServerChachaPreference, serverChachaPreference);

    settings.setCipherSuiteString(cipherSuites);
    settings.setTrustedCAFile(trustedCAFile);
    settings.setServerVerifyDepth(serverVerifyDepth);
    settings.setCipherListString(cipherList);
    return settings;
}

CSslSettings getSecurityFiles(const CConfig& config)
{
    return CSslSettings(config.getString(L"secure.certificateFile"), config.getString(L"secure.privateKeyFile"),
                        config.getEncryptedString(L"secure.privateKeyPasswordEnc"),
                        config.getString(L"secure.CACertificatesFile"),
                        config.getString(L"secure.CRLCertificatesFile"), config.getInt(L"secure.serverVerify.depth"),
                        CSslSettings::AllowTLS1_2);
}
