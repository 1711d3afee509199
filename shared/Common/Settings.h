#pragma once
// The server settings that early releases kept in the registry, one field
// per registry value: the legacy settings record. The running server never
// reads it; the settings upgrade turns it into configuration keys, and the
// console moves it from the per-user to the machine-wide registry location.
// CRegistrySettings fills it from and writes it to a registry key; this base
// reads and writes nothing.
//
// The SOAP administrator's password is held only as its 20-byte SHA-1
// digest. Twenty zero bytes (the construction value, and what a registry
// without a "SOAPPassword" value gives) mean the record has no usable
// password. The digest of the empty password is no usable password either:
// no password, the empty one included, ever verifies against such a record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The options of the default FTP listener as the legacy record keeps them.
struct LegacyListenerOptions {
    std::int32_t port = 0;
    std::int32_t connectionLimit = 500;
    std::wstring passiveAddress; // cleaned address text; empty means none ("0.0.0.0")
    std::int32_t passiveMode = 0;
    std::wstring passiveDNS; // passive host name
    bool requiresSecureControl = false;
    bool requiresSecureData = false;
    bool requiresSessionReuse = false;
    bool dontUseExternalIPForLocal = true;

    bool operator==(const LegacyListenerOptions&) const = default;
};

class CSettings {
public:
    static constexpr std::size_t kSoapPasswordDigestSize = 20; // SHA-1
    using SoapPasswordDigest = std::array<std::uint8_t, kSoapPasswordDigestSize>;

    CSettings() = default;
    CSettings(const CSettings&) = default;
    CSettings& operator=(const CSettings&) = default;
    virtual ~CSettings();

    // Stores the record under the registry key path ("HKEY_LOCAL_MACHINE\..."
    // or "HKEY_CURRENT_USER\..."); the base stores nothing.
    virtual void write(const std::wstring& keyPath);
    // Fills the record from the registry key path; true when the settings
    // were found. The base finds nothing and changes nothing.
    virtual bool read(const std::wstring& keyPath);

    // Field by field, the digest bytes included.
    bool operator==(const CSettings&) const = default;

    // True when the digest is that of a non-empty password.
    bool hasSoapPassword() const;
    // Keeps the SHA-1 digest of the password's UTF-8 bytes; the empty
    // password (or a failed digest) leaves no usable password.
    void setSoapPassword(std::wstring_view password);
    void clearSoapPassword() { soapPasswordDigest.fill(0); }
    // True only when the record has a usable password and this is it.
    bool checkSoapPassword(std::wstring_view password) const;

    // Reply texts, complete with codes and line ends.
    std::wstring welcomeMsg;
    std::wstring goodbyeMsg;
    std::wstring connectionLimitMsg;
    std::wstring welcomeDeniedMsg;

    std::int32_t timeout = 0;
    std::int32_t receiveBuffers = 0;
    std::int32_t sendBuffers = 0;
    std::int32_t autoLog = 0;
    std::int32_t logToScreen = 1;
    std::int32_t logLevel = 464;
    std::int32_t useTimeout = 0;
    std::int32_t listUsesUTC = 1;
    std::int32_t mdtmUsesUTC = 1;
    std::int32_t mdtmSetModifyTime = 1;
    std::int32_t mdtmSetAccessTime = 0;
    std::uint32_t installed = 0; // seconds since 1970-01-01 UTC, cut to 32 bits
    std::int32_t suppressStartupBubble = 0;
    std::int32_t useOptimizedSendFile = 0;
    std::int32_t denyFXP = 0;
    std::int32_t denyReservedPorts = 0;
    std::int32_t startPassivePort = 11000;
    std::int32_t endPassivePort = 13000;

    LegacyListenerOptions defaultListener;

    std::int32_t allowAutoBlocking = 0;
    std::int32_t failedAttemptLimit = 0;
    std::int32_t timeBeforeReset = 0;
    std::int32_t blockTime = 0;
    std::wstring ntRootDirectory;
    std::wstring authenticationDomain;
    std::int32_t ntUserDirectoryMappingMode = 0;
    std::int32_t enableNTAuthentication = 0;
    std::int32_t autoDetectWAN = 0;
    std::int32_t excludeFromWindowsFirewall = 1;
    std::int32_t getOwnerGroupInfo = 0;
    std::int32_t displayLoginNotification = 1;
    std::int32_t allowSOAPAccess = 0;
    std::int32_t soapPort = 0;
    std::wstring soapUser;
    SoapPasswordDigest soapPasswordDigest{}; // all zero: no password
    std::int32_t useSecureSOAPAccess = 0;
    std::int32_t enableWebAccess = 0;
    std::int32_t allowSSL = 0;
    std::wstring serverCertificate;
    std::wstring serverPrivateKey;
    std::wstring serverCertificatePassword; // as the registry held it
    std::wstring serverDHFile;
    std::int32_t requireSecurityGroup = 0;
    std::wstring securityGroup;
};
