// Applying settings: a whole new configuration pushed into the running
// services and written to the settings file, the listener list reconciled
// with the running listeners, the logging settings, and the smaller get and
// set operations of whole settings records.

#include "Server/Server.h"

#include "Server/CertificateDefaults.h"
#include "Server/PublishedSettings.h"
#include "Server/ServerSettingsRules.h"
#include "Server/Standins/SoapServer.h"
#include "ServerAPI/EffectiveUserAccount.h"
#include "platform/ShellExecute.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Log.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/ProcessInfo.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/FileSystem.h"
#include "shared/File/PathParts.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/SSH/RsaSignaturePadding.h"
#include "shared/Security/KeySerializer.h"
#include "shared/Security/SSLUtils.h"

namespace {

constexpr unsigned kServiceVerbWaitMs = 20000;
constexpr const wchar_t* kFipsManualConversion =
    L"Quillmar can only read PEM-formatted certificates when in FIPS mode. You will need to manually convert your "
    L"certificate before you can enable FIPS mode.";

// A name in the folder, built from the stem and extension, that no file has
// yet: "stem.ext", then "stem (2).ext", "stem (3).ext"...
std::optional<std::wstring> uniqueFileName(const std::wstring& folder, const std::wstring& stem,
                                           const std::wstring& extension)
{
    constexpr int kMaxAttempts = 1000;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::wstring name =
            attempt == 1 ? stem + extension : stem + L" (" + std::to_wstring(attempt) + L")" + extension;
        const std::wstring path = joinPath(folder, name);
        if (!fileExists(path))
            return path;
    }
    return std::nullopt;
}

struct FipsConversion {
    bool converted = false;
    std::wstring combinedFile;
    std::wstring caFile;
    std::wstring error;
};

// Permanent PEM copies of a certificate that FIPS mode cannot read: the
// certificate with its key in one file and the chain in another, both in the
// certificates folder. The CA file is left out when there is no chain.
FipsConversion convertCertificateForFips(const CSslSettings& settings, const std::wstring& folder)
{
    FipsConversion result;
    const std::optional<std::wstring> combined = uniqueFileName(folder, L"server_key_certificate", L".crt");
    const std::optional<std::wstring> ca = uniqueFileName(folder, L"server_CA", L".crt");
    if (!combined || !ca) {
        result.error = L"Unable to generate a unique file name for the new certificate";
        return result;
    }
    std::wstring error;
    std::unique_ptr<CSSLKeyPair> keys = CSSLUtils::loadKeysFromSettings(settings, error);
    if (!keys) {
        result.error = error;
        return result;
    }
    const bool hasChain = keys->chainCount() > 0;
    if (!CKeySerializer::writeKeysToFile(*combined, *combined, settings.getPrivateKeyPassword(), *ca, L"",
                                         std::shared_ptr<CSSLKeyPair>(std::move(keys)), SSL_CERT_FORMAT_PEM, error)) {
        result.error = L"Unable to write private key and certificate to file : " + error;
        return result;
    }
    result.converted = true;
    result.combinedFile = *combined;
    if (hasChain)
        result.caFile = *ca;
    else if (fileExists(*ca))
        deleteFile(*ca);
    return result;
}

// Runs the program's own "RegServer" or "UnregServer" verb with
// administrator rights; true when it ran and ended with 0.
bool runServiceVerb(bool install)
{
    const std::string program = convert::WideToUtf8(CProcessInfo::getExecutablePath());
    const platform::ShellExecuteResult started =
        platform::shellExecute(platform::kVerbRunAs, program, {install ? "RegServer" : "UnregServer"});
    if (started.error != ERROR_SUCCESS || started.process < 0) {
        XLOG_DEBUG(loggers::server(), L"Unable to start the service verb: " << convert::Utf8ToWide(started.message));
        return false;
    }
    int exitCode = -1;
    return platform::waitForProgram(started.process, kServiceVerbWaitMs, exitCode) && exitCode == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The live configuration

bool CServer::getConfiguration(CConfig& configuration) { return m_configuration.getAllValues(configuration); }

bool CServer::setConfigurationValues(const KeyValueList& values)
{
    for (const auto& [key, value] : values)
        m_configuration.setValue(key, value);
    return true;
}

bool CServer::saveSettingsFile(const std::wstring& path)
{
    const std::int32_t nextPort = m_runtimeData.nextPassivePort();
    m_configuration.setValue(L"interface.ftp.passive.nextPort", nextPort);
    if (path == m_settingsFile && !isDataFileLoaded(DataFile::Settings)) {
        // The settings file on disk could not be read at start: it stays as
        // it is for the administrator instead of being replaced.
        XLOG_ERROR(loggers::server(), L"Settings not saved: the settings file '" << path
                                                                        << L"' could not be read at start and is kept "
                                                                           L"as it is");
        return false;
    }
    return m_configuration.saveConfiguration(path);
}

void CServer::applyLoggingSettings(const CQuillmarConfig& configuration)
{
    CQuillmarConfig current;
    m_configuration.getAllValues(current);
    CQuillmarConfig applied = configuration;
    applyLoggingSettings(current, applied, true);
}

std::optional<std::wstring> CServer::applyLoggingSettings(const CConfig& oldConfiguration,
                                                          CQuillmarConfig& newConfiguration, bool store)
{
    std::optional<std::wstring> result = configureSyslog(oldConfiguration, newConfiguration, store);
    const std::optional<int> level = serverrules::rootLogLevelIndex(newConfiguration.getInt(L"log.logger.root.level"));
    if (level) {
        CLog::setRootLogLevel(*level);
        if (store)
            m_configuration.setValue(L"log.logger.root.level", *level);
    }
    return result;
}

bool CServer::setConfiguration(const CQuillmarConfig& configuration)
{
    // 1. What is in force now.
    CSslSettings previousTls;
    getSslSettings(previousTls);
    CSoapServerParameters previousSoap;
    getSoapServerParameters(previousTls, previousSoap);

    // 2-5. Values the sessions read.
    m_useTimeout.store(configuration.getBool(L"general.useTimeout"));
    m_idleTimeoutMs.store(configuration.getInt(L"general.timeout"));
    m_connectionsPerAddress.setLimit(configuration.getUInt(L"general.connectionLimitPerAddress"));
    m_accountPolicy.setProhibitedExtensions(
        serverrules::parseExtensionList(configuration.getString(L"policy.files.prohibitedFileExtensions")));
    m_accountPolicy.setAllowedExtensions(
        serverrules::parseExtensionList(configuration.getString(L"policy.files.allowedFileExtensions")));
    m_accountPolicy.setAllowListMode(configuration.getBool(L"policy.files.isExtensionAllowListMode"));
    CEffectiveUserAccount::setCreateVariablePaths(
        configuration.getBool(L"policy.authentication.createVariablePathsIfNotExist"));
    // Passive ports are always drawn at random: a sequence (the old
    // interface.ftp.passive.randomizePorts off) lets another client guess
    // the next data port and race the owner to it.
    m_runtimeData.setPassivePortRange(configuration.getInt(L"interface.ftp.passive.startPort"),
                                      configuration.getInt(L"interface.ftp.passive.endPort"));
    // 6. The events agents carry no mail sinks yet: nothing to update.

    // 7. The configuration before this change.
    CQuillmarConfig previous;
    m_configuration.getAllValues(previous);
    const bool geolocationWasOn = previous.getBool(L"general.enableConnectionGeolocation");

    // 8. The new TLS settings and the working copy.
    CSslSettings tls = CSslSettings::fromConfig(configuration);
    CQuillmarConfig working = configuration;
    const std::wstring proxyAddress = working.getString(L"advanced.proxy.address");
    const std::int32_t proxyPort = working.getInt(L"advanced.proxy.port");

    // 9. FIPS mode reads PEM certificates only.
    if (tls.isFipsMode() && CSSLUtils::getCertFileType(tls.getCertificateFile()) != CertFileType::PEM) {
        const FipsConversion conversion = convertCertificateForFips(tls, m_certificatesFolder);
        if (conversion.converted) {
            tls.setCertificateFile(conversion.combinedFile);
            tls.setPrivateKeyFile(conversion.combinedFile);
            tls.setCAFile(conversion.caFile);
            working.setString(L"secure.certificateFile", conversion.combinedFile);
            working.setString(L"secure.privateKeyFile", conversion.combinedFile);
            working.setString(L"secure.CACertificatesFile", conversion.caFile);
            m_configuration.setConfiguration(working);
            XLOG_INFO(loggers::server(), L"Incompatible certificate format for FIPS mode: Automatically converting to PEM format "
                                L"and saving the key pair to "
                                    << conversion.combinedFile);
        } else {
            XLOG_ERROR(loggers::server(), L"Incompatible certificate format for FIPS mode: Automatic conversion to PEM failed: "
                                     << conversion.error << L"\r\n\r\n" << kFipsManualConversion);
        }
    }

    // 10-11. FIPS and reports switches.
    if (fipsModeEnableCheck(previous, working))
        working.setString(L"secure.enableFIPS140-2", L"false");
    else if (working.getBool(L"secure.enableFIPS140-2"))
        working.setString(L"secure.fipsInstalledModuleMac", convert::Utf8ToWide(CSSLUtils::fipsModuleMac()));
    if (reportsServiceEnableCheck(previous, configuration))
        working.setString(L"report.enable", L"false");

    // 12. The next passive port, so a restart continues the sequence.
    working.setInt(L"interface.ftp.passive.nextPort", m_runtimeData.nextPassivePort());

    // 13. Connection geolocation needs an access key.
    if (!working.getString(L"general.geolocationAccessKey").empty()) {
        m_connectionGeolocation.store(working.getBool(L"general.enableConnectionGeolocation"));
    } else {
        working.setString(L"general.enableConnectionGeolocation", L"false");
        m_connectionGeolocation.store(false);
    }
    // 14. The telemetry client keeps no settings yet.

    // 15-17. Host names, the live configuration, the running listeners.
    fillDnsNameDefaultsFromCertificate(tls, working);
    m_configuration.setConfiguration(working);
    m_runtimeData.configurationChange(working);

    // 18. Response headers.
    published::HttpHeaderFlags headers;
    headers.xContentTypeOptions = working.getBool(L"secure.http.includeXContentTypeOptions");
    headers.xFrameOptions = working.getBool(L"secure.http.includeXFrameOptions");
    headers.xssProtection = working.getBool(L"secure.http.includeXSSProtectOptions");
    headers.contentSecurityPolicy = working.getBool(L"secure.http.includeContentSecurityPolicyOptions");
    headers.referrerPolicy = working.getBool(L"secure.http.includeReferrerPolicyOptions");
    headers.nameServer = !tls.hasOptions(CSslSettings::MaskServerIdentifier);
    published::setHttpHeaderFlags(headers);

    // 19. TLS, SSH host keys and Diffie-Hellman parameters.
    if (!(tls == previousTls) || !isClientSslContextReady() || !isServerSslContextReady()) {
        configureSSL(tls);
        configureSSH(tls, working);
        published::setVerifyClientCommonName(
            tls.hasOptions(CSslSettings::ClientVerify | CSslSettings::VerifyClientCommonName));
        configureDiffieHellmanParameters();
    }

    // 20. Socket buffers, only when changed.
    const std::uint32_t receiveBuffer = working.getUInt(L"advanced.socket.rcvBuffer");
    if (receiveBuffer != previous.getUInt(L"advanced.socket.rcvBuffer"))
        CBaseSocket::setReceiveBufferSize(static_cast<std::int32_t>(receiveBuffer));
    const std::uint32_t sendBuffer = working.getUInt(L"advanced.socket.sndBuffer");
    if (sendBuffer != previous.getUInt(L"advanced.socket.sndBuffer"))
        CBaseSocket::setSendBufferSize(static_cast<std::int32_t>(sendBuffer));

    // 21-22. The administration API.
    tls.setDhParametersFile(m_configuration.getDhParametersPath());
    if (m_soapThread.isRunning() && m_soapServer) {
        CSoapServerParameters soap;
        getSoapServerParameters(tls, soap);
        m_soapServer->reconfigure(soap);
    }

    // 23. Logging.
    applyLoggingSettings(previous, working, false);

    // 24. Mail settings.
    if (m_emailService.isStarted())
        m_emailService.setSmtpSettings(getSmtpSettings());

    // 25. The geolocation agent, and the server's own location once it is on.
    const std::wstring accessKey = working.getString(L"general.geolocationAccessKey");
    const bool useHttps = working.getBool(L"general.geolocationUseHttps");
    if (m_geolocationAgent.status() == Concurrency::agent_started)
        m_geolocationAgent.configure(proxyAddress, proxyPort, accessKey, useHttps);
    std::wstring wanAddress;
    {
        Concurrency::critical_section::scoped_lock guard(m_wanLock);
        wanAddress = m_wanAddress;
    }
    if (m_connectionGeolocation.load() && !geolocationWasOn && !wanAddress.empty()) {
        XLOG_INFO(loggers::server(), L"Geolocation service enabled - attempting to geolocate server location using public IP "
                            L"address");
        if (!Concurrency::send(m_geoWorkQueue, GeoAgentWork{GeoAgentLocateServer, CIPAddress(wanAddress)}))
            XLOG_WARN(loggers::server(), L"Unable to schedule the geolocation task for public IP");
    }

    // 26. Values of the SSH transport.
    published::setMinimumDhParamBits(serverrules::effectiveDhParamBits(configuration.getInt(L"secure.dh.minParamBits")));
    setCheckSignaturePaddingOnRSA(configuration.getBool(L"secure.ssh.checkSignaturePaddingOnRSA"));
    // 27. The one-time passwords of shares keep no settings yet.

    // 28.
    return saveSettingsFile(m_settingsFile);
}

bool CServer::commitSettings(const CQuillmarConfig& configuration, const std::vector<CInterface>& listeners)
{
    CQuillmarConfig working = configuration;

    // 1. Install or remove the service when that setting changed.
    CQuillmarConfig stored(false);
    m_configuration.getValues({L"service.installed"}, stored);
    const auto& storedValues = stored.getValues();
    const auto found = storedValues.find(L"service.installed");
    const bool installed =
        serverrules::isSwitchOnUnlessFalse(found == storedValues.end() ? nullptr : &found->second);
    const bool wanted = serverrules::isTrueIgnoringCase(configuration.getString(L"service.installed"));
    if (installed != wanted) {
        if (runServiceVerb(wanted)) {
            XLOG_SYSTEM(loggers::server(), (wanted ? L"Server installed as a Windows Service"
                                          : L"Server uninstalled from the Windows Service list"));
        } else {
            XLOG_ERROR(loggers::server(), (wanted ? L"Unable to install server as a Windows Service"
                                         : L"Unable to uninstall server from the Windows Service list"));
            working.setString(L"service.installed", installed ? L"true" : L"false");
        }
    }

    // 2-4. Reconcile the running listeners with the list.
    std::vector<CInterface> running;
    if (!getInterfaceList(running, true)) {
        XLOG_WARN(loggers::server(), L"Unable to retrieve listeners list");
        running.clear();
    }
    const serverrules::ListenerChanges changes = serverrules::planListenerChanges(running, listeners);
    for (const CInterface& listener : changes.modify) {
        std::int32_t id = listener.id;
        std::wstring error;
        if (addInterface(listener, false, id, error))
            m_runtimeData.listenerConfigurationChange(listener.id, listener.options);
        else
            XLOG_ERROR(loggers::server(), L"Unable to update listener " << listener.id << L" : " << error);
    }
    for (const CInterface& listener : changes.remove) {
        if (!removeInterface(listener))
            XLOG_ERROR(loggers::server(), L"Unable to remove listener " << CIPAddress(listener.ipAddress).toString());
    }
    for (const CInterface& listener : changes.add) {
        std::int32_t id = -1;
        std::wstring error;
        if (!addInterface(listener, false, id, error))
            XLOG_ERROR(loggers::server(), L"Unable to add listener " << CIPAddress(listener.ipAddress).toString() << L" : "
                                                            << error);
    }

    // 5-6.
    saveInterfaces();
    return setConfiguration(working);
}

// ---------------------------------------------------------------------------
// Whole records

bool CServer::getMimeMappings(MimeMap& mappings)
{
    Concurrency::critical_section::scoped_lock guard(m_mimeLock);
    mappings = m_mimeMap;
    return true;
}

bool CServer::setMimeMappings(const MimeMap& mappings, std::wstring& error)
{
    {
        MimeMap replacement = mappings;
        Concurrency::critical_section::scoped_lock guard(m_mimeLock);
        m_mimeMap.swap(replacement);
    }
    const bool saved = saveMimeMappings(m_mimeMapFile);
    if (!saved)
        error = L"Unable to save the MIME mappings";
    return saved;
}

bool CServer::getBackupServers(CSyncServerSettings& settings)
{
    Concurrency::critical_section::scoped_lock guard(m_backupServersLock);
    settings = m_backupServers;
    return true;
}

bool CServer::setBackupServers(const CSyncServerSettings& settings)
{
    {
        Concurrency::critical_section::scoped_lock guard(m_backupServersLock);
        m_backupServers = settings;
    }
    return saveBackupServers(m_backupServersFile);
}
