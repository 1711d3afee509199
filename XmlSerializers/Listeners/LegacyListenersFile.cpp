#include "XmlSerializers/Listeners/LegacyListenersFile.h"

#include "shared/Net/IPAddress.h"
#include "shared/Xml/Xml/Xml.h"
#include "shared/Xml/Xml/XmlNodes.h"

#include <cwchar>
#include <map>

namespace Flag = InterfaceOptionFlag;

namespace {

// Defaults of the legacy format where they differ from a new listener's.
constexpr std::uint32_t kLegacyDefaultPort = 21;
constexpr std::int32_t kLegacyDefaultConnectionLimit = 700;
constexpr std::uint32_t kLegacyDefaultType = 1; // FTP

std::wstring localName(const std::wstring& qualifiedName)
{
	const auto colon = qualifiedName.find(L':');
	return colon == std::wstring::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

// The texts of a listener element's children by local name; the first
// child of a name counts.
class LegacyValues
{
public:
	explicit LegacyValues(RkXml::CXmlNode& element)
	{
		RkXml::CXmlNodesPtr children = element.GetChildren();
		if (!children)
			return;
		for (long i = 0; i < children->GetCount(); ++i) {
			RkXml::CXmlNodePtr child = children->GetItem(i);
			if (child && child->IsValid())
				m_values.try_emplace(localName(child->GetName()), child->GetValue());
		}
	}

	std::wstring text(const std::wstring& name) const
	{
		const auto it = m_values.find(name);
		return it == m_values.end() ? std::wstring() : it->second;
	}

	// A decimal number; absent or empty gives the default, text that is no
	// number 0.
	long long number(const std::wstring& name, long long defaultValue) const
	{
		const std::wstring value = text(name);
		if (value.empty())
			return defaultValue;
		return std::wcstoll(value.c_str(), nullptr, 10);
	}

	// "1" or "0"; anything else (or nothing) gives the default.
	bool flag(const std::wstring& name, bool defaultValue) const
	{
		const std::wstring value = text(name);
		if (value == L"1")
			return true;
		if (value == L"0")
			return false;
		return defaultValue;
	}

private:
	std::map<std::wstring, std::wstring> m_values;
};

std::wstring addressText(const std::wstring& text)
{
	CIPAddress address;
	address.setAddress(text.c_str());
	return address.isEmpty() ? std::wstring() : address.toString();
}

CInterface readLegacyListener(RkXml::CXmlNode& element)
{
	CInterface listener;
	listener.id = -1;
	listener.ipAddress = addressText(element.GetAttribute(L"name", L""));
	const std::wstring type = element.GetAttribute(L"type", L"");
	listener.listenerType =
		type.empty() ? kLegacyDefaultType : static_cast<std::uint32_t>(std::wcstoul(type.c_str(), nullptr, 10));

	const LegacyValues values(element);
	CInterfaceOpts& options = listener.options;
	options.port = static_cast<std::uint32_t>(values.number(L"listenPort", kLegacyDefaultPort));
	options.connectionLimit =
		static_cast<std::int32_t>(values.number(L"connectionLimit", kLegacyDefaultConnectionLimit));
	options.isActive = values.flag(L"active", true) ? 1 : 0;
	options.passiveDns = values.text(L"passiveDNS");
	options.passiveMode = static_cast<std::int32_t>(values.number(L"passiveMode", CInterfaceOpts::kPassiveAuto));
	options.passiveAddress = addressText(values.text(L"passiveAddress"));
	options.logoPath = values.text(L"logoPath");
	options.loginIconPath = values.text(L"loginicon");
	options.companyName = values.text(L"companyName");
	options.defaultDirList = static_cast<std::int32_t>(values.number(L"defaultDirList", 10));
	options.captchaPrivateKey = values.text(L"captchaPrivKey");
	options.captchaPublicKey = values.text(L"captchaPubKey");

	struct Switch
	{
		const wchar_t* element;
		std::uint32_t bit;
		bool defaultValue;
	};
	static constexpr Switch kSwitches[] = {
		{L"allowLogin", Flag::allowLogin, true},
		{L"dontUseExternalIPForLocal", Flag::passiveDontUseExternalIPForLocal, true},
		{L"requiresSecureControl", Flag::requiresSecureControl, false},
		{L"requiresSecureData", Flag::requiresSecureData, false},
		{L"allowWebRequest", Flag::allowWebRequest, true},
		{L"showWelcome", Flag::showWelcome, false},
		{L"redirectToHttps", Flag::redirectToHttps, false},
		{L"allowUpdate", Flag::allowUpdate, true},
		{L"hideAccountSettings", Flag::hideAccountSettings, false},
		{L"zipOperationDownloadOnly", Flag::zipOperationDownloadOnly, false},
		{L"showTimezone", Flag::showTimezone, false},
		{L"showLocalTime", Flag::showLocalTime, false},
		{L"captchaLogin", Flag::captchaLogin, false},
		{L"captchaRequest", Flag::captchaRequest, false},
		{L"captchaPassReset", Flag::captchaPassReset, false},
		{L"useHSTS", Flag::useHSTS, false},
		{L"HSTSIncludeSubDomains", Flag::HSTSIncludeSubDomains, false},
		{L"HSTSPreload", Flag::HSTSPreload, false},
	};
	for (const Switch& s : kSwitches)
		options.setFlag(s.bit, values.flag(s.element, s.defaultValue));
	return listener;
}

} // namespace

bool readLegacyListenersFile(const std::wstring& path, std::vector<CInterface>& listeners, std::wstring& errorText)
{
	RkXml::CXml document;
	if (!document.Open(path.c_str())) {
		errorText = L"Unable to open interfaces file";
		return false;
	}
	RkXml::CXmlNodePtr root = document.GetRoot();
	if (!root || !root->IsValid()) {
		errorText = L"The root element is empty";
		return false;
	}

	RkXml::CXmlNodesPtr rootChildren = root->GetChildren();
	RkXml::CXmlNodePtr interfaces;
	for (long i = 0; rootChildren && i < rootChildren->GetCount(); ++i) {
		RkXml::CXmlNodePtr child = rootChildren->GetItem(i);
		if (child && child->IsValid() && localName(child->GetName()) == L"interfaces") {
			interfaces = child;
			break;
		}
	}
	if (!interfaces)
		return true;

	RkXml::CXmlNodesPtr elements = interfaces->GetChildren();
	for (long i = 0; elements && i < elements->GetCount(); ++i) {
		RkXml::CXmlNodePtr element = elements->GetItem(i);
		if (element && element->IsValid())
			listeners.push_back(readLegacyListener(*element));
	}
	return true;
}
