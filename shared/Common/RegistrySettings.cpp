#include "shared/Common/RegistrySettings.h"

#include "shared/Common/Registry.h"
#include "shared/Common/StringUtil.h"

#include <ctime>
#include <vector>

namespace {

constexpr const wchar_t* kSettingsSubkey = L"Settings";
constexpr const wchar_t* kDefaultSubkey = L"Default";

// Reply texts a legacy installation used when it had none of its own.
constexpr const wchar_t* kDefaultWelcomeDeniedMsg =
    L"421 Not currently accepting logins at this address. Try back later.\r\n";
constexpr const wchar_t* kDefaultConnectionLimitMsg = L"421 Max connections reached. Try again later.\r\n";
constexpr const wchar_t* kDefaultWelcomeMsg =
    L"220-Welcome to Quillmar FTP Server\r\n220 Created by Tamberly Software\r\n";
constexpr const wchar_t* kDefaultGoodbyeMsg = L"221 Goodbye\r\n";

std::wstring childKey(const std::wstring& subkey, const wchar_t* child)
{
    return subkey.empty() ? std::wstring(child) : subkey + L"\\" + child;
}

// A stored passive address as the listener keeps it: any "%" zone suffix
// dropped and blanks, tabs and line ends trimmed from both ends.
std::wstring cleanAddressText(std::wstring text)
{
    if (const auto percent = text.find(L'%'); percent != std::wstring::npos)
        text.erase(percent);
    trim(text, kWhitespaceChars);
    return text;
}

// The address as the registry stores it: "0.0.0.0" stands for none.
std::wstring addressForRegistry(const std::wstring& address)
{
    return address.empty() ? std::wstring(L"0.0.0.0") : address;
}

class ValueReader {
public:
    explicit ValueReader(CRegistry& key) : m_key(key), m_buffer(CRegistrySettings::kMaxTextLength + 1) {}

    std::int32_t number(const wchar_t* name, std::int32_t defaultValue)
    {
        int value = 0;
        m_key.readDword(name, value, defaultValue);
        return value;
    }
    std::uint32_t unsignedNumber(const wchar_t* name, std::uint32_t defaultValue)
    {
        DWORD value = 0;
        m_key.readDword(name, value, defaultValue);
        return value;
    }
    // Only a stored 1 sets a flag.
    bool flag(const wchar_t* name, bool defaultValue)
    {
        return number(name, defaultValue ? 1 : 0) == 1;
    }
    std::wstring text(const wchar_t* name, const wchar_t* defaultText)
    {
        m_key.readStringBuffer(name, m_buffer.data(), m_buffer.size(), defaultText);
        return std::wstring(m_buffer.data());
    }

private:
    CRegistry& m_key;
    std::vector<wchar_t> m_buffer; // one text at a time, terminator included
};

void readDefaultListener(ValueReader& in, LegacyListenerOptions& listener)
{
    listener.port = in.number(L"ListenPort", 21);
    listener.connectionLimit = in.number(L"connectionLimit", 500);
    listener.passiveAddress = cleanAddressText(in.text(L"PASVAddress", L""));
    listener.passiveMode = in.number(L"passiveMode", 0);
    listener.passiveDNS = in.text(L"passiveDNS", L"");
    listener.requiresSecureControl = in.flag(L"requiresSecureControl", false);
    listener.requiresSecureData = in.flag(L"requiresSecureData", false);
    listener.requiresSessionReuse = in.flag(L"requiresSessionReuse", false);
    listener.dontUseExternalIPForLocal = in.flag(L"dontUseExternalIPForLocal", true);
}

std::uint32_t currentTime32()
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));
}

void readServerValues(CRegistry& key, ValueReader& in, CSettings& s)
{
    s.timeout = in.number(L"Timeout", 100000);
    s.receiveBuffers = in.number(L"RcvBuffers", 65536);
    s.sendBuffers = in.number(L"SndBuffers", 65536);
    s.autoLog = in.number(L"AutoLog", 0);
    s.logToScreen = in.number(L"LogToScreen", 1);
    s.logLevel = in.number(L"LogLevel", 464);
    s.useTimeout = in.number(L"UseTimeout", 1);
    s.listUsesUTC = in.number(L"ListUsesUTC", 1);
    s.mdtmUsesUTC = in.number(L"MDTMUsesUTC", 1);
    s.mdtmSetModifyTime = in.number(L"MDTMSetModifyTime", 1);
    s.mdtmSetAccessTime = in.number(L"MDTMSetAccessTime", 0);
    s.installed = in.unsignedNumber(L"Installed", currentTime32());
    s.useOptimizedSendFile = in.number(L"UseOptimizedSendFile", 1);
    s.denyFXP = in.number(L"DenyFXP", 0);
    s.denyReservedPorts = in.number(L"DenyReservedPorts", 0);
    s.suppressStartupBubble = in.number(L"SuppressStartupBubble", 0);
    s.allowAutoBlocking = in.number(L"AllowAutoBlocking", 0);
    s.failedAttemptLimit = in.number(L"FailedAttempLimit", 5);
    s.timeBeforeReset = in.number(L"TimeBeforeReset", 120);
    s.blockTime = in.number(L"BlockTime", 180);
    s.autoDetectWAN = in.number(L"AutoDetectWAN", 0);
    s.excludeFromWindowsFirewall = in.number(L"ExcludeFromWindowsFirewall", 1);
    s.getOwnerGroupInfo = in.number(L"GetOwnerGroupInfo", 0);
    s.displayLoginNotification = in.number(L"DisplayLoginNotification", 1);
    s.allowSSL = in.number(L"AllowSSL", 0);
    s.serverCertificate = in.text(L"ServerCertificate", L"");
    s.serverPrivateKey = in.text(L"ServerPrivateKey", L"");
    s.serverCertificatePassword = in.text(L"ServerCertificatePassword", L"");
    s.serverDHFile = in.text(L"ServerDHFile", L"");
    s.ntRootDirectory = in.text(L"NTRootDirectory", L"");
    s.authenticationDomain = in.text(L"AuthenticationDomain", L".");
    s.enableNTAuthentication = in.number(L"EnableNTAuthentication", 0);
    s.ntUserDirectoryMappingMode = in.number(L"NTUserDirectoryMappingMode", 0);
    s.allowSOAPAccess = in.number(L"AllowSOAPAccess", 0);
    s.useSecureSOAPAccess = in.number(L"UseSecureSOAPAccess", 0);
    s.enableWebAccess = in.number(L"EnableWebAccess", 0);
    s.soapPort = in.number(L"SOAPPort", 10000);
    s.soapUser = in.text(L"SOAPUser", L"Admin");
    // Up to 20 stored bytes replace the leading bytes of the digest. A missing
    // value means no password: all zero, never the digest of the empty text,
    // which would let the empty password verify.
    const CSettings::SoapPasswordDigest noPassword{};
    key.readSOAPPassword(s.soapPasswordDigest.data(), s.soapPasswordDigest.size(), noPassword.data(),
                         noPassword.size());
    s.welcomeDeniedMsg = in.text(L"WelcomeMsgDeniedMsg", kDefaultWelcomeDeniedMsg);
    s.connectionLimitMsg = in.text(L"ConnectionLimitMsg", kDefaultConnectionLimitMsg);
    s.welcomeMsg = in.text(L"WelcomeMsg", kDefaultWelcomeMsg);
    s.goodbyeMsg = in.text(L"GoodbyeMsg", kDefaultGoodbyeMsg);
    s.startPassivePort = in.number(L"StartPASVPort", 11000);
    s.endPassivePort = in.number(L"EndPASVPort", 13000);
    s.requireSecurityGroup = in.number(L"RequireSecurityGroup", 0);
    s.securityGroup = in.text(L"SecurityGroup", L"");
}

void writeServerValues(CRegistry& out, const CSettings& s)
{
    out.setDword(L"Timeout", s.timeout);
    out.setDword(L"RcvBuffers", s.receiveBuffers);
    out.setDword(L"SndBuffers", s.sendBuffers);
    out.setDword(L"AutoLog", s.autoLog);
    out.setDword(L"LogToScreen", s.logToScreen);
    out.setDword(L"LogLevel", s.logLevel);
    out.setDword(L"UseTimeout", s.useTimeout);
    out.setDword(L"ListUsesUTC", s.listUsesUTC);
    out.setDword(L"MDTMUsesUTC", s.mdtmUsesUTC);
    out.setDword(L"MDTMSetModifyTime", s.mdtmSetModifyTime);
    out.setDword(L"MDTMSetAccessTime", s.mdtmSetAccessTime);
    out.setDword(L"Installed", static_cast<DWORD>(s.installed));
    out.setDword(L"UseOptimizedSendFile", s.useOptimizedSendFile);
    out.setDword(L"DenyFXP", s.denyFXP);
    out.setDword(L"DenyReservedPorts", s.denyReservedPorts);
    out.setDword(L"AllowAutoBlocking", s.allowAutoBlocking);
    out.setDword(L"FailedAttempLimit", s.failedAttemptLimit);
    out.setDword(L"TimeBeforeReset", s.timeBeforeReset);
    out.setDword(L"BlockTime", s.blockTime);
    out.setDword(L"SuppressStartupBubble", s.suppressStartupBubble);
    out.setDword(L"EnableNTAuthentication", s.enableNTAuthentication);
    out.setString(L"NTRootDirectory", s.ntRootDirectory);
    out.setString(L"AuthenticationDomain", s.authenticationDomain);
    out.setDword(L"NTUserDirectoryMappingMode", s.ntUserDirectoryMappingMode);
    out.setDword(L"ExcludeFromWindowsFirewall", s.excludeFromWindowsFirewall);
    out.setDword(L"AutoDetectWAN", s.autoDetectWAN);
    out.setDword(L"GetOwnerGroupInfo", s.getOwnerGroupInfo);
    out.setDword(L"DisplayLoginNotification", s.displayLoginNotification);
    out.setDword(L"AllowSOAPAccess", s.allowSOAPAccess);
    out.setDword(L"UseSecureSOAPAccess", s.useSecureSOAPAccess);
    out.setDword(L"EnableWebAccess", s.enableWebAccess);
    out.setDword(L"SOAPPort", s.soapPort);
    out.setString(L"SOAPUser", s.soapUser);
    // A record without a password writes twenty zero bytes, which read back
    // (here and in the releases that wrote this form) as no usable password.
    out.setSOAPPassword(s.soapPasswordDigest.data(), s.soapPasswordDigest.size());
    out.setDword(L"AllowSSL", s.allowSSL);
    out.setString(L"ServerCertificate", s.serverCertificate);
    out.setString(L"ServerPrivateKey", s.serverPrivateKey);
    out.setString(L"ServerCertificatePassword", s.serverCertificatePassword);
    out.setString(L"ServerDHFile", s.serverDHFile);
    out.setString(L"WelcomeMsg", s.welcomeMsg);
    out.setString(L"GoodbyeMsg", s.goodbyeMsg);
    out.setDword(L"StartPASVPort", s.startPassivePort);
    out.setDword(L"EndPASVPort", s.endPassivePort);
    out.setString(L"ConnectionLimitMsg", s.connectionLimitMsg);
    out.setString(L"WelcomeMsgDeniedMsg", s.welcomeDeniedMsg);
    out.setDword(L"RequireSecurityGroup", s.requireSecurityGroup);
    out.setString(L"SecurityGroup", s.securityGroup);
}

void writeDefaultListener(CRegistry& out, const LegacyListenerOptions& listener)
{
    out.setDword(L"ListenPort", listener.port);
    out.setDword(L"connectionLimit", listener.connectionLimit);
    out.setString(L"PASVAddress", addressForRegistry(listener.passiveAddress));
    out.setDword(L"passiveMode", listener.passiveMode);
    out.setString(L"passiveDNS", listener.passiveDNS);
    out.setDword(L"requiresSecureControl", listener.requiresSecureControl ? 1 : 0);
    out.setDword(L"requiresSecureData", listener.requiresSecureData ? 1 : 0);
    out.setDword(L"requiresSessionReuse", listener.requiresSessionReuse ? 1 : 0);
    out.setDword(L"dontUseExternalIPForLocal", listener.dontUseExternalIPForLocal ? 1 : 0);
}

} // namespace

CRegistrySettings::~CRegistrySettings() = default;

bool CRegistrySettings::read(const std::wstring& keyPath)
{
    std::wstring subkey;
    const HKEY root = CRegistry::parseKeyPath(keyPath, subkey);

    CRegistry key;
    if (key.openKey(root, childKey(subkey, kDefaultSubkey), KEY_READ) == ERROR_SUCCESS) {
        ValueReader in(key);
        readDefaultListener(in, defaultListener);
        key.closeKey();
    }

    if (key.openKey(root, childKey(subkey, kSettingsSubkey), KEY_READ) != ERROR_SUCCESS)
        return false;
    ValueReader in(key);
    readServerValues(key, in, *this);
    key.closeKey();
    return true;
}

void CRegistrySettings::write(const std::wstring& keyPath)
{
    std::wstring subkey;
    const HKEY root = CRegistry::parseKeyPath(keyPath, subkey);

    CRegistry key;
    if (key.createKey(root, childKey(subkey, kSettingsSubkey), KEY_ALL_ACCESS) == ERROR_SUCCESS) {
        writeServerValues(key, *this);
        key.closeKey();
    }
    if (key.createKey(root, childKey(subkey, kDefaultSubkey), KEY_ALL_ACCESS) == ERROR_SUCCESS) {
        writeDefaultListener(key, defaultListener);
        key.closeKey();
    }
}
