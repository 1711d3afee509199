#pragma once

// A stand-in for the server in the network tests: admission goes through
// the real IP rules (access list and abuse monitor), admitted sessions run
// in a real connection manager, and the listener slots are counted here.

#include "shared/Net/ConnectionManager.h"
#include "shared/Net/IPAbuseMonitor.h"
#include "shared/Net/IPAccessManager.h"
#include "shared/Net/ServerIpAuthorization.h"
#include "shared/Net/ServerNetServices.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace fakenet {

class FakeNetServices : public IServerNetServices
{
public:
	FakeNetServices() : authorization(accessManager, abuseMonitor, nullptr) { accessManager.setDenyListed(true); }
	~FakeNetServices() override { manager.gracefulShutdown(); }

	std::int32_t getNextSessionNumber() override { return nextSession.fetch_add(1); }
	std::shared_ptr<CSSLKeyPair> getServerKeyPair() override { return {}; }
	CSSLUtils::SshHostKeyMap getSshHostKeys() override { return {}; }

	bool addNewConnection(std::uint32_t connectionId, std::int32_t listenerId, bool count,
		std::unique_ptr<CUserConnection> session) override {
		++addCalls;
		lastCounted = count;
		if (failAdd || !manager.addNewConnection(connectionId, listenerId, std::move(session))) {
			releaseConnection(listenerId);
			return false;
		}
		return true;
	}
	void reserved1() override {}
	void getProtocolMessage(std::int32_t protocol, std::int32_t kind, std::wstring& text) override {
		text.clear();
		if (protocol != 1)
			return;
		if (kind == 3)
			text = L"421 Max connections reached. Try again later.\r\n";
		else if (kind == 2)
			text = L"421 Not currently accepting logins at this address. Try back later.\r\n";
	}
	std::uint32_t getCurrentConnectionCount(std::int32_t listenerId) override {
		std::lock_guard lock(mutex);
		return static_cast<std::uint32_t>(counts[listenerId]);
	}
	bool reserveConnection(std::int32_t listenerId, std::int32_t limit) override {
		std::lock_guard lock(mutex);
		if (counts[listenerId] >= limit)
			return false;
		++counts[listenerId];
		return true;
	}
	CAddressConnectionSlot reserveAddressConnection(const CIPAddress& address) override {
		return perAddress.reserve(address);
	}
	void releaseConnection(std::int32_t listenerId) {
		std::lock_guard lock(mutex);
		if (counts[listenerId] > 0)
			--counts[listenerId];
	}
	bool isAutoBlocked(const CIPAddress& address, const std::wstring& userName, bool success,
		const std::wstring& reason) override {
		return std::get<0>(authorization.isAutoBlocked(address, userName, success, reason));
	}
	IpAuthorizationResult isIpAllowed(const CIPAddress& address) override {
		++ipChecks;
		if (forcedVerdict)
			return *forcedVerdict;
		return authorization.isIpAllowed(address, false);
	}
	bool changePassword(const std::wstring&, const std::wstring&, const std::wstring&, bool, bool, bool,
		std::wstring&) override { return false; }
	bool checkDoS(const CIPAddress&, const std::wstring&) override { return false; }
	std::int32_t getNextPassivePort() override { return 0; }
	void raiseIpEvent(const CIPAddress&, const std::wstring&) override {}
	void raiseAccountEvent(const std::wstring&) override {}
	void raiseSessionEvent(std::int32_t, const CConnectionMeta&) override {}
	void raiseFileOperationEvent(const CConnectionMeta&, std::uint32_t, bool, const std::wstring&,
		const std::wstring&, bool) override {}
	void raiseCopyMoveEvent(const CConnectionMeta&, std::uint32_t, bool, const std::wstring&, const std::wstring&,
		const std::wstring&, const std::wstring&, bool) override {}
	bool raiseShareEvent(const CConnectionMeta&, bool, std::int32_t, const std::wstring&, const std::wstring&,
		const std::wstring&, const std::wstring&, const std::wstring&, std::int64_t, bool) override { return false; }
	void reserved2() override {}
	void reserved3() override {}
	void raiseTransferEvent(const CConnectionMeta&, const CTransferredFileMeta&) override {}

	CIPAccessManager accessManager;
	CIPAbuseMonitor abuseMonitor;
	CServerIpAuthorization authorization;
	CConnectionsPerAddress perAddress;
	CConnectionManager manager;
	std::optional<IpAuthorizationResult> forcedVerdict;
	bool failAdd = false;
	std::atomic<int> addCalls{0};
	std::atomic<int> ipChecks{0};
	std::atomic<bool> lastCounted{false};
	std::atomic<std::int32_t> nextSession{1};

private:
	std::mutex mutex; // guards counts
	std::map<std::int32_t, std::int32_t> counts;
};

} // namespace fakenet
