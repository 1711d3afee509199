#pragma once
// The options of one listener: port, connection limit, the TLS requirements
// and passive-mode rules of FTP, and the page and sign-in options of the web
// listeners. A plain value: the server's listener list, the listeners file
// and the handlers carry whole copies, and every connection a handler
// accepts takes a private copy. The boolean options live in one flag word,
// as the listeners file stores them.

#include <cstdint>
#include <string>

// Bits of CInterfaceOpts::flags.
namespace InterfaceOptionFlag {
inline constexpr std::uint32_t requiresSecureControl = 0x2;
inline constexpr std::uint32_t requiresSecureData = 0x4;
inline constexpr std::uint32_t allowLogin = 0x8;
inline constexpr std::uint32_t passiveDontUseExternalIPForLocal = 0x10;
inline constexpr std::uint32_t allowWebRequest = 0x20;
inline constexpr std::uint32_t showWelcome = 0x40;
inline constexpr std::uint32_t redirectToHttps = 0x80;
inline constexpr std::uint32_t showTimezone = 0x100;
inline constexpr std::uint32_t showLocalTime = 0x200;
inline constexpr std::uint32_t allowUpdate = 0x400;
inline constexpr std::uint32_t captchaLogin = 0x800;
inline constexpr std::uint32_t captchaRequest = 0x1000;
inline constexpr std::uint32_t captchaPassReset = 0x2000;
inline constexpr std::uint32_t useHSTS = 0x4000;
inline constexpr std::uint32_t allowPasswordReset = 0x8000;
inline constexpr std::uint32_t passiveUseLocalIPForPlainFTP = 0x10000;
inline constexpr std::uint32_t hidden = 0x20000; // the server's own loopback administration listener
inline constexpr std::uint32_t requireWelcomeAcknowledgment = 0x40000;
inline constexpr std::uint32_t allowSCP = 0x80000;
inline constexpr std::uint32_t hideAccountSettings = 0x100000;
inline constexpr std::uint32_t zipOperationDownloadOnly = 0x200000;
inline constexpr std::uint32_t HSTSIncludeSubDomains = 0x400000;
inline constexpr std::uint32_t HSTSPreload = 0x800000;
inline constexpr std::uint32_t requiresSessionReuse = 0x1000000;
inline constexpr std::uint32_t captchaAccountRecovery = 0x2000000;
inline constexpr std::uint32_t allowAccountRecovery = 0x4000000;
// A new listener: allowLogin, passive.dontUseExternalIPForLocal,
// allowWebRequest, allowUpdate and allowPasswordReset.
inline constexpr std::uint32_t defaults = 0x8438;
} // namespace InterfaceOptionFlag

class CInterfaceOpts
{
public:
	// Passive modes of FTP.
	static constexpr std::int32_t kPassiveAuto = 0;     // the server's detected WAN address
	static constexpr std::int32_t kPassiveDirectIp = 1; // the configured passiveAddress
	static constexpr std::int32_t kPassiveDns = 2;      // resolved from passiveDns

	std::uint32_t port = 0;
	std::wstring passiveAddress;
	std::wstring passiveDns;
	std::int32_t passiveMode = kPassiveAuto;
	std::int32_t connectionLimit = 500;
	std::uint32_t flags = InterfaceOptionFlag::defaults;
	std::wstring logoPath;
	std::wstring companyName;
	std::wstring loginIconPath;
	std::wstring defaultTheme;
	std::int32_t defaultDirList = 10;
	std::wstring captchaPublicKey;
	std::wstring captchaPrivateKey;
	std::uint32_t redirectToHttpsPort = 443;
	std::int32_t isActive = 1; // 0 not listening, 1 listening, 3 its last start failed

	bool hasFlag(std::uint32_t bit) const { return (flags & bit) != 0; }
	void setFlag(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
	bool isHidden() const { return hasFlag(InterfaceOptionFlag::hidden); }
	void setHidden(bool hidden) { setFlag(InterfaceOptionFlag::hidden, hidden); }

	bool operator==(const CInterfaceOpts&) const = default;
};
