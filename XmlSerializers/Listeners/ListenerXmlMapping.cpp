#include "XmlSerializers/Listeners/ListenerXmlMapping.h"

#include "XmlSerializers/Schema/SoapValue.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"
#include "shared/Common/EncryptData.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/IPAddress.h"
#include "shared/Net/ListenerTypes.h"

#include <openssl/evp.h>

#include <array>
#include <optional>
#include <utility>

using namespace serialize;
namespace Flag = InterfaceOptionFlag;

namespace listenerxml {
namespace {

// The file's protocol names and the listener type bits, one to one.
constexpr std::array<std::pair<ns1__ListenerType, std::uint32_t>, 8> kListenerTypes{{
	{ns1__ListenerType__FTP, LISTENER_FTP},
	{ns1__ListenerType__FTPS, LISTENER_FTPS},
	{ns1__ListenerType__SSH_x0020SFTP, LISTENER_SFTP},
	{ns1__ListenerType__HTTP, LISTENER_HTTP},
	{ns1__ListenerType__HTTPS, LISTENER_HTTPS},
	{ns1__ListenerType__TFTP, LISTENER_TFTP},
	{ns1__ListenerType__HTTP_x0020Admin, LISTENER_HTTP_ADMIN},
	{ns1__ListenerType__HTTPS_x0020Admin, LISTENER_HTTPS_ADMIN},
}};

// Which protocols get which groups of options in the file.
constexpr std::uint32_t kPassiveTypes = LISTENER_FTP | LISTENER_FTPS;
constexpr std::uint32_t kRedirectTypes = LISTENER_HTTP | LISTENER_HTTP_ADMIN;
constexpr std::uint32_t kHstsTypes = LISTENER_HTTPS | LISTENER_HTTPS_ADMIN;
constexpr std::uint32_t kWebClientTypes = LISTENER_HTTP | LISTENER_HTTPS;

using soapvalue::newValue;

bool* newBool(soap* ctx, bool value)
{
	return newValue(ctx, value);
}

// An optional switch of the file: absent is off.
bool isTrue(const bool* value)
{
	return value && *value;
}

// The flag bit when the optional switch is on.
std::uint32_t bitIfTrue(const bool* value, std::uint32_t bit)
{
	return isTrue(value) ? bit : 0;
}

// The CAPTCHA private key as the file stores it: the protected text. Empty
// when it cannot be protected, so the key is never written in clear.
std::wstring protectCaptchaKey(const std::wstring& key)
{
	const CEncryptData protector(EVP_aes_128_cbc());
	std::optional<std::wstring> protectedKey = protector.cipherString(key, true);
	if (!protectedKey) {
		XLOG_ERROR(loggers::server(), L"Unable to protect the CAPTCHA private key; it is left out of the listeners file");
		return std::wstring();
	}
	return *protectedKey;
}

// The CAPTCHA private key of a file: the protected form deciphered, or the
// text as it stands when it does not decipher (files written before the key
// was protected).
std::wstring unprotectCaptchaKey(const std::wstring& stored)
{
	if (stored.empty())
		return stored;
	const CEncryptData protector(EVP_aes_128_cbc());
	std::optional<std::wstring> clear = protector.cipherString(stored, false);
	return clear ? *clear : stored;
}

ns1__PassiveOpts* passiveToXml(soap* ctx, const CInterfaceOpts& options)
{
	ns1__PassiveOpts* passive = soap_new_ns1__PassiveOpts(ctx);
	if (!passive)
		return nullptr;
	passive->mode = passiveModeToXml(options.passiveMode);
	passive->ipAddress = addressToXml(options.passiveAddress);
	passive->dnsAddress = options.passiveDns;
	passive->dontUseExternalIPForLocal = options.hasFlag(Flag::passiveDontUseExternalIPForLocal);
	passive->useLocalIPForPassiveWhenPlainFTP = newBool(ctx, options.hasFlag(Flag::passiveUseLocalIPForPlainFTP));
	return passive;
}

ns1__HSTSOpts* hstsToXml(soap* ctx, const CInterfaceOpts& options)
{
	ns1__HSTSOpts* hsts = soap_instantiate_ns1__HSTSOpts(ctx, -1, nullptr, nullptr, nullptr);
	if (!hsts)
		return nullptr;
	hsts->enable = newBool(ctx, options.hasFlag(Flag::useHSTS));
	hsts->includesubdomains = newBool(ctx, options.hasFlag(Flag::HSTSIncludeSubDomains));
	hsts->preload = newBool(ctx, options.hasFlag(Flag::HSTSPreload));
	return hsts;
}

ns1__CaptchaOpts* captchaToXml(soap* ctx, const CInterfaceOpts& options)
{
	ns1__CaptchaOpts* captcha = soap_instantiate_ns1__CaptchaOpts(ctx, -1, nullptr, nullptr, nullptr);
	if (!captcha)
		return nullptr;
	captcha->showLogin = newBool(ctx, options.hasFlag(Flag::captchaLogin));
	captcha->showRequest = newBool(ctx, options.hasFlag(Flag::captchaRequest));
	captcha->showPassReset = newBool(ctx, options.hasFlag(Flag::captchaPassReset));
	captcha->showAccountRecovery = newBool(ctx, options.hasFlag(Flag::captchaAccountRecovery));
	if (!options.captchaPrivateKey.empty())
		captcha->privateKey = CXmlTranslator::getOptionalString(ctx, protectCaptchaKey(options.captchaPrivateKey));
	captcha->publicKey = CXmlTranslator::getOptionalString(ctx, options.captchaPublicKey);
	return captcha;
}

// The web client's page, branding and sign-in options.
void webClientToXml(soap* ctx, const CInterfaceOpts& options, ns1__ListenerOpts& xml)
{
	xml.headerLogo = CXmlTranslator::getFilePathOrContent(ctx, options.logoPath, false);
	xml.loginIcon = CXmlTranslator::getFilePathOrContent(ctx, options.loginIconPath, false);
	xml.companyName = CXmlTranslator::getOptionalString(ctx, options.companyName);
	xml.defaultTheme = CXmlTranslator::getOptionalString(ctx, options.defaultTheme);
	if (options.defaultDirList != 0)
		xml.defaultWebDirList = newValue<int>(ctx, options.defaultDirList);
	xml.requireWelcomeAcknowledgment = newBool(ctx, options.hasFlag(Flag::requireWelcomeAcknowledgment));
	xml.allowWebAccountRequest = newBool(ctx, options.hasFlag(Flag::allowWebRequest));
	xml.allowUpdate = newBool(ctx, options.hasFlag(Flag::allowUpdate));
	xml.hideAccountSettings = newBool(ctx, options.hasFlag(Flag::hideAccountSettings));
	xml.zipOperationDownloadOnly = newBool(ctx, options.hasFlag(Flag::zipOperationDownloadOnly));
	xml.allowPasswordReset = newBool(ctx, options.hasFlag(Flag::allowPasswordReset));
	xml.allowAccountRecovery = newBool(ctx, options.hasFlag(Flag::allowAccountRecovery));
	xml.showTimezone = newBool(ctx, options.hasFlag(Flag::showTimezone));
	xml.showLocalTime = newBool(ctx, options.hasFlag(Flag::showLocalTime));
	xml.captcha = captchaToXml(ctx, options);
}

ns1__ListenerOpts* optionsToXml(soap* ctx, std::uint32_t type, const CInterfaceOpts& options)
{
	ns1__ListenerOpts* xml = soap_new_ns1__ListenerOpts(ctx);
	if (!xml)
		return nullptr;

	// Every protocol.
	xml->isActive = options.isActive != 0;
	if (options.isHidden())
		xml->isHidden = newBool(ctx, true);
	xml->allowLogin = options.hasFlag(Flag::allowLogin);
	xml->listenPort = static_cast<unsigned short>(options.port);
	xml->connectionLimit = options.connectionLimit;
	xml->showWelcomeMsg = options.hasFlag(Flag::showWelcome);

	if (type & kPassiveTypes)
		xml->passiveSettings = passiveToXml(ctx, options);
	if (type == LISTENER_FTP) {
		const bool secureControl = options.hasFlag(Flag::requiresSecureControl);
		const bool secureData = options.hasFlag(Flag::requiresSecureData);
		xml->requiresSecureControl = newBool(ctx, secureControl);
		xml->requiresSecureData = newBool(ctx, secureData);
		// Reusing the TLS session means something only when both
		// connections are secure.
		xml->requiresSessionReuse =
			newBool(ctx, secureControl && secureData && options.hasFlag(Flag::requiresSessionReuse));
	} else if (type == LISTENER_FTPS) {
		xml->requiresSessionReuse = newBool(ctx, options.hasFlag(Flag::requiresSessionReuse));
	}
	if (type == LISTENER_SFTP)
		xml->allowSCP = newBool(ctx, options.hasFlag(Flag::allowSCP));
	if (type & kRedirectTypes) {
		xml->redirectToHttps = newBool(ctx, options.hasFlag(Flag::redirectToHttps));
		if (options.redirectToHttpsPort != 0)
			xml->httpsRedirectPort = newValue(ctx, static_cast<unsigned short>(options.redirectToHttpsPort));
	}
	if (type & kHstsTypes)
		xml->hsts = hstsToXml(ctx, options);
	if (type & kWebClientTypes)
		webClientToXml(ctx, options, *xml);
	return xml;
}

// The logo or icon path of a file: the older path element when present,
// else the path or content element (content written into the listener's
// logo folder).
std::wstring imagePathFromXml(const std::wstring* olderPath, const ns1__FilePathOrContent* element,
	const std::wstring& logoFolder)
{
	if (olderPath)
		return *olderPath;
	if (!element)
		return std::wstring();
	if (element->contentType && *element->contentType == ns1__enum_1__fileContentBase64 && logoFolder.empty()) {
		XLOG_WARN(loggers::server(), L"Listener image content not stored: no data folder for the listener's address");
		return std::wstring();
	}
	return CXmlTranslator::getFilePathOrContent(element, logoFolder);
}

void passiveFromXml(const ns1__PassiveOpts& passive, CInterfaceOpts& options)
{
	options.setFlag(Flag::passiveUseLocalIPForPlainFTP, isTrue(passive.useLocalIPForPassiveWhenPlainFTP));
	options.setFlag(Flag::passiveDontUseExternalIPForLocal, passive.dontUseExternalIPForLocal);
	options.passiveAddress = addressFromXml(passive.ipAddress);
	options.passiveDns = passive.dnsAddress;
	options.passiveMode = passiveModeFromXml(passive.mode);
}

void optionsFromXml(const ns1__ListenerOpts& xml, const std::wstring& logoFolder, CInterfaceOpts& options)
{
	options.isActive = xml.isActive ? 1 : 0;
	options.port = xml.listenPort;
	options.connectionLimit = xml.connectionLimit;
	options.setFlag(Flag::allowLogin, xml.allowLogin);
	options.setFlag(Flag::showWelcome, xml.showWelcomeMsg);

	// Every optional switch is off unless the file says true.
	constexpr std::uint32_t optionalSwitches = Flag::requiresSecureControl | Flag::requiresSecureData |
		Flag::allowWebRequest | Flag::redirectToHttps | Flag::showTimezone | Flag::showLocalTime |
		Flag::allowUpdate | Flag::allowPasswordReset | Flag::hidden | Flag::requireWelcomeAcknowledgment |
		Flag::allowSCP | Flag::hideAccountSettings | Flag::zipOperationDownloadOnly |
		Flag::requiresSessionReuse | Flag::allowAccountRecovery;
	options.flags &= ~optionalSwitches;
	options.flags |= bitIfTrue(xml.requiresSecureControl, Flag::requiresSecureControl) |
		bitIfTrue(xml.requiresSecureData, Flag::requiresSecureData) |
		bitIfTrue(xml.allowWebAccountRequest, Flag::allowWebRequest) |
		bitIfTrue(xml.redirectToHttps, Flag::redirectToHttps) |
		bitIfTrue(xml.showTimezone, Flag::showTimezone) | bitIfTrue(xml.showLocalTime, Flag::showLocalTime) |
		bitIfTrue(xml.allowUpdate, Flag::allowUpdate) |
		bitIfTrue(xml.allowPasswordReset, Flag::allowPasswordReset) | bitIfTrue(xml.isHidden, Flag::hidden) |
		bitIfTrue(xml.requireWelcomeAcknowledgment, Flag::requireWelcomeAcknowledgment) |
		bitIfTrue(xml.allowSCP, Flag::allowSCP) | bitIfTrue(xml.hideAccountSettings, Flag::hideAccountSettings) |
		bitIfTrue(xml.zipOperationDownloadOnly, Flag::zipOperationDownloadOnly) |
		bitIfTrue(xml.requiresSessionReuse, Flag::requiresSessionReuse) |
		bitIfTrue(xml.allowAccountRecovery, Flag::allowAccountRecovery);

	if (xml.passiveSettings)
		passiveFromXml(*xml.passiveSettings, options);

	options.redirectToHttpsPort = xml.httpsRedirectPort ? *xml.httpsRedirectPort : 0;

	if (xml.hsts) {
		options.setFlag(Flag::useHSTS, isTrue(xml.hsts->enable));
		options.setFlag(Flag::HSTSIncludeSubDomains, isTrue(xml.hsts->includesubdomains));
		options.setFlag(Flag::HSTSPreload, isTrue(xml.hsts->preload));
	}

	options.companyName = CXmlTranslator::getString(xml.companyName);
	options.defaultTheme = CXmlTranslator::getString(xml.defaultTheme);
	options.logoPath = imagePathFromXml(xml.logoPath, xml.headerLogo, logoFolder);
	options.loginIconPath = imagePathFromXml(xml.loginIconPath, xml.loginIcon, logoFolder);
	options.defaultDirList = xml.defaultWebDirList ? *xml.defaultWebDirList : 0;

	if (xml.captcha) {
		options.captchaPrivateKey = unprotectCaptchaKey(CXmlTranslator::getString(xml.captcha->privateKey));
		options.captchaPublicKey = CXmlTranslator::getString(xml.captcha->publicKey);
		options.setFlag(Flag::captchaLogin, isTrue(xml.captcha->showLogin));
		options.setFlag(Flag::captchaRequest, isTrue(xml.captcha->showRequest));
		options.setFlag(Flag::captchaPassReset, isTrue(xml.captcha->showPassReset));
		options.setFlag(Flag::captchaAccountRecovery, isTrue(xml.captcha->showAccountRecovery));
	} else {
		options.captchaPrivateKey.clear();
		options.captchaPublicKey.clear();
		options.setFlag(Flag::captchaLogin | Flag::captchaRequest | Flag::captchaPassReset | Flag::captchaAccountRecovery,
			false);
	}
}

} // namespace

ns1__ListenerType listenerTypeToXml(std::uint32_t typeBit)
{
	for (const auto& [xml, bit] : kListenerTypes) {
		if (bit == typeBit)
			return xml;
	}
	return ns1__ListenerType__FTP;
}

std::uint32_t listenerTypeFromXml(ns1__ListenerType type)
{
	for (const auto& [xml, bit] : kListenerTypes) {
		if (xml == type)
			return bit;
	}
	return 0;
}

ns1__PassiveMode passiveModeToXml(std::int32_t mode)
{
	switch (mode) {
	case CInterfaceOpts::kPassiveDirectIp:
		return ns1__PassiveMode__DirectIP;
	case CInterfaceOpts::kPassiveDns:
		return ns1__PassiveMode__DNS;
	default:
		return ns1__PassiveMode__Auto;
	}
}

std::int32_t passiveModeFromXml(ns1__PassiveMode mode)
{
	switch (mode) {
	case ns1__PassiveMode__DirectIP:
		return CInterfaceOpts::kPassiveDirectIp;
	case ns1__PassiveMode__DNS:
		return CInterfaceOpts::kPassiveDns;
	default:
		return CInterfaceOpts::kPassiveAuto;
	}
}

std::wstring addressToXml(const std::wstring& address)
{
	return address.empty() ? std::wstring(L"0.0.0.0") : address;
}

std::wstring addressFromXml(const std::wstring& text)
{
	// The wide C string form keeps text that is not an address (normalised),
	// as the listener list keeps it.
	CIPAddress address;
	address.setAddress(text.c_str());
	return address.isEmpty() ? std::wstring() : address.toString();
}

std::wstring logoFolderFor(const std::wstring& dataFolder, const std::wstring& addressText)
{
	if (dataFolder.empty())
		return std::wstring();
	const CIPAddress address(addressText);
	// A valid address text holds neither a separator nor "..", so the folder
	// named by it stays inside the data folder.
	if (!address.isValid() || address.toString() != addressText)
		return std::wstring();
	std::wstring folder = dataFolder;
	if (folder.back() != L'/')
		folder += L'/';
	return folder + kCompanyLogosFolder + L'/' + addressText;
}

ns1__Listener* listenerToXml(soap* ctx, const CInterface& listener)
{
	ns1__Listener* element = soap_new_ns1__Listener(ctx);
	if (!element)
		return nullptr;
	element->ipAddress = addressToXml(listener.ipAddress);
	element->type = listenerTypeToXml(listener.listenerType);
	element->options = optionsToXml(ctx, listener.listenerType, listener.options);
	return element->options ? element : nullptr;
}

CInterface listenerFromXml(const ns1__Listener& element, const std::wstring& dataFolder)
{
	CInterface listener;
	listener.id = -1;
	listener.ipAddress = addressFromXml(element.ipAddress);
	listener.listenerType = listenerTypeFromXml(element.type);
	if (element.options)
		optionsFromXml(*element.options, logoFolderFor(dataFolder, listener.ipAddress), listener.options);
	return listener;
}

} // namespace listenerxml
