#pragma once
// The server's state that exists only while listeners run: the registry of
// running listeners (acceptor, handler and current connection count each)
// and the choice of passive-mode FTP data ports.
//
// Map changes and the notifications to handlers take the writer lock;
// look-ups and connection counting take the reader lock and change only an
// atomic count, so admissions and releases never wait for each other.
// Handlers must not call back into the registry from the notifications.

#include "Server/Ftp/PassiveModePortSelector.h"
#include "shared/Net/Acceptor.h"
#include "shared/Net/InterfaceOpts.h"
#include "shared/Net/ServiceHandler.h"

#include "platform/Concurrency.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class CConfig;

class CServerRuntimeData
{
public:
	static constexpr std::int32_t kPassiveFirstPort = 11000;
	static constexpr std::int32_t kPassiveLastPort = 13000;

	// A copy of one registry entry.
	struct ListenerEntry
	{
		bool found = false;
		std::int32_t connections = 0;
		std::shared_ptr<CAcceptor> acceptor;
		std::shared_ptr<CQuillmarServiceHandler> handler;
	};

	CServerRuntimeData();

	// Creates the listener's acceptor for the handler and keeps both; the
	// flag is false (nothing changed) when the id is registered already.
	std::pair<ListenerEntry, bool> registerListener(std::int32_t listenerId,
		std::shared_ptr<CQuillmarServiceHandler> handler);
	ListenerEntry getListener(std::int32_t listenerId) const;
	// Closes the acceptor's socket and forgets the listener; false when absent.
	bool removeListener(std::int32_t listenerId);

	// One more connection when the count is below the limit.
	bool reserveConnection(std::int32_t listenerId, std::int32_t limit) const;
	// One connection less; the new count, 0 when the id is absent.
	std::int32_t releaseConnection(std::int32_t listenerId) const;
	std::int32_t connectionCount(std::int32_t listenerId) const;

	// New server settings to every handler.
	void configurationChange(const CConfig& configuration);
	// New options to one listener's handler.
	void listenerConfigurationChange(std::int32_t listenerId, const CInterfaceOpts& options);
	// Asks every handler to schedule its session clean-up.
	void cleanupHandlers();

	// Passive ports are drawn at random from the range, never in sequence.
	void setPassivePortRange(std::int32_t first, std::int32_t last);
	std::int32_t nextPassivePort();

private:
	struct Entry
	{
		std::unique_ptr<std::atomic<std::int32_t>> connections;
		std::shared_ptr<CAcceptor> acceptor;
		std::shared_ptr<CQuillmarServiceHandler> handler;
	};

	static ListenerEntry copyOf(const Entry& entry);

	// Guards the structure of m_listeners (the counts are atomic).
	mutable Concurrency::reader_writer_lock m_lock;
	std::map<std::int32_t, Entry> m_listeners;

	CPassiveModeRandomPortSelector m_passivePorts;
};
