#pragma once

// FTP sessions as the server runs them, for the FTP command tests: a real
// FTP listener (the listener rig's fake server for admission), the real
// account policy and login pipeline over a fresh state folder with one
// native account, and a small line-oriented FTP client.

#include "Server/Ftp/FTPHandler.h"
#include "Server/Ftp/FtpUser.h"
#include "Server/ListenerDefaultOptions.h"
#include "Server/Ftp/PassiveModePortSelector.h"
#include "Server/QuillmarAccountPolicy.h"
#include "platform/ProcessSpawn.h"
#include "platform/UniqueFd.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Net/ConnectionMeta.h"
#include "shared/Net/ListenerTypes.h"
#include "tests/Server/ClientAuthenticationTestSupport.h"
#include "tests/Server/ListenerRig.h"
#include "tests/shared/Net/FakeNetServices.h"
#include "tests/shared/Net/LoopbackPair.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ftptest {

using namespace std::chrono_literals;

inline constexpr char kWelcome[] = "220-Quillmar test server\r\n220 Ready\r\n";
inline constexpr char kGoodbye[] = "221 See you\r\n";
inline constexpr wchar_t kUser[] = L"alice";
inline constexpr wchar_t kPassword[] = L"Corr3ct-H0rse-Battery";

// The server side the account policy forwards to: fixed protocol texts, a
// real passive port selector, and records of the denial-of-service checks
// and session events.
class FtpNetServices : public fakenet::FakeNetServices
{
public:
	void getProtocolMessage(std::int32_t protocol, std::int32_t kind, std::wstring& text) override {
		if (kind == 0)
			text = convert::Utf8ToWide(kWelcome);
		else if (kind == 1)
			text = convert::Utf8ToWide(kGoodbye);
		else
			FakeNetServices::getProtocolMessage(protocol, kind, text);
	}
	std::int32_t getNextPassivePort() override {
		std::lock_guard lock(m_mutex);
		return selector ? selector->nextPort() : 0;
	}
	bool checkDoS(const CIPAddress&, const std::wstring& reason) override {
		std::lock_guard lock(m_mutex);
		m_dosReasons.push_back(reason);
		return false;
	}
	void raiseSessionEvent(std::int32_t kind, const CConnectionMeta& session) override {
		std::lock_guard lock(m_mutex);
		m_sessionEvents.emplace_back(kind, session.getUser());
	}
	void setPassiveRange(std::int32_t first, std::int32_t last) {
		std::lock_guard lock(m_mutex);
		selector = std::make_unique<CPassiveModePortSelector>(first, last);
		selector->setRange(first, last, first);
	}
	std::vector<std::wstring> dosReasons() {
		std::lock_guard lock(m_mutex);
		return m_dosReasons;
	}
	std::vector<std::pair<std::int32_t, std::wstring>> sessionEvents() {
		std::lock_guard lock(m_mutex);
		return m_sessionEvents;
	}

private:
	std::mutex m_mutex; // guards the selector and the records
	std::unique_ptr<CPassiveModePortSelector> selector;
	std::vector<std::wstring> m_dosReasons;
	std::vector<std::pair<std::int32_t, std::wstring>> m_sessionEvents;
};

// Waits up to the limit for the predicate.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 10s) {
	const auto end = std::chrono::steady_clock::now() + limit;
	while (std::chrono::steady_clock::now() < end) {
		if (predicate())
			return true;
		std::this_thread::sleep_for(20ms);
	}
	return predicate();
}

// A plain-socket FTP client that reads whole (multi-line) replies.
class FtpClient
{
public:
	explicit FtpClient(unsigned port, const char* from = nullptr) : m_fd(loopback::connectClient(port, from)) {}

	bool valid() const { return m_fd.valid(); }
	int fd() const { return m_fd.get(); }

	void send(const std::string& bytes) {
		std::size_t sent = 0;
		while (sent < bytes.size()) {
			const ssize_t written = ::send(m_fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
			if (written <= 0)
				return;
			sent += static_cast<std::size_t>(written);
		}
	}

	// The next complete reply, line ends included; what arrived so far when
	// the limit passes or the server closes.
	std::string reply(std::chrono::milliseconds limit = 10s) {
		const auto end = std::chrono::steady_clock::now() + limit;
		for (;;) {
			const std::size_t length = completeReplyLength();
			if (length != 0) {
				std::string text = m_pending.substr(0, length);
				m_pending.erase(0, length);
				return text;
			}
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
			if (left.count() <= 0 || !readMore(left))
				return std::exchange(m_pending, std::string());
		}
	}

	std::string command(const std::string& line, std::chrono::milliseconds limit = 10s) {
		send(line + "\r\n");
		return reply(limit);
	}

	// True when the server closed the connection within the limit.
	bool closedWithin(std::chrono::milliseconds limit) { return loopback::waitForClose(m_fd.get(), limit); }

private:
	// The length of the first complete reply in the pending bytes; 0 when
	// there is none yet.
	std::size_t completeReplyLength() const {
		if (m_pending.size() < 4)
			return 0;
		const bool multiLine = m_pending[3] == '-';
		const std::string code = m_pending.substr(0, 3);
		std::size_t start = 0;
		while (start < m_pending.size()) {
			const std::size_t end = m_pending.find("\r\n", start);
			if (end == std::string::npos)
				return 0;
			const bool last = !multiLine
				|| (end - start >= 4 && m_pending.compare(start, 3, code) == 0 && m_pending[start + 3] == ' ');
			if (last)
				return end + 2;
			start = end + 2;
		}
		return 0;
	}

	bool readMore(std::chrono::milliseconds limit) {
		pollfd entry{m_fd.get(), POLLIN, 0};
		if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0)
			return false;
		char buffer[4096];
		const ssize_t count = ::recv(m_fd.get(), buffer, sizeof buffer, 0);
		if (count <= 0)
			return false;
		m_pending.append(buffer, static_cast<std::size_t>(count));
		return true;
	}

	platform::UniqueFd m_fd;
	std::string m_pending;
};

// Runs a Python script with the system interpreter; its output.
inline std::string runPython(const std::string& script, const std::vector<std::string>& arguments) {
	std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	int exitCode = -1;
	std::string output;
	platform::runProgram(argv, exitCode, &output);
	return output;
}

class FtpSessionFixture : public authtest::LoginPipelineTest
{
protected:
	void SetUp() override {
		authtest::LoginPipelineTest::SetUp();
		policy.setServices(nullptr, &net, &authentication);
		addUser(makeUser(kUser, kPassword));
	}
	void TearDown() override {
		rig.stop();
		authtest::LoginPipelineTest::TearDown();
	}

	// Starts an FTP listener on 127.0.0.1 with the options and the server's
	// default FTP settings (changed by the caller's function first).
	template <typename Configure>
	std::shared_ptr<CFtpHandler> startFtp(const CInterfaceOpts& options, bool implicitTls, Configure configure) {
		auto handler = std::make_shared<CFtpHandler>(static_cast<std::int32_t>(++m_listenerId),
			CIPAddress(L"127.0.0.1"), 0, implicitTls, rig.services, &policy);
		CQuillmarConfig settings;
		configure(settings);
		handler->updateSettings(settings);
		handler->updateListenerOptions(options);
		port = rig.listen(handler, m_listenerId);
		return handler;
	}
	std::shared_ptr<CFtpHandler> startFtp(const CInterfaceOpts& options = CInterfaceOpts{}, bool implicitTls = false) {
		return startFtp(options, implicitTls, [](CQuillmarConfig&) {});
	}

	// A client that has read the welcome.
	std::unique_ptr<FtpClient> connectClient(const char* from = nullptr) {
		auto client = std::make_unique<FtpClient>(port, from);
		EXPECT_EQ(client->reply(), kWelcome);
		return client;
	}

	std::unique_ptr<FtpClient> loggedInClient() {
		auto client = connectClient();
		EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
		EXPECT_EQ(client->command("PASS " + convert::WideToUtf8(kPassword)), "230 Password Ok, User logged in\r\n");
		return client;
	}

	FtpNetServices net;
	CQuillmarAccountPolicy policy;
	listenerrig::Rig rig;
	unsigned port = 0;

private:
	unsigned m_listenerId = 0;
};

} // namespace ftptest
