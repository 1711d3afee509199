// Transfers in progress as the administration tools see them: the server
// runs in this process on a scratch data folder and a locked block of high
// ports, curl downloads and uploads at a limited rate, and the test reads
// the running transfers and the server status only through IServer and
// IServerClient, each time the server hands a notification on.

#include "Server/Server.h"

#include "ServerAPI/FileTransfer.h"
#include "ServerAPI/ServerStatus.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Net/ComMsg.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Security/SSLUtils.h"
#include "tests/Server/InProcessFtpFiles.h"
#include "tests/TestPaths.h"
#include "tests/e2e/ProgramProcess.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "XmlSerializers/Listeners/XMLInterfaceSerializer2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kUser[] = "alice";
constexpr char kPassword[] = "Rate-Limited-7";
// curl's limit and the file sizes: each transfer runs for about sixteen
// seconds, through several of the sessions' two-second progress reports.
// A download must be far larger than what the loopback's socket buffers
// take at once (the receiver's grows to tens of megabytes), or the server
// has sent it all before curl has read much.
constexpr char kRateLimit[] = "4m";
constexpr std::uintmax_t kFileBytes = 64'000'000;

// The console's side of the notifications: remembers which sessions ended
// and wakes the test on every notification, after the server's own
// bookkeeping has seen it.
class NotificationWatch : public IClientListener {
public:
	void handleMessage(const CComMsg& message) override
	{
		{
			std::lock_guard<std::mutex> guard(m_lock);
			if (message.getType() == kComMsgRemoveUser)
				m_ended.insert(message.getId());
			++m_count;
		}
		m_changed.notify_all();
	}

	// Calls the check after every notification until it holds; false when
	// it does not within the time.
	bool waitUntil(const std::function<bool()>& check, std::chrono::seconds limit)
	{
		const auto deadline = std::chrono::steady_clock::now() + limit;
		std::unique_lock<std::mutex> guard(m_lock);
		for (;;) {
			const std::uint64_t seen = m_count;
			guard.unlock();
			if (check())
				return true;
			guard.lock();
			if (!m_changed.wait_until(guard, deadline, [&] { return m_count != seen; }))
				return false;
		}
	}

	bool hasEnded(std::int32_t connectionId)
	{
		std::lock_guard<std::mutex> guard(m_lock);
		return m_ended.count(connectionId) != 0;
	}

private:
	std::mutex m_lock; // guards m_ended and m_count
	std::condition_variable m_changed;
	std::set<std::int32_t> m_ended;
	std::uint64_t m_count = 0;
};

// One shell command on its own thread; its exit status once it ends.
class BackgroundCommand {
public:
	explicit BackgroundCommand(std::string command)
	    : m_thread([this, command = std::move(command)] { m_status = std::system(command.c_str()); })
	{
	}
	~BackgroundCommand()
	{
		if (m_thread.joinable())
			m_thread.join();
	}
	int wait()
	{
		if (m_thread.joinable())
			m_thread.join();
		return m_status;
	}

private:
	int m_status = -1;
	std::thread m_thread;
};

class ServerTransfersInProcessTest : public testsupport::StateDirTest {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

	void SetUp() override
	{
		testsupport::StateDirTest::SetUp();
		ASSERT_TRUE(m_ports.valid()) << "no free block of ports";
		fs::create_directories(dataFolder());
		fs::create_directories(home());
		writeUsers();
		writeListeners();
		// The administration listener of the in-process server takes a port
		// of the block too.
		::setenv(CLocalConfigurationService::kAdminListenerPortVariable,
		         std::to_string(m_ports.listenerPort(3)).c_str(), 1);

		m_server = std::make_unique<CServer>();
		const auto [firstPassive, lastPassive] = m_ports.passiveRange();
		inprocessftp::startServer(*m_server, appFolder(), dataFolder(), firstPassive, lastPassive);
		if (HasFatalFailure())
			return;
		m_startedBy = std::time(nullptr);
		client().setClientListener(&m_watch);

		std::vector<CInterface> listeners;
		ASSERT_TRUE(server().getInterfaceList(listeners, false));
		for (const CInterface& listener : listeners)
			if (listener.ipAddress == L"127.0.0.1")
				m_listenerId = listener.id;
		ASSERT_GE(m_listenerId, 0) << "no listener on 127.0.0.1\n" << serverLog();
	}

	void TearDown() override
	{
		if (m_server) {
			client().clearClientListener();
			m_server->stopServer();
			m_server->terminate();
			m_server.reset();
		}
		::unsetenv(CLocalConfigurationService::kAdminListenerPortVariable);
		testsupport::StateDirTest::TearDown();
	}

	IServer& server() { return *m_server; }
	IServerClient& client() { return *m_server; }

	fs::path appFolder() const { return fs::path(stateDir()) / "app"; }
	fs::path dataFolder() const { return fs::path(stateDir()) / "data"; }
	fs::path home() const { return fs::path(stateDir()) / "home"; }

	std::string url(const std::string& file) const
	{
		return std::string("ftp://") + kUser + ":" + kPassword + "@127.0.0.1:" +
		       std::to_string(m_ports.listenerPort(0)) + "/" + file;
	}

	static void writeFile(const fs::path& path, std::uintmax_t size)
	{
		std::ofstream out(path, std::ios::binary);
		const std::string block(4096, 'q');
		for (std::uintmax_t written = 0; written < size; written += block.size())
			out.write(block.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(block.size(), size - written)));
	}

	void writeUsers() const { inprocessftp::writeNativeUser(dataFolder(), kUser, kPassword, home()); }
	void writeListeners() const { inprocessftp::writeFtpListeners(dataFolder(), m_ports.listenerPort(0)); }

	// The server's log lines, for a failure's message.
	std::string serverLog() const
	{
		std::string text;
		for (const std::wstring& line : m_log.formatted())
			text += convert::WideToUtf8(line) + "\n";
		return text;
	}

	std::vector<CFileTransfer> transfers()
	{
		std::vector<CFileTransfer> list;
		EXPECT_TRUE(client().GetFileTransfers(list));
		return list;
	}

	static const CFileTransfer* find(const std::vector<CFileTransfer>& list, std::int32_t type)
	{
		for (const CFileTransfer& transfer : list)
			if (transfer.type == type)
				return &transfer;
		return nullptr;
	}

	e2e::PortBlock m_ports;
	logtest::LogCapture m_log{L"server", log4cxx::Level::getDebug()};
	std::unique_ptr<CServer> m_server;
	NotificationWatch m_watch;
	std::int32_t m_listenerId = -1;
	std::time_t m_startedBy = 0;
};

TEST_F(ServerTransfersInProcessTest, RunningTransfersAndTheStatusFollowRateLimitedCurlTransfers)
{
	const std::time_t before = m_startedBy;
	writeFile(home() / "big.bin", kFileBytes);
	const fs::path source = fs::path(stateDir()) / "upload.bin";
	writeFile(source, kFileBytes);

	BackgroundCommand download("curl -s -S --limit-rate " + std::string(kRateLimit) + " -o /dev/null '" +
	                           url("big.bin") + "'");
	// FTP announces no size with an upload: the server sees one of unknown
	// size.
	BackgroundCommand upload("curl -s -S --limit-rate " + std::string(kRateLimit) + " -T '" + source.string() +
	                         "' '" + url("up.bin") + "'");

	// Each notification is a moment to look: wait until both transfers have
	// progressed and the server's rates have both moved.
	std::vector<CFileTransfer> seen;
	CServerStatus status;
	const bool progressed = m_watch.waitUntil(
	    [&] {
		    seen = transfers();
		    status = CServerStatus();
		    EXPECT_TRUE(client().CurrentStatus(status, m_listenerId));
		    const CFileTransfer* down = find(seen, CFileTransfer::Download);
		    const CFileTransfer* up = find(seen, CFileTransfer::Upload);
		    return seen.size() == 2 && down != nullptr && up != nullptr && down->currentPosition > 0 &&
		           down->transferRate > 0.0 && up->currentPosition > 0 && up->transferRate > 0.0 &&
		           status.downBandwidth > 0.0 && status.upBandwidth > 0.0;
	    },
	    60s);
	ASSERT_TRUE(progressed) << "the transfers were not seen in progress; listed " << seen.size() << "\n" << serverLog();

	const CFileTransfer& down = *find(seen, CFileTransfer::Download);
	EXPECT_EQ(down.user, convert::Utf8ToWide(kUser));
	EXPECT_EQ(down.remoteFilename, L"/big.bin");
	EXPECT_EQ(down.localFilename, (home() / "big.bin").wstring());
	EXPECT_EQ(down.isSecure, 0);
	EXPECT_EQ(down.totalSize, kFileBytes);
	EXPECT_LT(down.currentPosition, kFileBytes);
	EXPECT_GT(down.percentElapsed, 0U);
	EXPECT_LT(down.percentElapsed, 100U);
	EXPECT_EQ(down.percentElapsed, down.currentPosition * 100 / kFileBytes);
	const std::string timeLeft = convert::WideToUtf8(down.timeLeft);
	std::smatch parts;
	ASSERT_TRUE(std::regex_match(timeLeft, parts, std::regex("([0-9]{2,}):([0-5][0-9]):([0-5][0-9])"))) << timeLeft;
	// Most of the file is still to come at about the limited rate.
	const long secondsLeft = std::stol(parts[1]) * 3600 + std::stol(parts[2]) * 60 + std::stol(parts[3]);
	EXPECT_GE(secondsLeft, 1) << timeLeft;
	EXPECT_LT(secondsLeft, 3600) << timeLeft;

	const CFileTransfer& up = *find(seen, CFileTransfer::Upload);
	EXPECT_EQ(up.remoteFilename, L"/up.bin");
	EXPECT_EQ(up.totalSize, 0U);
	EXPECT_EQ(up.percentElapsed, 0U);
	EXPECT_EQ(up.timeLeft, L"");
	EXPECT_NE(up.ID, down.ID);

	EXPECT_TRUE(status.isStarted);
	EXPECT_GE(status.startedOn, before - 60);
	EXPECT_LE(status.startedOn, std::time(nullptr));
	EXPECT_EQ(status.activeListenerConnections, 2U);
	EXPECT_GE(status.totalConnections, 2U);
	EXPECT_EQ(status.stats[1], status.totalConnections);
	CServerStatus otherListener;
	ASSERT_TRUE(server().getCurrentStatus(otherListener, m_listenerId + 1000));
	EXPECT_EQ(otherListener.activeListenerConnections, 0U);

	// Both run to their end; the records go with their sessions.
	EXPECT_EQ(download.wait(), 0);
	EXPECT_EQ(upload.wait(), 0);
	EXPECT_EQ(fs::file_size(home() / "up.bin"), kFileBytes);
	const std::int32_t downId = down.ID;
	const std::int32_t upId = up.ID;
	ASSERT_TRUE(m_watch.waitUntil([&] { return m_watch.hasEnded(downId) && m_watch.hasEnded(upId); }, 60s));
	EXPECT_TRUE(transfers().empty());
	CServerStatus after;
	ASSERT_TRUE(server().getCurrentStatus(after, m_listenerId));
	EXPECT_EQ(after.activeListenerConnections, 0U);
}

} // namespace
