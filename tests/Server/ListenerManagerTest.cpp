// The listener manager on a real listener thread and runtime registry: ids,
// starts that open sockets and starts that fail, type conflicts, stops,
// address discovery with the listeners file, the WAN address, the handler
// of each type, and the listener-type defaults kept in the settings.

#include "Server/ListenerDefaultOptions.h"
#include "Server/ListenerManager.h"
#include "Server/ListenerThread.h"
#include "Server/QuillmarAccountPolicy.h"
#include "Server/ServerRuntimeData.h"
#include "shared/SSH/SshSettings.h"
#include "shared/Net/ComMsg.h"
#include "shared/Net/ListenerTypes.h"

#include "platform/Network.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Net/FakeNetServices.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace {

// A listening socket of the test's own on 127.0.0.1, or just a free port.
class PortHolder {
public:
	explicit PortHolder(bool listen) {
		m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t size = sizeof address;
		::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size);
		::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
		m_port = ntohs(address.sin_port);
		if (listen)
			::listen(m_fd, 1);
		else
			release();
	}
	~PortHolder() { release(); }
	void release() {
		if (m_fd >= 0)
			::close(m_fd);
		m_fd = -1;
	}
	std::uint16_t port() const { return m_port; }

private:
	int m_fd = -1;
	std::uint16_t m_port = 0;
};

bool canConnect(std::uint32_t port) {
	const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<std::uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
	::close(fd);
	return connected;
}

class FakeListenerFile : public IListenerFile {
public:
	LoadResult load(const std::vector<std::wstring>& newAddresses, const std::wstring& wanAddress,
		const ListenerDefaults& defaults) override {
		std::lock_guard lock(mutex);
		loadedAddresses = newAddresses;
		loadedWan = wanAddress;
		loadedDefaults = defaults;
		LoadResult result;
		result.loaded = readable;
		result.error = readable ? L"" : L"broken";
		for (const auto& listener : stored)
			for (const auto& address : newAddresses)
				if (listener.ipAddress == address)
					result.listeners.push_back(listener);
		return result;
	}
	std::pair<bool, std::wstring> save(const CInterfaces::List& listeners, const CInterfaces::List& dropped) override {
		std::lock_guard lock(mutex);
		saved.push_back(listeners);
		removed.push_back(dropped);
		return {true, L""};
	}

	std::mutex mutex; // guards everything below
	bool readable = true;
	CInterfaces::List stored;
	std::vector<std::wstring> loadedAddresses;
	std::wstring loadedWan;
	ListenerDefaults loadedDefaults;
	std::vector<CInterfaces::List> saved;
	std::vector<CInterfaces::List> removed; // the removed listeners of each save
};

class FakeHost : public IListenerHost {
public:
	// The sessions' hooks reach the fake network services.
	FakeHost() { policy.setServices(nullptr, &services, nullptr); }

	CQuillmarConfig getConfigurationCopy() override {
		std::lock_guard lock(mutex);
		return configuration;
	}
	void storeConfiguration(const CConfig& stored) override {
		std::lock_guard lock(mutex);
		configuration = CQuillmarConfig(false);
		for (const auto& [key, value] : stored.getValues())
			configuration.setString(key, value);
		++stores;
	}
	std::wstring getLocalWebAccessKey() override { return L"per-run-key"; }
	CSshSettings getSshSettings() override { return {}; }
	std::wstring getDataPath() override { return L"/tmp/quillmar-listener-test-data"; }
	std::wstring getInstallPath() override { return L"/tmp/quillmar-listener-test-install"; }
	void sendConsoleMessage(const CComMsg& message) override {
		std::lock_guard lock(mutex);
		messages.push_back(message.getType());
	}
	void shutdownConnectionsOnInterface(std::int32_t listenerId) override {
		std::lock_guard lock(mutex);
		shutdowns.push_back(listenerId);
	}
	bool isGeolocationEnabled() override { return geolocation; }
	bool queueWanGeolocation(const CIPAddress& address) override {
		std::lock_guard lock(mutex);
		geolocated.push_back(address.toString());
		return true;
	}
	IServerNetServices& getNetServices() override { return services; }
	IClientServices* getClientServices() override { return &policy; }
	CReactor* getReactor() override { return reactor; }

	std::mutex mutex; // guards configuration and the records below
	CQuillmarConfig configuration{true};
	int stores = 0;
	std::vector<std::int32_t> messages;
	std::vector<std::int32_t> shutdowns;
	std::vector<std::wstring> geolocated;
	bool geolocation = false;
	fakenet::FakeNetServices services;
	CQuillmarAccountPolicy policy;
	CReactor* reactor = nullptr;
};

CInterface makeListener(std::uint32_t type, const std::wstring& address, std::uint32_t port, std::int32_t active = 1) {
	CInterface listener;
	listener.listenerType = type;
	listener.ipAddress = address;
	listener.options.port = port;
	listener.options.isActive = active;
	return listener;
}

class ListenerManagerTest : public ::testing::Test {
protected:
	void SetUp() override {
		platform::startNetworking();
		ASSERT_EQ(m_thread.InitInstance(THREAD_PRIORITY_NORMAL), 1);
		ASSERT_TRUE(m_thread.Resume());
		ASSERT_TRUE(m_thread.waitForStart(5000));
		m_host.reactor = &m_thread.getReactor();
	}
	void TearDown() override {
		m_manager.removeAllInterfaces();
		m_thread.stop();
		m_thread.WaitForExit(10000);
		m_host.services.manager.gracefulShutdown();
	}

	CInterface stored(std::int32_t id) {
		CInterface listener;
		EXPECT_TRUE(m_listeners.findById(id, listener)) << id;
		return listener;
	}

	CListenerThread m_thread;
	FakeHost m_host;
	FakeListenerFile m_file;
	CInterfaces m_listeners;
	CServerRuntimeData m_runtime;
	CListenerManager m_manager{m_host, m_listeners, m_runtime, m_file};
};

TEST_F(ListenerManagerTest, NewListenersTakeIdsInOrderAndOpenTheirSockets) {
	PortHolder first(false), second(false);
	logtest::LogCapture log(L"server");
	std::int32_t id = -7;
	std::wstring error;
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_FTP, L"127.0.0.1", first.port()), true, id, error))
		<< error;
	EXPECT_EQ(id, 0);
	EXPECT_TRUE(canConnect(first.port()));
	EXPECT_EQ(stored(0).options.isActive, ListenStatusListening);

	// Not active: announced and stored, but no socket.
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_SFTP, L"127.0.0.1", second.port(), 0), true, id, error));
	EXPECT_EQ(id, 1);
	EXPECT_FALSE(canConnect(second.port()));
	EXPECT_EQ(m_host.messages, (std::vector<std::int32_t>{kComMsgNewInterface, kComMsgNewInterface}));

	const auto system = log.texts(log4cxx::XLevel::getSystem()->toInt());
	const std::wstring expected =
		L"Listener 0 accepting FTP connections at 127.0.0.1 on port " + std::to_wstring(first.port());
	EXPECT_NE(std::find(system.begin(), system.end(), expected), system.end());
}

TEST_F(ListenerManagerTest, TypeConflictOnTheSameAddressAndPort) {
	PortHolder port(false);
	std::int32_t id = -1;
	std::wstring error;
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_SFTP, L"127.0.0.1", port.port(), 0), true, id, error));

	CInterface ftp = makeListener(LISTENER_FTP, L"127.0.0.1", port.port(), 0);
	ftp.options.connectionLimit = 7;
	EXPECT_FALSE(m_manager.addInterface(ftp, true, id, error));
	EXPECT_EQ(error, L"There is already a listener with that IP and port combination");
	EXPECT_EQ(stored(0).options.connectionLimit, 500);

	// Without the check the listener keeps its type and id and takes the options.
	EXPECT_TRUE(m_manager.addInterface(ftp, false, id, error));
	EXPECT_EQ(id, 0);
	EXPECT_EQ(stored(0).listenerType, LISTENER_SFTP);
	EXPECT_EQ(stored(0).options.connectionLimit, 7);
}

TEST_F(ListenerManagerTest, FailedStartIsStoredAndTriedAgainLater) {
	PortHolder busy(true);
	logtest::LogCapture log(L"server");
	std::int32_t id = -1;
	std::wstring error;
	EXPECT_FALSE(m_manager.addInterface(makeListener(LISTENER_FTP, L"127.0.0.1", busy.port()), false, id, error));
	EXPECT_EQ(error, L"Unable to initialize listener");
	EXPECT_EQ(stored(id).options.isActive, ListenStatusFailed);
	EXPECT_FALSE(m_runtime.getListener(id).found);
	const auto errors = log.texts(log4cxx::Level::getError()->toInt());
	ASSERT_FALSE(errors.empty());
	EXPECT_EQ(errors.back(), L"Unable to initialize FTP listener 0 127.0.0.1 on port " + std::to_wstring(busy.port()) +
								 L" : Unable to initialize listener");

	busy.release();
	EXPECT_TRUE(m_manager.startListening(id, error));
	EXPECT_EQ(stored(id).options.isActive, ListenStatusListening);
	EXPECT_TRUE(canConnect(busy.port()));
	EXPECT_EQ(m_file.saved.size(), 1u);

	EXPECT_FALSE(m_manager.startListening(id, error));
	const auto warnings = log.texts(log4cxx::Level::getWarn()->toInt());
	ASSERT_FALSE(warnings.empty());
	EXPECT_EQ(warnings.back(), L"Listener 0 is already started");
	EXPECT_FALSE(m_manager.startListening(42, error));
}

TEST_F(ListenerManagerTest, StopClosesTheSocketAndOnRequestTheConnections) {
	PortHolder port(false);
	std::int32_t id = -1;
	std::wstring error;
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_FTP, L"127.0.0.1", port.port()), false, id, error));
	ASSERT_TRUE(canConnect(port.port()));

	EXPECT_TRUE(m_manager.stopListening(id, false, error));
	EXPECT_FALSE(canConnect(port.port()));
	EXPECT_EQ(stored(id).options.isActive, ListenStatusNotListening);
	EXPECT_TRUE(m_host.shutdowns.empty());

	ASSERT_TRUE(m_manager.startListening(id, error));
	EXPECT_TRUE(m_manager.stopListening(id, true, error));
	EXPECT_EQ(m_host.shutdowns, (std::vector<std::int32_t>{id}));
	EXPECT_FALSE(m_manager.stopListening(99, true, error));
	EXPECT_EQ(m_file.saved.size(), 3u);
}

TEST_F(ListenerManagerTest, DeletedListenerClosesAndLeavesTheFile) {
	PortHolder a(false), b(false);
	std::int32_t kept = -1;
	std::int32_t deleted = -1;
	std::wstring error;
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_FTP, L"127.0.0.1", a.port()), false, kept, error));
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_FTP, L"127.0.0.1", b.port()), false, deleted, error));
	ASSERT_TRUE(canConnect(b.port()));

	EXPECT_TRUE(m_manager.deleteInterface(deleted));
	EXPECT_FALSE(canConnect(b.port()));
	EXPECT_TRUE(canConnect(a.port()));
	CInterface gone;
	EXPECT_FALSE(m_listeners.findById(deleted, gone));
	// The save that follows names it as removed, so the file drops it even
	// when no other listener is left on its address.
	ASSERT_EQ(m_file.saved.size(), 1u);
	ASSERT_EQ(m_file.saved[0].size(), 1u);
	EXPECT_EQ(m_file.saved[0][0].id, kept);
	ASSERT_EQ(m_file.removed[0].size(), 1u);
	EXPECT_EQ(m_file.removed[0][0].options.port, b.port());

	EXPECT_FALSE(m_manager.deleteInterface(deleted));
	EXPECT_EQ(m_file.saved.size(), 1u);
}

TEST_F(ListenerManagerTest, RemoveAllSavesFirstThenClosesAndRemovesEveryListener) {
	PortHolder a(false), b(false);
	std::int32_t id = -1;
	std::wstring error;
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_FTP, L"127.0.0.1", a.port()), false, id, error));
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_FTPS, L"127.0.0.1", b.port(), 0), false, id, error));

	m_manager.removeAllInterfaces();
	ASSERT_EQ(m_file.saved.size(), 1u);
	EXPECT_EQ(m_file.saved[0].size(), 2u);
	EXPECT_EQ(m_file.saved[0][0].options.isActive, ListenStatusListening);
	EXPECT_TRUE(m_listeners.getList(true).empty());
	EXPECT_FALSE(canConnect(a.port()));
	EXPECT_EQ(std::count(m_host.messages.begin(), m_host.messages.end(), kComMsgInterfaceDeleted), 2);
}

TEST_F(ListenerManagerTest, DiscoveryDropsVanishedAddressesAndLoadsNewOnes) {
	PortHolder port(false);
	std::int32_t id = -1;
	std::wstring error;
	// Kept whatever discovery finds: the unspecified address and the
	// dedicated administration listener.
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_SFTP, L"0.0.0.0", 2222, 0), false, id, error));
	CInterface admin = makeListener(LISTENER_HTTP_ADMIN, L"192.0.2.200", 58000, 0);
	admin.options.setHidden(true);
	ASSERT_TRUE(m_manager.addInterface(admin, false, id, error));
	// An address this machine does not have.
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_FTP, L"192.0.2.99", 2121, 0), false, id, error));

	{
		std::lock_guard lock(m_host.mutex);
		m_host.configuration.setString(L"interface.manualInterfaces", L" 192.0.2.10 , bogus");
		m_host.configuration.setUInt(L"interface.ftp.default.port", 2100);
	}
	m_file.stored = {makeListener(LISTENER_FTP, L"127.0.0.1", port.port()),
		makeListener(LISTENER_HTTPS, L"192.0.2.10", 8443, 0)};

	EXPECT_TRUE(m_manager.loadInterfaces());

	std::set<std::wstring> addresses;
	for (const auto& listener : m_listeners.getList(true))
		addresses.insert(listener.ipAddress + L":" + std::to_wstring(listener.options.port));
	EXPECT_EQ(addresses.count(L"192.0.2.99:2121"), 0u);
	EXPECT_EQ(addresses.count(L"0.0.0.0:2222"), 1u);
	EXPECT_EQ(addresses.count(L"192.0.2.200:58000"), 1u);
	EXPECT_EQ(addresses.count(L"127.0.0.1:" + std::to_wstring(port.port())), 1u);
	EXPECT_EQ(addresses.count(L"192.0.2.10:8443"), 1u);
	EXPECT_TRUE(canConnect(port.port()));

	// The manual address and loopback were new; the defaults of the four
	// types came from the settings.
	EXPECT_NE(std::find(m_file.loadedAddresses.begin(), m_file.loadedAddresses.end(), L"192.0.2.10"),
		m_file.loadedAddresses.end());
	EXPECT_NE(std::find(m_file.loadedAddresses.begin(), m_file.loadedAddresses.end(), L"127.0.0.1"),
		m_file.loadedAddresses.end());
	EXPECT_EQ(m_file.loadedDefaults.size(), 4u);
	EXPECT_EQ(m_file.loadedDefaults.count(LISTENER_HTTP), 0u);
	EXPECT_EQ(m_file.loadedDefaults.at(LISTENER_FTP).port, 2100u);

	// A second pass asks again only for addresses that still have no
	// listener (this fake file gives none for the machine's others).
	EXPECT_TRUE(m_manager.loadInterfaces());
	for (const auto& address : m_file.loadedAddresses) {
		EXPECT_NE(address, L"127.0.0.1");
		EXPECT_NE(address, L"192.0.2.10");
	}

	m_file.readable = false;
	logtest::LogCapture log(L"server");
	EXPECT_FALSE(m_manager.loadInterfaces());
	const auto errors = log.texts(log4cxx::Level::getError()->toInt());
	EXPECT_NE(std::find(errors.begin(), errors.end(), L"Unable to load settings for listeners : broken"), errors.end());
}

TEST_F(ListenerManagerTest, NewWanAddressReachesAutomaticPassiveListenersAndTheDefaults) {
	std::int32_t id = -1;
	std::wstring error;
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_FTP, L"127.0.0.1", 2001, 0), false, id, error));
	CInterface fixed = makeListener(LISTENER_FTP, L"127.0.0.1", 2002, 0);
	fixed.options.passiveMode = CInterfaceOpts::kPassiveDirectIp;
	fixed.options.passiveAddress = L"198.51.100.1";
	ASSERT_TRUE(m_manager.addInterface(fixed, false, id, error));
	m_host.geolocation = true;

	EXPECT_TRUE(m_manager.updateInterfacesWithNewWANIP(CIPAddress(L"203.0.113.5"), false));
	EXPECT_EQ(m_manager.getWanAddress().toString(), L"203.0.113.5");
	EXPECT_EQ(stored(0).options.passiveAddress, L"203.0.113.5");
	EXPECT_EQ(stored(1).options.passiveAddress, L"198.51.100.1");
	EXPECT_EQ(m_host.geolocated, (std::vector<std::wstring>{L"203.0.113.5"}));
	EXPECT_EQ(m_host.getConfigurationCopy().getString(L"interface.ftp.default.passive.address"), L"203.0.113.5");
	EXPECT_EQ(m_host.getConfigurationCopy().getString(L"interface.ftps.default.passive.address"), L"203.0.113.5");

	EXPECT_TRUE(m_manager.updateInterfacesWithNewWANIP(CIPAddress(L"203.0.113.6"), true));
	EXPECT_EQ(stored(1).options.passiveAddress, L"203.0.113.6");
	EXPECT_EQ(stored(1).options.passiveMode, CInterfaceOpts::kPassiveAuto);

	// A listener added afterwards in automatic mode takes the WAN address.
	ASSERT_TRUE(m_manager.addInterface(makeListener(LISTENER_FTP, L"127.0.0.1", 2003, 0), false, id, error));
	EXPECT_EQ(stored(id).options.passiveAddress, L"203.0.113.6");
}

TEST_F(ListenerManagerTest, EveryTypeButTftpGetsItsHandler) {
	for (const std::uint32_t type : {LISTENER_FTP, LISTENER_FTPS, LISTENER_SFTP, LISTENER_HTTP, LISTENER_HTTPS,
			 LISTENER_HTTP_ADMIN, LISTENER_HTTPS_ADMIN})
		EXPECT_NE(m_manager.createServiceHandler(3, makeListener(type, L"127.0.0.1", 1)), nullptr) << type;
	EXPECT_EQ(m_manager.createServiceHandler(3, makeListener(LISTENER_TFTP, L"127.0.0.1", 1)), nullptr);
	EXPECT_EQ(m_manager.createServiceHandler(3, makeListener(0x1000, L"127.0.0.1", 1)), nullptr);

}

// Only the protocols the server speaks get a socket: any other listener
// keeps its settings, is stored as a failed start (so a version that serves
// it opens it again) and says why at WARN.
TEST_F(ListenerManagerTest, ListenersOfProtocolsNotServedYetAreNotOpened) {
	struct Case {
		std::uint32_t type;
		const wchar_t* name;
	};
	for (const Case& c : {Case{LISTENER_SFTP, L"SFTP"}, Case{LISTENER_HTTP, L"HTTP"}, Case{LISTENER_HTTPS, L"HTTPS"},
			 Case{LISTENER_HTTP_ADMIN, L"HTTP Admin"}, Case{LISTENER_HTTPS_ADMIN, L"HTTPS Admin"},
			 Case{LISTENER_TFTP, L"TFTP"}}) {
		SCOPED_TRACE(c.type);
		PortHolder port(false);
		logtest::LogCapture log(L"server");
		std::int32_t id = -1;
		std::wstring error;
		EXPECT_FALSE(m_manager.addInterface(makeListener(c.type, L"127.0.0.1", port.port()), true, id, error));
		const std::wstring why = std::wstring(c.name) + L" is not available yet";
		EXPECT_EQ(error, why);
		EXPECT_EQ(stored(id).options.isActive, ListenStatusFailed);
		EXPECT_FALSE(m_runtime.getListener(id).found);
		EXPECT_FALSE(canConnect(port.port()));
		const auto warnings = log.texts(log4cxx::Level::getWarn()->toInt());
		ASSERT_FALSE(warnings.empty());
		EXPECT_EQ(warnings.back(), L"Listener " + std::to_wstring(id) + L" at 127.0.0.1 on port " +
									   std::to_wstring(port.port()) + L" is not opened: " + why);
		EXPECT_TRUE(log.texts(log4cxx::XLevel::getSystem()->toInt()).empty()) << "no listener is announced";

		EXPECT_FALSE(m_manager.startListening(id, error));
		EXPECT_FALSE(canConnect(port.port()));
	}
}

TEST(ListenerDefaultOptions, ReadAndWriteTheTypeDefaults) {
	CQuillmarConfig configuration(true);
	CInterfaceOpts ftp;
	readListenerDefaults(ftp, configuration, LISTENER_FTP);
	EXPECT_EQ(ftp.port, 21u);
	EXPECT_EQ(ftp.connectionLimit, 500);
	EXPECT_TRUE(ftp.hasFlag(InterfaceOptionFlag::requiresSecureControl));
	EXPECT_TRUE(ftp.hasFlag(InterfaceOptionFlag::requiresSessionReuse));
	EXPECT_EQ(ftp.isActive, 1);

	// FTPS and HTTPS always require TLS; for FTP the keys decide.
	configuration.setBool(L"interface.ftp.default.requiresSecureControl", false);
	configuration.setBool(L"interface.ftps.default.requiresSecureControl", false);
	configuration.setBool(L"interface.ftps.default.requiresSecureData", false);
	readListenerDefaults(ftp, configuration, LISTENER_FTP);
	EXPECT_FALSE(ftp.hasFlag(InterfaceOptionFlag::requiresSecureControl));
	CInterfaceOpts ftps;
	readListenerDefaults(ftps, configuration, LISTENER_FTPS);
	EXPECT_TRUE(ftps.hasFlag(InterfaceOptionFlag::requiresSecureControl));
	EXPECT_TRUE(ftps.hasFlag(InterfaceOptionFlag::requiresSecureData));
	CInterfaceOpts https;
	readListenerDefaults(https, configuration, LISTENER_HTTPS);
	EXPECT_TRUE(https.hasFlag(InterfaceOptionFlag::requiresSecureControl));
	EXPECT_EQ(https.port, 443u);

	// HTTP keeps allowAccountRecovery through a write and a read.
	CInterfaceOpts http;
	http.setFlag(InterfaceOptionFlag::allowAccountRecovery, true);
	http.port = 8081;
	http.companyName = L"Example";
	writeListenerDefaults(http, configuration, LISTENER_HTTP);
	CInterfaceOpts back;
	readListenerDefaults(back, configuration, LISTENER_HTTP);
	EXPECT_TRUE(back.hasFlag(InterfaceOptionFlag::allowAccountRecovery));
	EXPECT_EQ(back.port, 8081u);
	EXPECT_EQ(back.companyName, L"Example");

	// An empty passive address is stored as 0.0.0.0 and reads back so.
	CInterfaceOpts plain;
	writeListenerDefaults(plain, configuration, LISTENER_FTP);
	EXPECT_EQ(configuration.getString(L"interface.ftp.default.passive.address"), L"0.0.0.0");
	readListenerDefaults(back, configuration, LISTENER_FTP);
	EXPECT_EQ(back.passiveAddress, L"0.0.0.0");

	// FTPS writes no TLS requirement keys.
	CQuillmarConfig empty(false);
	writeListenerDefaults(ftps, empty, LISTENER_FTPS);
	EXPECT_TRUE(empty.getString(L"interface.ftps.default.requiresSecureControl").empty());
	EXPECT_EQ(empty.getString(L"interface.ftps.default.port"), L"990");
}

} // namespace
