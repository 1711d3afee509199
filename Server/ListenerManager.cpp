#include "Server/ListenerManager.h"

#include "Server/Ftp/FTPHandler.h"
#include "Server/HttpHandler.h"
#include "Server/ListenerDefaultOptions.h"
#include "Server/QuillmarAccountPolicy.h"
#include "Server/ServerRuntimeData.h"
#include "Server/SftpHandler.h"
#include "shared/SSH/SshSettings.h"
#include "Server/WebAdminHandler.h"
#include "ServerAPI/ThemeLocator.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Net/Acceptor.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Net/ComMsg.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Net/Reactor.h"

#include <algorithm>
#include <set>

namespace {

constexpr wchar_t kAutoDetectIPv6Key[] = L"interface.autoDetectIPv6";
constexpr wchar_t kDetectLocalKey[] = L"interface.detectLocal";
constexpr wchar_t kManualInterfacesKey[] = L"interface.manualInterfaces";
constexpr wchar_t kWebAdminFolder[] = L"/webadmin";

// The types that get default listeners on a new address, in that order.
constexpr std::uint32_t kDefaultListenerTypes[] = {LISTENER_FTP, LISTENER_FTPS, LISTENER_SFTP, LISTENER_HTTPS};

// The listener types whose protocol the server speaks today: a port that
// accepted connections and then said nothing would look like a working
// service.
constexpr std::uint32_t kServedListenerTypes = LISTENER_FTP | LISTENER_FTPS;

bool isDedicated(const CInterface& listener) { return listener.options.isHidden(); }

bool isListening(const CInterface& listener) { return listener.options.isActive == ListenStatusListening; }

// The comma-separated addresses of interface.manualInterfaces, blanks
// around each ignored; texts that are no address are dropped.
std::set<CIPAddress> manualAddresses(const CConfig& configuration)
{
	std::set<CIPAddress> addresses;
	const std::wstring text = configuration.getString(kManualInterfacesKey);
	std::size_t start = 0;
	while (start <= text.size()) {
		std::size_t end = text.find(L',', start);
		if (end == std::wstring::npos)
			end = text.size();
		std::wstring piece = text.substr(start, end - start);
		const auto first = piece.find_first_not_of(L" \t");
		const auto last = piece.find_last_not_of(L" \t");
		if (first != std::wstring::npos) {
			CIPAddress address(piece.substr(first, last - first + 1));
			if (address.isValid())
				addresses.insert(address);
		}
		start = end + 1;
	}
	return addresses;
}

} // namespace

CListenerManager::CListenerManager(IListenerHost& host, CInterfaces& listeners, CServerRuntimeData& runtime,
	IListenerFile& file)
	: m_host(host), m_listeners(listeners), m_runtime(runtime), m_file(file)
{
}

ListenerDefaults CListenerManager::readDefaultOptions(const CConfig& configuration)
{
	ListenerDefaults defaults;
	for (const std::uint32_t type : kDefaultListenerTypes) {
		CInterfaceOpts options;
		readListenerDefaults(options, configuration, type);
		defaults.emplace(type, options);
	}
	return defaults;
}

bool CListenerManager::loadInterfaces()
{
	auto logger = loggers::server();
	XLOG_DEBUG(logger, L"Discovering new listeners");
	const CQuillmarConfig configuration = m_host.getConfigurationCopy();
	const bool withIPv6 = configuration.getBool(kAutoDetectIPv6Key);
	const bool withLoopback = configuration.getBool(kDetectLocalKey);
	const ListenerDefaults defaults = readDefaultOptions(configuration);

	bool loaded = false;
	std::set<CIPAddress> present;
	if (CBaseSocket::DiscoverInterfaces(present, L"", withIPv6, withLoopback, manualAddresses(configuration)) == 0) {
		XLOG_DEBUG(logger, L"Listener discovery complete");
		return false;
	}
	std::set<std::wstring> presentTexts;
	for (const auto& address : present)
		presentTexts.insert(address.toString());

	const CInterfaces::List current = m_listeners.getList(true);
	for (const auto& listener : current) {
		if (listener.ipAddress.empty() || listener.ipAddress == L"0.0.0.0" || isDedicated(listener))
			continue;
		if (presentTexts.count(listener.ipAddress) != 0)
			continue;
		if (!removeInterface(listener))
			XLOG_ERROR(logger, L"Unable to remove listener " << listener.id << L" listening on " << listener.ipAddress);
	}

	std::vector<std::wstring> newAddresses;
	for (const auto& address : present) {
		const std::wstring text = address.toString();
		const bool used = std::any_of(current.begin(), current.end(),
			[&text](const CInterface& listener) { return listener.ipAddress == text; });
		if (!used)
			newAddresses.push_back(text);
	}

	XLOG_DEBUG(logger, L"Loading listener settings from file");
	const IListenerFile::LoadResult result = m_file.load(newAddresses, getWanAddress().toString(), defaults);
	if (result.loaded) {
		loaded = true;
		XLOG_DEBUG(logger, L"Listener settings loading complete");
		for (const auto& listener : result.listeners) {
			std::int32_t id = -1;
			std::wstring error;
			if (!addInterface(listener, false, id, error))
				XLOG_ERROR(logger, L"Unable to add listener " << listener.ipAddress << L" : " << error);
		}
	} else {
		XLOG_ERROR(logger, L"Unable to load settings for listeners : " << result.error);
	}
	XLOG_DEBUG(logger, L"Listener discovery complete");
	return loaded;
}

bool CListenerManager::addInterface(CInterface listener, bool rejectTypeConflict, std::int32_t& id,
	std::wstring& error)
{
	CInterface found;
	const bool exists = m_listeners.findByAddressAndPort(listener.ipAddress, listener.options.port, found);
	bool startNeeded = false;
	bool stopNeeded = false;
	if (!exists) {
		id = m_nextId.fetch_add(1);
		listener.id = id;
	} else {
		if (rejectTypeConflict && found.listenerType != listener.listenerType) {
			error = L"There is already a listener with that IP and port combination";
			return false;
		}
		id = found.id;
		listener.id = found.id;
		listener.listenerType = found.listenerType;
		startNeeded = isListening(listener) && !isListening(found);
		stopNeeded = !isListening(listener) && isListening(found);
	}

	if (listener.options.passiveMode == CInterfaceOpts::kPassiveAuto) {
		const CIPAddress wan = getWanAddress();
		if (wan.isValid())
			listener.options.passiveAddress = wan.toString();
	}
	m_listeners.save(listener);

	bool result = true;
	bool startTried = false;
	ListenStatus status = ListenStatusNotListening;
	if (exists) {
		if (stopNeeded) {
			result = cleanupInterface(found);
		} else if (startNeeded) {
			startTried = true;
			status = initializeInterface(listener, error);
			result = status == ListenStatusListening;
		}
	} else {
		sendListenerMessage(true, listener);
		if (listener.options.isActive != ListenStatusNotListening) {
			startTried = true;
			status = initializeInterface(listener, error);
			result = status == ListenStatusListening;
		}
	}
	if (startTried && status != ListenStatusListening) {
		listener.options.isActive = status;
		m_listeners.save(listener);
	}
	return result;
}

bool CListenerManager::removeInterface(const CInterface& listener)
{
	CInterface found;
	if (!m_listeners.findByAddressAndPort(listener.ipAddress, listener.options.port, found))
		return false;
	bool result = true;
	if (isListening(found))
		result = cleanupInterface(found);
	m_listeners.removeByAddressAndPort(found);
	sendListenerMessage(false, found);
	return result;
}

bool CListenerManager::deleteInterface(std::int32_t id)
{
	CInterface listener;
	if (!m_listeners.findById(id, listener))
		return false;
	const bool removed = removeInterface(listener);
	saveInterfaces({listener});
	return removed;
}

bool CListenerManager::startListening(std::int32_t id, std::wstring& error)
{
	auto logger = loggers::server();
	CInterface listener;
	if (!m_listeners.findById(id, listener)) {
		XLOG_ERROR(logger, L"Unable to find listener " << id);
		return false;
	}
	if (isListening(listener)) {
		XLOG_WARN(logger, L"Listener " << id << L" is already started");
		return false;
	}
	const ListenStatus status = initializeInterface(listener, error);
	listener.options.isActive = status;
	m_listeners.save(listener);
	saveInterfaces();
	return status == ListenStatusListening;
}

bool CListenerManager::stopListening(std::int32_t id, bool shutdownConnections, std::wstring& /*error*/)
{
	CInterface listener;
	if (!m_listeners.findById(id, listener)) {
		XLOG_ERROR(loggers::server(), L"Error shutting down listener '" << id << L"' : Unable to locate listener");
		return false;
	}
	const bool result = cleanupInterface(listener);
	listener.options.isActive = ListenStatusNotListening;
	m_listeners.save(listener);
	if (shutdownConnections)
		m_host.shutdownConnectionsOnInterface(id);
	saveInterfaces();
	return result;
}

bool CListenerManager::servesProtocol(std::uint32_t listenerType)
{
	return (listenerType & kServedListenerTypes) != 0;
}

ListenStatus CListenerManager::initializeInterface(const CInterface& listener, std::wstring& error)
{
	ListenStatus status = ListenStatusFailed;
	if (!servesProtocol(listener.listenerType)) {
		// Kept as a failed start, so that a later version that serves the
		// protocol opens it again at its first start.
		error = getListenerTypeName(listener.listenerType) + L" is not available yet";
		XLOG_WARN(loggers::server(), L"Listener " << listener.id << L" at " << listener.ipAddress << L" on port "
												  << listener.options.port << L" is not opened: " << error);
		return status;
	}
	CServerRuntimeData::ListenerEntry entry = m_runtime.getListener(listener.id);
	bool registered = entry.found;
	if (!entry.found) {
		std::shared_ptr<CQuillmarServiceHandler> handler = createServiceHandler(listener.id, listener);
		if (handler) {
			auto [created, inserted] = m_runtime.registerListener(listener.id, std::move(handler));
			entry = created;
			registered = inserted;
		}
		if (!registered)
			error = L"Unable to create listener";
	}
	if (registered) {
		CReactor* reactor = m_host.getReactor();
		if (!entry.acceptor) {
			error = L"Unable to retrieve a connection from the listener";
		} else if (!entry.acceptor->Create(getListenerEndpointKind(listener.listenerType, listener.ipAddress,
					   static_cast<std::int32_t>(listener.options.port)))) {
			error = L"Unable to initialize listener";
		} else if (reactor == nullptr || !reactor->registerSocket(entry.acceptor)) {
			error = L"Unable to register listener";
		} else {
			status = ListenStatusListening;
		}
		// A listener that did not open keeps no handler behind: the next
		// start makes a fresh one with the settings of that moment.
		if (status != ListenStatusListening)
			m_runtime.removeListener(listener.id);
	}

	if (status == ListenStatusListening) {
		CInterface started = listener;
		started.options.isActive = ListenStatusListening;
		if (!started.options.defaultTheme.empty())
			CThemeLocator(m_host.getInstallPath()).validateTheme(started.options.defaultTheme);
		m_runtime.listenerConfigurationChange(started.id, started.options);
		m_listeners.save(started);
	}
	logStart(status, listener, error);
	return status;
}

void CListenerManager::logStart(ListenStatus status, const CInterface& listener, const std::wstring& error) const
{
	auto logger = loggers::server();
	const std::wstring typeName = getListenerTypeName(listener.listenerType);
	if (status != ListenStatusListening) {
		XLOG_ERROR(logger, L"Unable to initialize " << typeName << L" listener " << listener.id << L" "
													<< listener.ipAddress << L" on port " << listener.options.port
													<< L" : " << error);
	} else if (isDedicated(listener)) {
		XLOG_DEBUG(logger, L"Listener " << listener.id << L" accepting " << typeName << L" connections at "
										<< listener.ipAddress << L" on port " << listener.options.port);
	} else {
		XLOG_SYSTEM(logger, L"Listener " << listener.id << L" accepting " << typeName << L" connections at "
										 << listener.ipAddress << L" on port " << listener.options.port);
	}
}

bool CListenerManager::cleanupInterface(const CInterface& listener)
{
	auto logger = loggers::server();
	const CServerRuntimeData::ListenerEntry entry = m_runtime.getListener(listener.id);
	if (!entry.found) {
		XLOG_SYSTEM(logger, L"Unable to find an listener with ID " << listener.id);
		return false;
	}
	if (entry.acceptor) {
		if (CReactor* reactor = m_host.getReactor())
			reactor->unregisterSocket(entry.acceptor);
	}
	m_runtime.removeListener(listener.id);
	if (isListening(listener)) {
		XLOG_SYSTEM(logger, L"Shutting down " << getListenerTypeName(listener.listenerType) << L" listener "
											  << listener.id << L" listening on " << listener.ipAddress);
	}
	return true;
}

std::shared_ptr<CQuillmarServiceHandler> CListenerManager::createServiceHandler(std::int32_t id,
	const CInterface& listener)
{
	const std::wstring dataPath = m_host.getDataPath();
	const std::wstring installPath = m_host.getInstallPath();
	const CQuillmarConfig configuration = m_host.getConfigurationCopy();
	IServerNetServices& services = m_host.getNetServices();
	// FTP sessions need the account policy itself, the others its hooks.
	IClientServices* clientServices = m_host.getClientServices();
	auto* accountPolicy = dynamic_cast<CQuillmarAccountPolicy*>(clientServices);
	const CIPAddress address(listener.ipAddress);
	const auto port = static_cast<std::int32_t>(listener.options.port);

	std::shared_ptr<CQuillmarServiceHandler> handler;
	switch (listener.listenerType) {
	case LISTENER_FTP:
	case LISTENER_FTPS:
		handler = std::make_shared<CFtpHandler>(id, address, port, listener.listenerType == LISTENER_FTPS, services,
			accountPolicy);
		break;
	case LISTENER_SFTP:
		handler = std::make_shared<CSftpHandler>(id, address, port, m_host.getSshSettings(), services, clientServices);
		break;
	case LISTENER_HTTP:
	case LISTENER_HTTPS:
		handler = std::make_shared<CHttpHandler>(id, address, port, installPath, dataPath,
			listener.listenerType == LISTENER_HTTPS, services, clientServices);
		break;
	case LISTENER_HTTP_ADMIN:
	case LISTENER_HTTPS_ADMIN: {
		const bool secure = listener.listenerType == LISTENER_HTTPS_ADMIN;
		// Only the dedicated loopback listener (always plain HTTP) gets the
		// per-run identifier.
		std::wstring key;
		if (!secure && isDedicated(listener))
			key = m_host.getLocalWebAccessKey();
		handler = std::make_shared<CWebAdminHandler>(id, address, port, dataPath, installPath + kWebAdminFolder,
			secure, dataPath, services, clientServices, std::move(key));
		break;
	}
	default:
		break;
	}
	if (handler) {
		handler->updateListenerOptions(listener.options);
		handler->updateSettings(configuration);
	}
	return handler;
}

void CListenerManager::removeAllInterfaces()
{
	saveInterfaces();
	for (const auto& listener : m_listeners.getList(true)) {
		if (isListening(listener))
			cleanupInterface(listener);
		m_listeners.removeByAddressAndPort(listener);
		sendListenerMessage(false, listener);
	}
}

std::pair<bool, std::wstring> CListenerManager::saveInterfaces(const CInterfaces::List& removed)
{
	auto result = m_file.save(m_listeners.getList(true), removed);
	if (!result.first)
		XLOG_ERROR(loggers::server(), L"Unable to save listener settings to file: " << result.second);
	return result;
}

bool CListenerManager::updateInterfacesWithNewWANIP(const CIPAddress& address, bool force)
{
	{
		Concurrency::critical_section::scoped_lock lock(m_wanLock);
		m_wanAddress = address;
	}
	if (m_host.isGeolocationEnabled() && !m_host.queueWanGeolocation(address))
		XLOG_WARN(loggers::server(), L"Unable to schedule the geolocation task for WAN IP change");

	const std::wstring text = address.toString();
	m_listeners.applyWanAddress(text, force);

	CQuillmarConfig configuration = m_host.getConfigurationCopy();
	for (const std::uint32_t type : {LISTENER_FTP, LISTENER_FTPS}) {
		CInterfaceOpts options;
		readListenerDefaults(options, configuration, type);
		if (force || options.passiveMode == CInterfaceOpts::kPassiveAuto) {
			options.passiveAddress = text;
			options.passiveMode = CInterfaceOpts::kPassiveAuto;
		}
		writeListenerDefaults(options, configuration, type);
	}
	m_host.storeConfiguration(configuration);
	return true;
}

CIPAddress CListenerManager::getWanAddress() const
{
	Concurrency::critical_section::scoped_lock lock(m_wanLock);
	return m_wanAddress;
}

void CListenerManager::sendListenerMessage(bool added, const CInterface& listener)
{
	auto record = std::make_shared<const CInterface>(listener);
	if (added)
		m_host.sendConsoleMessage(CNewInterfaceMsg(record));
	else
		m_host.sendConsoleMessage(CInterfaceDeletedMsg(record));
}
