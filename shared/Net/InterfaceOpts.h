#pragma once
// The options of one listener as its handler reads them when it opens a
// session. The defaults are those of a new listener.

#include <cstdint>
#include <string>

struct CInterfaceOpts
{
	// Flag bit of allowLogin in the stored option flags.
	static constexpr std::uint32_t kAllowLoginFlag = 8;

	std::int32_t port = 0;
	std::wstring passiveAddress;                // passive.address
	std::int32_t connectionLimit = 500;
	bool allowLogin = true;
	bool requiresSecureControl = false;
	bool requiresSecureData = false;
	bool requiresSessionReuse = false;
	bool passiveDontUseExternalIPForLocal = false; // passive.dontUseExternalIPForLocal
	bool passiveUseLocalIPForPlainFTP = false;     // passive.useLocalIPForPlainFTP
	bool allowSCP = false;
	bool showWelcome = false;
	bool useHSTS = false;
	bool HSTSIncludeSubDomains = false;
	bool HSTSPreload = false;
	bool redirectToHttps = false;
	std::uint16_t redirectToHttpsPort = 443;
	std::wstring logoPath;                      // logo.path
	std::wstring loginIconPath;                 // loginicon.path
	std::wstring companyName;                   // company.name
	std::wstring defaultTheme;
	std::wstring captchaPubKey;
	std::wstring captchaPrivKey;
	std::int32_t defaultDirList = 10;
	bool showTimezone = false;
	bool showLocalTime = false;
	bool allowUpdate = false;
	bool hideAccountSettings = false;
	bool zipOperationDownloadOnly = false;
	bool captchaLogin = false;
	bool captchaRequest = false;
	bool captchaPassReset = false;
	bool captchaAccountRecovery = false;
	bool allowWebRequest = true;
	bool allowPasswordReset = true;
	bool allowAccountRecovery = false;
	bool requireWelcomeAcknowledgment = false;
};
