#pragma once
// The server's listeners: finds the machine's addresses, creates, loads,
// starts, stops, removes and saves listeners, makes the protocol handler
// behind each started listener and moves listeners to a new WAN address.
//
// Three stores are kept consistent:
// - the listener list (CInterfaces): every configured listener, started or
//   not, with the outcome of its last start in options.isActive;
// - the runtime registry (CServerRuntimeData): the acceptor and handler of
//   every started listener;
// - the listeners file, reached through IListenerFile, into which saving
//   merges the list (listeners of addresses the machine lacks stay there).
//
// No lock is held across a whole start or stop: each operation copies the
// listener it works on, and the list and the registry take their own locks.
// The id counter is atomic. Every line is logged on "server".

#include "XmlSerializers/Listeners/Interfaces.h"
#include "shared/Net/IPAddress.h"
#include "shared/Net/Interface.h"
#include "shared/Common/QuillmarConfig.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CComMsg;
class CQuillmarServiceHandler;
class CReactor;
class CServerRuntimeData;
class IClientServices;
class IServerNetServices;
struct CSshSettings;

// The outcome of starting a listener, kept in CInterfaceOpts::isActive.
enum ListenStatus : std::int32_t
{
	ListenStatusNotListening = 0,
	ListenStatusListening = 1,
	ListenStatusFailed = 3,
};

// Default options of new listeners by type bit.
using ListenerDefaults = std::unordered_map<std::uint32_t, CInterfaceOpts>;

// The listeners file as the manager uses it.
class IListenerFile
{
public:
	struct LoadResult
	{
		bool loaded = false;      // the file was read (a missing file counts as read)
		CInterfaces::List listeners;
		std::wstring error;
	};

	virtual ~IListenerFile() = default;
	// The listeners to add for the new addresses: those the file holds for
	// them, in file order, and, for an address it holds none for, one new
	// listener per type of `defaults` in the order FTP, FTPS, SFTP, HTTP,
	// HTTPS. Listeners whose passive mode is automatic carry the WAN address
	// when that is a valid address.
	virtual LoadResult load(const std::vector<std::wstring>& newAddresses, const std::wstring& wanAddress,
		const ListenerDefaults& defaults) = 0;
	// Merges the list into the file, after dropping from it the removed
	// listeners (by address text and port).
	virtual std::pair<bool, std::wstring> save(const CInterfaces::List& listeners,
		const CInterfaces::List& removed) = 0;
};

// What the manager needs of the server.
class IListenerHost
{
public:
	virtual ~IListenerHost() = default;
	virtual CQuillmarConfig getConfigurationCopy() = 0;
	// Replaces the server's configuration with this one.
	virtual void storeConfiguration(const CConfig& configuration) = 0;
	// The per-run identifier handed to the dedicated administration listener.
	virtual std::wstring getLocalWebAccessKey() = 0;
	virtual CSshSettings getSshSettings() = 0;
	virtual std::wstring getDataPath() = 0;
	virtual std::wstring getInstallPath() = 0;
	// Hands a notification to the console queue.
	virtual void sendConsoleMessage(const CComMsg& message) = 0;
	virtual void shutdownConnectionsOnInterface(std::int32_t listenerId) = 0;
	virtual bool isGeolocationEnabled() = 0;
	// Queues the look-up of the server's own (WAN) address; false when the
	// queue refuses it.
	virtual bool queueWanGeolocation(const CIPAddress& address) = 0;
	virtual IServerNetServices& getNetServices() = 0;
	// The sessions' account-policy hooks (the server's CQuillmarAccountPolicy).
	virtual IClientServices* getClientServices() = 0;
	// The reactor of the listener thread; null when that thread is not up.
	virtual CReactor* getReactor() = 0;
};

class CListenerManager
{
public:
	CListenerManager(IListenerHost& host, CInterfaces& listeners, CServerRuntimeData& runtime, IListenerFile& file);
	CListenerManager(const CListenerManager&) = delete;
	CListenerManager& operator=(const CListenerManager&) = delete;

	// Whether the server speaks the protocol of a listener type today. A
	// listener of any other type keeps its settings but is not opened.
	static bool servesProtocol(std::uint32_t listenerType);

	// Address discovery: removes listeners of addresses that went away and
	// adds, from the listeners file or the defaults, listeners for new
	// addresses. True when the file was read.
	bool loadInterfaces();

	// Adds a listener, or updates the one on the same address and port
	// (starting or stopping it when its isActive changes). With
	// rejectTypeConflict a listener of another type there is refused.
	bool addInterface(CInterface listener, bool rejectTypeConflict, std::int32_t& id, std::wstring& error);
	// Stops (when started) and removes the listener on the record's address
	// and port; false when there is none.
	bool removeInterface(const CInterface& listener);

	// Stops and removes the listener with that id and drops it from the
	// file; false when there is none or its socket could not be closed.
	bool deleteInterface(std::int32_t id);

	bool startListening(std::int32_t id, std::wstring& error);
	bool stopListening(std::int32_t id, bool shutdownConnections, std::wstring& error);

	// Opens the listener's socket behind a new handler and stores the result.
	ListenStatus initializeInterface(const CInterface& listener, std::wstring& error);
	// Closes the listener's socket and forgets its handler; false when it
	// was not running.
	bool cleanupInterface(const CInterface& listener);
	// The protocol handler of a listener type; empty for TFTP and unknown types.
	std::shared_ptr<CQuillmarServiceHandler> createServiceHandler(std::int32_t id, const CInterface& listener);

	// Server stop: saves the file, then closes and removes every listener.
	void removeAllInterfaces();
	std::pair<bool, std::wstring> saveInterfaces(const CInterfaces::List& removed = {});

	// Makes the address the server's WAN address and gives it to every
	// listener (and the FTP/FTPS defaults) in automatic passive mode, or to
	// all with force. Always true.
	bool updateInterfacesWithNewWANIP(const CIPAddress& address, bool force);
	CIPAddress getWanAddress() const;

	// The default options of new listeners: FTP, FTPS, SFTP and HTTPS.
	static ListenerDefaults readDefaultOptions(const CConfig& configuration);

private:
	void sendListenerMessage(bool added, const CInterface& listener);
	void logStart(ListenStatus status, const CInterface& listener, const std::wstring& error) const;

	IListenerHost& m_host;
	CInterfaces& m_listeners;
	CServerRuntimeData& m_runtime;
	IListenerFile& m_file;
	std::atomic<std::int32_t> m_nextId{0};
	mutable Concurrency::critical_section m_wanLock; // guards m_wanAddress
	CIPAddress m_wanAddress;
};
