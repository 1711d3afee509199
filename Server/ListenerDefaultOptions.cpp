#include "Server/ListenerDefaultOptions.h"

#include "shared/Common/Config.h"
#include "shared/Net/IPAddress.h"
#include "shared/Net/ListenerTypes.h"

#include <array>

namespace {

namespace Flag = InterfaceOptionFlag;

struct FlagKey {
	const wchar_t* word;
	std::uint32_t bit;
};

// The web-client switches kept for HTTP and HTTPS.
constexpr std::array<FlagKey, 16> kWebFlags = {{
	{L"allowWebRequest", Flag::allowWebRequest},
	{L"showWelcome", Flag::showWelcome},
	{L"requireWelcomeAcknowledgment", Flag::requireWelcomeAcknowledgment},
	{L"allowUpdate", Flag::allowUpdate},
	{L"hideAccountSettings", Flag::hideAccountSettings},
	{L"zipOperationDownloadOnly", Flag::zipOperationDownloadOnly},
	{L"allowPasswordReset", Flag::allowPasswordReset},
	{L"allowAccountRecovery", Flag::allowAccountRecovery},
	{L"showLocalTime", Flag::showLocalTime},
	{L"showTimezone", Flag::showTimezone},
	{L"captchaLogin", Flag::captchaLogin},
	{L"captchaRequest", Flag::captchaRequest},
	{L"captchaPassReset", Flag::captchaPassReset},
	{L"useHSTS", Flag::useHSTS},
	{L"HSTSIncludeSubDomains", Flag::HSTSIncludeSubDomains},
	{L"HSTSPreload", Flag::HSTSPreload},
}};

constexpr wchar_t kUnspecifiedAddress[] = L"0.0.0.0";

bool isFtpType(std::uint32_t type) { return type == LISTENER_FTP || type == LISTENER_FTPS; }
bool isWebType(std::uint32_t type) { return type == LISTENER_HTTP || type == LISTENER_HTTPS; }

// Where a type's keys are read: its own prefix, or the prefix the
// administration and TFTP types borrow.
std::wstring readPrefix(std::uint32_t type)
{
	switch (type) {
	case LISTENER_HTTP_ADMIN:
		return listenerDefaultsPrefix(LISTENER_HTTP);
	case LISTENER_HTTPS_ADMIN:
	case LISTENER_TFTP:
		return listenerDefaultsPrefix(LISTENER_HTTPS);
	default:
		return listenerDefaultsPrefix(type);
	}
}

// Reads the key into the flag; the flag is cleared unless the key reads true.
void readFlag(CInterfaceOpts& options, const CConfig& configuration, const std::wstring& key, std::uint32_t bit)
{
	options.setFlag(bit, configuration.getBool(key));
}

void writeFlag(const CInterfaceOpts& options, CConfig& configuration, const std::wstring& key, std::uint32_t bit)
{
	configuration.setBool(key, options.hasFlag(bit));
}

} // namespace

std::wstring listenerDefaultsPrefix(std::uint32_t type)
{
	switch (type) {
	case LISTENER_FTP:
		return L"interface.ftp.default.";
	case LISTENER_FTPS:
		return L"interface.ftps.default.";
	case LISTENER_SFTP:
		return L"interface.ssh_sftp.default.";
	case LISTENER_HTTP:
		return L"interface.http.default.";
	case LISTENER_HTTPS:
		return L"interface.https.default.";
	default:
		return {};
	}
}

void readListenerDefaults(CInterfaceOpts& options, const CConfig& configuration, std::uint32_t type)
{
	const std::wstring p = readPrefix(type);
	if (isFtpType(type)) {
		const CIPAddress passive(configuration.getString(p + L"passive.address"));
		options.passiveAddress = passive.isValid() ? passive.toString() : std::wstring();
		options.passiveMode = configuration.getInt(p + L"passive.mode");
		options.passiveDns = configuration.getString(p + L"passive.DNS");
		readFlag(options, configuration, p + L"passive.dontUseExternalIPForLocal",
			Flag::passiveDontUseExternalIPForLocal);
		readFlag(options, configuration, p + L"requiresSessionReuse", Flag::requiresSessionReuse);
	}
	if (type == LISTENER_FTP) {
		readFlag(options, configuration, p + L"requiresSecureControl", Flag::requiresSecureControl);
		readFlag(options, configuration, p + L"requiresSecureData", Flag::requiresSecureData);
		readFlag(options, configuration, p + L"passive.useLocalIPForPlainFTP", Flag::passiveUseLocalIPForPlainFTP);
	}
	if (type == LISTENER_FTPS || type == LISTENER_HTTPS) {
		options.setFlag(Flag::requiresSecureControl, true);
		options.setFlag(Flag::requiresSecureData, true);
	}
	if (isWebType(type)) {
		options.logoPath = configuration.getString(p + L"logo.path");
		options.loginIconPath = configuration.getString(p + L"loginicon.path");
		options.companyName = configuration.getString(p + L"company.name");
		options.defaultTheme = configuration.getString(p + L"defaultTheme");
		for (const auto& flag : kWebFlags)
			readFlag(options, configuration, p + flag.word, flag.bit);
		options.defaultDirList = configuration.getInt(p + L"defaultDirList");
		options.captchaPublicKey = configuration.getString(p + L"captchaPubKey");
		options.captchaPrivateKey = configuration.getString(p + L"captchaPrivKey");
	}
	if (type == LISTENER_HTTP) {
		readFlag(options, configuration, p + L"redirectToHttps", Flag::redirectToHttps);
		options.redirectToHttpsPort = configuration.getUInt(p + L"redirectToHttpsPort");
	}
	if (type == LISTENER_SFTP) {
		readFlag(options, configuration, p + L"showWelcome", Flag::showWelcome);
		readFlag(options, configuration, p + L"allowSCP", Flag::allowSCP);
	}
	options.port = configuration.getUInt(p + L"port");
	options.connectionLimit = configuration.getInt(p + L"connectionLimit");
	readFlag(options, configuration, p + L"allowLogin", Flag::allowLogin);
	options.isActive = configuration.getBool(p + L"isActive") ? 1 : 0;
}

void writeListenerDefaults(const CInterfaceOpts& options, CConfig& configuration, std::uint32_t type)
{
	const std::wstring p = listenerDefaultsPrefix(type);
	if (isFtpType(type)) {
		const std::wstring passive = options.passiveAddress.empty() ? kUnspecifiedAddress : options.passiveAddress;
		configuration.setString(p + L"passive.address", passive);
		configuration.setInt(p + L"passive.mode", options.passiveMode);
		configuration.setString(p + L"passive.DNS", options.passiveDns);
		writeFlag(options, configuration, p + L"passive.dontUseExternalIPForLocal",
			Flag::passiveDontUseExternalIPForLocal);
		writeFlag(options, configuration, p + L"requiresSessionReuse", Flag::requiresSessionReuse);
	}
	if (type == LISTENER_FTP) {
		writeFlag(options, configuration, p + L"requiresSecureControl", Flag::requiresSecureControl);
		writeFlag(options, configuration, p + L"requiresSecureData", Flag::requiresSecureData);
		writeFlag(options, configuration, p + L"passive.useLocalIPForPlainFTP", Flag::passiveUseLocalIPForPlainFTP);
	}
	if (isWebType(type)) {
		configuration.setString(p + L"logo.path", options.logoPath);
		configuration.setString(p + L"loginicon.path", options.loginIconPath);
		configuration.setString(p + L"company.name", options.companyName);
		configuration.setString(p + L"defaultTheme", options.defaultTheme);
		for (const auto& flag : kWebFlags)
			writeFlag(options, configuration, p + flag.word, flag.bit);
		configuration.setInt(p + L"defaultDirList", options.defaultDirList);
		configuration.setString(p + L"captchaPubKey", options.captchaPublicKey);
		configuration.setString(p + L"captchaPrivKey", options.captchaPrivateKey);
	}
	if (type == LISTENER_HTTP) {
		writeFlag(options, configuration, p + L"redirectToHttps", Flag::redirectToHttps);
		configuration.setUInt(p + L"redirectToHttpsPort", options.redirectToHttpsPort);
	}
	if (type == LISTENER_SFTP) {
		writeFlag(options, configuration, p + L"showWelcome", Flag::showWelcome);
		writeFlag(options, configuration, p + L"allowSCP", Flag::allowSCP);
	}
	configuration.setUInt(p + L"port", options.port);
	configuration.setInt(p + L"connectionLimit", options.connectionLimit);
	writeFlag(options, configuration, p + L"allowLogin", Flag::allowLogin);
	configuration.setBool(p + L"isActive", options.isActive != 0);
}
