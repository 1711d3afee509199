// The server's TLS, Diffie-Hellman and SSH settings, the start of the
// administration API, and the settings that need more than a value changed:
// SSH host keys, syslog output, FIPS mode and the reports database.

#include "Server/Server.h"

#include "Server/ServerSettingsRules.h"
#include "Server/Standins/SoapServer.h"
#include "shared/Common/DbConfig.h"
#include "shared/Common/Log.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/Directories.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/FileSystem.h"
#include "shared/File/PathParts.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/SSH/SshAlgorithms.h"
#include "shared/Security/CertificateStore.h"
#include "shared/Security/KeySerializer.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/evp.h>

namespace {

constexpr const wchar_t* kDhFileName = L"dhx2048.pem";
constexpr const wchar_t* kShippedDhFile = L"data/crypto/dhx2048.pem";
constexpr const wchar_t* kSshPublicKeyFileName = L"ssh_server_public_key.pem";
constexpr const wchar_t* kSshPrivateKeyFileName = L"ssh_server_private_key.pem";
constexpr const wchar_t* kSyslogAppenderName = L"Quillmar-Syslog";

// The stored text of a key, or null when the configuration lacks it.
const std::wstring* storedText(const CConfig& configuration, const std::wstring& key)
{
    const auto& values = configuration.getValues();
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

} // namespace

// ---------------------------------------------------------------------------
// TLS, Diffie-Hellman and SSH settings

void CServer::configureDiffieHellmanParameters()
{
    if (m_certificatesFolder.empty())
        return; // no data folder yet (before initialize)
    const std::wstring target = joinPath(m_certificatesFolder, kDhFileName);
    if (!fileExists(target)) {
        const std::wstring source = joinPath(m_applicationFolder, kShippedDhFile);
        if (!copyFile(source.c_str(), target.c_str(), true))
            XLOG_ERROR(loggers::server(), L"Unable to copy '" << source << L"' to '" << target << L"' : " << getLastErrorText());
    }
    // Recorded whether or not the copy worked: the file may appear later.
    m_configuration.setDhParametersPath(target);
}

bool CServer::getSslSettings(CSslSettings& settings)
{
    CQuillmarConfig configuration;
    m_configuration.getAllValues(configuration);
    settings = CSslSettings::fromConfig(configuration);
    settings.setDhParametersFile(m_configuration.getDhParametersPath());
    return true;
}

bool CServer::getSshSettings(CSshSettings& settings)
{
    CQuillmarConfig configuration;
    m_configuration.getAllValues(configuration);

    settings.requireEncryption = serverrules::isTrueIgnoringCase(configuration.getString(L"secure.ssh.requireEncryption"));
    settings.ignoreWindowSize = configuration.getBool(L"secure.ssh.ignoreWindowSize");
    settings.allowDES = serverrules::isTrueIgnoringCase(configuration.getString(L"secure.ssh.enableDES"));
    settings.maskServerIdentifier = configuration.getBool(L"secure.maskServerIdentifier");
    settings.requireStrictKex = configuration.getBool(L"secure.ssh.requireStrictKex");

    settings.sftpOptions = 0;
    if (configuration.getBool(L"general.ssh_sftp.useLegacyHandles"))
        settings.sftpOptions |= CSshSettings::kLegacyHandles;
    if (configuration.getBool(L"general.ssh_sftp.noExclusiveWriteLock"))
        settings.sftpOptions |= CSshSettings::kNoExclusiveWriteLock;
    if (configuration.getBool(L"general.getOwnerGroupInfo"))
        settings.sftpOptions |= CSshSettings::kOwnerGroupInfo;

    ssh::CSshAlgorithms::getEnabledAlgorithms(
        settings.algorithms, configuration.getString(L"secure.ssh.keyExchangeListV2"),
        configuration.getString(L"secure.ssh.cipherListV2"), configuration.getString(L"secure.ssh.macList"),
        configuration.getBool(L"secure.enableFIPS140-2"), configuration.getBool(L"secure.ssh.enableDES"),
        configuration.getBool(L"secure.ssh.requireEncryption"));
    return true;
}

bool CServer::configureSSL(const CSslSettings& settings)
{
    // The new key pair (when TLS is on) is loaded first and the new
    // contexts are built beside the ones in use, then both are swapped in
    // at once: a session or listener that asks for a context meanwhile gets
    // the old one, never none.
    std::shared_ptr<CSSLKeyPair> keys;
    if (!settings.isSslEnabled()) {
        XLOG_SUGGEST(loggers::server(), L"Enable TLS/SSL from the Security page of the Server Manager and ensure a key pair is "
                               L"available");
    } else {
        std::wstring error;
        keys = CSSLUtils::loadKeysFromSettings(settings, error);
        {
            Concurrency::critical_section::scoped_lock guard(m_keysLock);
            m_keyPair = keys;
        }
        if (!keys) {
            XLOG_ERROR(loggers::server(), L"Unable to load TLS/SSL public/private key pair - secure connections will be unavailable");
            XLOG_SUGGEST(loggers::server(), L"Try creating a TLS/SSL key pair from the Security page of the Server Manager");
        }
    }

    const SslContextsReady ready = replaceGlobalSslContexts(settings, keys.get(), settings);

    bool result = false;
    if (keys) {
        result = ready.server;
        if (result) {
            XLOG_SYSTEM(loggers::server(), L"TLS/SSL support ready with '" << getKeyTypeNameFromKey(keys->privateKey.get())
                                                                  << L"' keys");
            XLOG_SYSTEM(loggers::server(), L"");
        } else {
            XLOG_ERROR(loggers::server(), L"Unable to initialize TLS/SSL - secure connections will be unavailable");
        }
    }

    // The trusted store is loaded once, from the first CA file it is asked
    // for, and kept until terminate.
    if (settings.hasOptions(CSslSettings::ClientVerify))
        CCertificateStore::processStore(settings);
    return result;
}

bool CServer::configureSSH(CSslSettings& settings, CQuillmarConfig& configuration)
{
    std::vector<SshKeyEntry> entries = settings.getSshHostKeys();

    std::shared_ptr<CSSLKeyPair> tlsKeys;
    {
        Concurrency::critical_section::scoped_lock guard(m_keysLock);
        tlsKeys = m_keyPair;
    }
    if (entries.empty() && tlsKeys && tlsKeys->privateKey) {
        // No host key configured: the TLS key pair becomes the SSH host key.
        std::wstring ignored;
        createDirectory(m_certificatesFolder, ignored, false);
        const std::wstring publicFile = joinPath(m_certificatesFolder, kSshPublicKeyFileName);
        const std::wstring privateFile = joinPath(m_certificatesFolder, kSshPrivateKeyFileName);
        const std::wstring& password = settings.getPrivateKeyPassword();
        std::wstring error;
        if (CKeySerializer::writeKeysToFile(publicFile, privateFile, password, L"", L"", tlsKeys, SSL_CERT_FORMAT_PEM,
                                            error)) {
            const int keyType = EVP_PKEY_get_base_id(tlsKeys->privateKey.get());
            const std::wstring suffix = L"_" + getKeyTypeShortName(keyType);
            configuration.setString(L"secure.ssh.publicKeyFile" + suffix, publicFile);
            configuration.setString(L"secure.ssh.privateKeyFile" + suffix, privateFile);
            configuration.setEncryptedString(L"secure.ssh.privateKeyPasswordEnc" + suffix, password);
            configuration.setString(L"secure.ssh.hostKeyList", std::to_wstring(keyType));
            m_configuration.setConfiguration(configuration);
            settings.addSshHostKey(keyType, publicFile, privateFile, password, true);
            entries = settings.getSshHostKeys();
        } else {
            XLOG_ERROR(loggers::server(), L"Failed to load SSH keys : " << error);
        }
    }

    CSSLUtils::SshHostKeyMap hostKeys;
    for (const SshKeyEntry& entry : entries) {
        std::wstring error;
        std::unique_ptr<CSSLKeyPair> pair =
            CSSLUtils::loadKeys(entry.publicKeyFile, entry.privateKeyFile, entry.privateKeyPassword, error);
        if (pair && !pair->privateKey) {
            pair.reset();
            error = L"File contains no private key";
        }
        if (!pair) {
            XLOG_ERROR(loggers::server(), L"Failed to load SSH keys : " << error);
            continue;
        }
        pair->enabled = entry.enabled;
        hostKeys.try_emplace(entry.keyType, std::shared_ptr<CSSLKeyPair>(std::move(pair)));
    }

    const bool any = !hostKeys.empty();
    {
        // Sessions copy the map under the same lock (getSshHostKeys), so a
        // key exchange sees the old keys or the new ones, never a mixture.
        Concurrency::critical_section::scoped_lock guard(m_keysLock);
        m_sshHostKeys.swap(hostKeys);
    }
    return any;
}

// ---------------------------------------------------------------------------
// The administration API's start-up

bool CServer::startSoapServer(const CSslSettings& settings)
{
    CQuillmarConfig stored(false);
    m_configuration.getValues({L"soap.enableSOAPAccess"}, stored);
    const bool access = serverrules::isSwitchOnUnlessFalse(storedText(stored, L"soap.enableSOAPAccess"));

    // A service whose API is off has it switched on for its next start.
    if (!access && m_runningAsService.load())
        m_configuration.setValue(L"soap.enableSOAPAccess", std::wstring(L"1"));
    m_configuration.setValue(L"soap.tmpPort", std::wstring(L"0"));
    if (!access)
        return true;

    CSoapServerParameters parameters;
    getSoapServerParameters(settings, parameters);
    if (m_soapThread.isRunning()) {
        if (m_soapServer)
            m_soapServer->reconfigure(parameters);
        return true;
    }

    m_soapServer = std::make_unique<CSoapServer>();
    const auto [started, error] = m_soapServer->initialize(parameters, this);
    if (!started) {
        XLOG_DEBUG(loggers::server(), L"The administration API did not start: " << error);
        return false;
    }
    const std::int32_t bound = m_soapServer->getBoundPort();
    if (bound != parameters.port)
        m_configuration.setValue(L"soap.tmpPort", bound);
    return true;
}

bool CServer::getSoapServerParameters(const CSslSettings& settings, CSoapServerParameters& parameters)
{
    CQuillmarConfig configuration;
    m_configuration.getAllValues(configuration);

    CSslSettings tls = settings;
    tls.setSslEnabled(serverrules::isTrueIgnoringCase(configuration.getString(L"soap.useSecureSOAPAccess")));
    tls.setOptions(CSslSettings::AllowTLS1_0, configuration.getBool(L"soap.ssl.allowTLS1_0"));
    tls.setOptions(CSslSettings::AllowTLS1_1, configuration.getBool(L"soap.ssl.allowTLS1_1"));
    tls.setOptions(CSslSettings::AllowTLS1_2, configuration.getBool(L"soap.ssl.allowTLS1_2"));
    tls.setOptions(CSslSettings::AllowTLS1_3, configuration.getBool(L"soap.ssl.allowTLS1_3"));
    tls.setCipherListString(configuration.getString(L"soap.ssl.cipherListString"));
    tls.setCipherSuiteString(configuration.getString(L"soap.ssl.cipherSuiteString"));
    parameters.tlsSettings = tls;

    // Without a primary administrator the API gets a nameless account with
    // no password hash: it matches the credentials of no request.
    const CFoundAdmin primaryAdmin = m_admins.getPrimaryAdmin();
    const std::wstring adminName = primaryAdmin.found ? primaryAdmin.account->getName() : std::wstring();
    parameters.credentials.insert(parameters.credentials.begin(),
                                  CAccountCredentials(true, adminName, CPassword(), 0));

    parameters.port = configuration.getInt(L"soap.port");
    parameters.temporaryPort = configuration.getUInt(L"soap.tmpPort");
    parameters.allowRemoteConnections = configuration.getBool(L"soap.allowRemoteConnections");
    parameters.allowCompression = serverrules::isTrueIgnoringCase(configuration.getString(L"soap.allowCompression"));
    return true;
}

// ---------------------------------------------------------------------------
// Syslog, FIPS and reports

std::optional<std::wstring> CServer::configureSyslog(const CConfig& oldConfiguration, CQuillmarConfig& newConfiguration,
                                                     bool store)
{
    using serverrules::SyslogSettings;
    const SyslogSettings before = SyslogSettings::fromConfig(oldConfiguration);
    const SyslogSettings after = SyslogSettings::fromConfig(newConfiguration);
    if (before == after)
        return std::nullopt;

    if (!after.enabled) {
        if (before.enabled) {
            if (CLog::removeAppender(kSyslogAppenderName))
                XLOG_SYSTEM(loggers::server(), L"Syslog logger removed");
            else
                XLOG_WARN(loggers::server(), L"Unable to remove Syslog logger");
        }
        return std::nullopt;
    }

    std::optional<std::wstring> error =
        CLog::createSyslogLayout(kSyslogAppenderName, after.host, after.facility, after.threshold);
    if (error) {
        XLOG_WARN(loggers::server(), L"Unable to add Syslog logger for host " << after.host << L" exception raised " << *error);
        newConfiguration.setString(L"log.logger.syslog.enable", L"false");
        return error;
    }
    if (after.host.empty()) {
        std::wstring message = L"Syslog logger enabled, but you haven't specified a host for the connection";
        XLOG_WARN(loggers::server(), message);
        return message;
    }
    XLOG_SYSTEM(loggers::server(), L"Syslog logger to host '" << after.host << L"' enabled");
    if (store) {
        m_configuration.setTypedValues({
            {L"log.logger.syslog.enable", std::wstring(L"true")},
            {L"log.logger.syslog.host", after.host},
            {L"log.logger.syslog.facility", after.facility},
            {L"log.logger.syslog.threshold", after.threshold},
        });
    }
    return std::nullopt;
}

bool CServer::fipsModeEnableCheck(const CConfig& oldConfiguration, const CConfig& newConfiguration)
{
    const bool before = oldConfiguration.getBool(L"secure.enableFIPS140-2");
    const bool after = newConfiguration.getBool(L"secure.enableFIPS140-2");
    if (before == after || after)
        return false; // switching on takes effect at the next start
    return !CSSLUtils::enableFIPS_140_2_Mode(false);
}

bool CServer::reportsServiceEnableCheck(const CConfig& oldConfiguration, const CConfig& newConfiguration)
{
    const bool wasEnabled = oldConfiguration.getBool(L"report.enable");
    const bool enabled = newConfiguration.getBool(L"report.enable");
    if (serverrules::sameDatabaseSettings(serverrules::reportDatabaseSettings(oldConfiguration),
                                          serverrules::reportDatabaseSettings(newConfiguration)) &&
        (wasEnabled || !enabled))
        return false;
    if (m_statsAgent.status() != Concurrency::agent_started)
        return false;

    // The statistics database is reached through the statistics agent,
    // which stores nothing yet: the database cannot be opened.
    XLOG_WARN(loggers::server(), L"Error initializing statistics database connection - statistics collection and reporting will "
                        L"be disabled");
    return true;
}
