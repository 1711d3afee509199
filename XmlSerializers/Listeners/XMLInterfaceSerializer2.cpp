#include "XmlSerializers/Listeners/XMLInterfaceSerializer2.h"

#include "XmlSerializers/Listeners/InterfaceXMLSerializer.h"
#include "XmlSerializers/Listeners/Interfaces.h"
#include "XmlSerializers/XmlSerializers/XmlFileBackup.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/ListenerTypes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The types that get default listeners, in the order they are made.
constexpr std::array<std::uint32_t, 5> kDefaultListenerTypes{
	LISTENER_FTP, LISTENER_FTPS, LISTENER_SFTP, LISTENER_HTTP, LISTENER_HTTPS};

// The kind word of the listeners file in the backup's log lines.
constexpr wchar_t kBackupKind[] = L"listeners";

} // namespace

CXMLInterfaceSerializer2::CXMLInterfaceSerializer2(Listeners& listeners)
	: m_listeners(listeners)
{
}

CXMLInterfaceSerializer2::CXMLInterfaceSerializer2(Listeners& listeners, AddressSet addresses,
	std::wstring wanAddress, TypeDefaults defaults, std::wstring dataFolder)
	: m_listeners(listeners)
	, m_addresses(std::move(addresses))
	, m_wanAddress(std::move(wanAddress))
	, m_defaults(std::move(defaults))
	, m_dataFolder(std::move(dataFolder))
{
}

void CXMLInterfaceSerializer2::applyWanAddress(CInterface& listener) const
{
	if (listener.options.passiveMode == CInterfaceOpts::kPassiveAuto && CIPAddress(m_wanAddress).isValid())
		listener.options.passiveAddress = m_wanAddress;
}

void CXMLInterfaceSerializer2::appendDefaultListeners(const std::wstring& address)
{
	for (std::uint32_t type : kDefaultListenerTypes) {
		const auto defaults = m_defaults.find(type);
		if (defaults == m_defaults.end())
			continue;
		CInterface listener;
		listener.id = -1;
		listener.ipAddress = address;
		listener.listenerType = type;
		listener.options = defaults->second;
		applyWanAddress(listener);
		m_listeners.push_back(std::move(listener));
	}
}

bool CXMLInterfaceSerializer2::load(const std::wstring& path, std::wstring&)
{
	Listeners stored;
	const bool read = CInterfaceXMLSerializer(m_dataFolder).serializeXMLFromFile(path, stored);
	if (!read)
		XLOG_WARN(loggers::server(), L"Unable to load listener settings from file");

	// Ascending numeric order of the addresses (the set's order).
	for (const CIPAddress& address : m_addresses) {
		const std::wstring text = address.toString();
		bool found = false;
		for (const CInterface& listener : stored) {
			if (listener.ipAddress != text)
				continue;
			found = true;
			CInterface copy = listener;
			applyWanAddress(copy);
			m_listeners.push_back(std::move(copy));
		}
		if (!found)
			appendDefaultListeners(text);
	}
	return read;
}

bool CXMLInterfaceSerializer2::save(const std::wstring& path, std::wstring&)
{
	const CInterfaceXMLSerializer file{std::wstring()};
	Listeners stored;
	const CDataFileReadResult read = file.readFile(path, stored);
	if (read.status == CDataFileReadResult::Unparsable || read.status == CDataFileReadResult::Unopenable) {
		// The file is rewritten without the listeners it held: keep a copy
		// first, and keep the file when no copy can be made.
		if (!CXmlFileBackup(kBackupKind).backup(path).first) {
			XLOG_ERROR(loggers::server(), L"Listener settings not saved: '" << path
				<< L"' could not be read or copied aside");
			return false;
		}
	}

	std::erase_if(stored, [&](const CInterface& s) {
		return std::any_of(m_removed.begin(), m_removed.end(), [&](const CInterface& removed) {
			return removed.ipAddress == s.ipAddress && removed.options.port == s.options.port;
		});
	});
	pruneReplacedListeners(m_listeners, stored);
	for (const CInterface& listener : m_listeners) {
		auto entry = std::find_if(stored.begin(), stored.end(), [&](const CInterface& s) {
			return s.ipAddress == listener.ipAddress && s.options.port == listener.options.port;
		});
		if (entry == stored.end())
			stored.push_back(listener);
		else
			*entry = listener;
	}
	return file.serializeXMLToFile(stored, path);
}

bool CXMLInterfaceSerializer2::saveToString(std::wstring& text)
{
	return CInterfaceXMLSerializer(std::wstring()).serializeXMLToString(m_listeners, text);
}

bool CXMLInterfaceSerializer2::loadFromString(const std::wstring& text)
{
	return CInterfaceXMLSerializer(std::wstring()).serializeXMLFromString(text, m_listeners);
}
