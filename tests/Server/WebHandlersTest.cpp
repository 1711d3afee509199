#include "Server/HttpHandler.h"
#include "Server/SftpHandler.h"
#include "Server/WebAdminHandler.h"
#include "Server/WebAdminSessionManager.h"

#include "platform/UniqueFd.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Net/ClientServices.h"
#include "shared/Net/ConnectionMeta.h"
#include "tests/Server/ListenerRig.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records the session hooks.
class RecordingClientServices : public IClientServices
{
public:
	void sessionEvent(std::int32_t kind, const CConnectionMeta& session) override {
		std::lock_guard lock(mutex);
		events.emplace_back(kind, session.getUser());
	}
	void fileTransferEnded(const CConnectionMeta&, const CTransferredFileMeta&) override {}
	std::mutex mutex; // guards events
	std::vector<std::pair<std::int32_t, std::wstring>> events;
};

bool staysOpen(int fd, std::chrono::milliseconds period) {
	bool closed = false;
	loopback::readUntilQuiet(fd, period, &closed);
	return !closed;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3s) {
	const auto end = std::chrono::steady_clock::now() + limit;
	while (!condition() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(10ms);
	return condition();
}

class WebAdminHandlerTest : public ::testing::Test
{
protected:
	std::shared_ptr<CWebAdminHandler> makeHandler(unsigned id, const std::wstring& perRunId) {
		return std::make_shared<CWebAdminHandler>(static_cast<std::int32_t>(id), CIPAddress(L"127.0.0.1"), 0,
			L"server", L"/opt/app/webadmin", false, L"/var/data", rig.services, nullptr, perRunId);
	}
	listenerrig::Rig rig;
};

TEST_F(WebAdminHandlerTest, TheDedicatedListenerSkipsTheAddressCheck) {
	rig.services.accessManager.addAddress(CIPAddress(L"127.0.0.2"), false);
	logtest::LogCapture capture(L"http", log4cxx::Level::getDebug());
	const unsigned dedicated = rig.listen(makeHandler(1, L"run-identifier"), 1);
	const unsigned ordinary = rig.listen(makeHandler(2, L""), 2);

	platform::UniqueFd admitted(loopback::connectClient(dedicated, "127.0.0.2"));
	EXPECT_TRUE(staysOpen(admitted.get(), 500ms));
	EXPECT_TRUE(waitFor([&] { return rig.services.manager.size() == 1; }));
	// Not counted as a connection of the listener.
	EXPECT_FALSE(rig.services.lastCounted.load());

	platform::UniqueFd refused(loopback::connectClient(ordinary, "127.0.0.2"));
	EXPECT_TRUE(loopback::waitForClose(refused.get(), 3s));
	EXPECT_EQ(rig.services.manager.size(), 1u);

	// The refused socket closes before its log line is written.
	const auto logged = [&](int level, const std::wstring& start, const std::wstring& end) {
		return waitFor([&] {
			const auto lines = capture.texts(level);
			return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& line) {
				return line.rfind(start, 0) == 0 && line.size() >= end.size()
					&& line.compare(line.size() - end.size(), end.size(), end) == 0;
			});
		});
	};
	EXPECT_TRUE(logged(log4cxx::Level::DEBUG_INT,
		L"Incoming connection request on HTTP administration listener 1 at 127.0.0.1:0 accepted from 127.0.0.2:", L""));
	EXPECT_TRUE(logged(log4cxx::Level::INFO_INT,
		L"Incoming connection request on HTTP administration listener 2 at 127.0.0.1:0 rejected from 127.0.0.2:",
		L" because address is blocked"));
}

TEST_F(WebAdminHandlerTest, SettingsReachTheRouterAndTheSessionTable) {
	auto handler = makeHandler(1, L"");
	CQuillmarConfig configuration;
	configuration.setString(L"advanced.http.tempUploadDir", L"");
	configuration.setBool(L"general.admin.session.useTimeout", true);
	configuration.setUInt(L"general.admin.session.timeout", 600);
	configuration.setInt(L"advanced.http.zipCompression", 5);
	handler->updateSettings(configuration);
	EXPECT_EQ(handler->getSettings().tempUploadDir, L"/var/data/tempFiles");
	EXPECT_EQ(CWebAdminSessionManager::instance().getTempUploadDir(), L"/var/data/tempFiles");
	EXPECT_EQ(CWebAdminSessionManager::instance().getSessionTimeout(), 600u);
	EXPECT_EQ(handler->getRouter().getSettings().zipCompressionLevel, 5);

	configuration.setString(L"advanced.http.tempUploadDir", L"/srv/uploads");
	configuration.setBool(L"general.admin.session.useTimeout", false);
	handler->updateSettings(configuration);
	EXPECT_EQ(handler->getSettings().tempUploadDir, L"/srv/uploads");
	EXPECT_EQ(CWebAdminSessionManager::instance().getSessionTimeout(), 0u);

	CInterfaceOpts options;
	options.defaultTheme = L"dark";
	options.defaultDirList = 25;
	options.redirectToHttpsPort = 8443;
	handler->updateListenerOptions(options);
	EXPECT_EQ(handler->getRouter().getSettings().defaultTheme, L"dark");
	EXPECT_EQ(handler->getRouter().getSettings().defaultDirList, 25);
	EXPECT_EQ(handler->getRouter().getRedirectPort(), 8443);
	EXPECT_EQ(handler->getRouter().getPageTemplate(), L"index.tpl");
}

TEST_F(WebAdminHandlerTest, TheSweepLogsOnlyFullyLoggedInAdministrators) {
	CWebAdminSessionManager& sessions = CWebAdminSessionManager::instance();
	sessions.clear();
	sessions.setSessionTimeout(60);
	const std::int64_t now = CUserConnection::now();
	sessions.addSession({3, L"root", now - 120});
	sessions.addSession({1, L"halfway", now - 120});
	sessions.addSession({3, L"active", now});
	logtest::LogCapture capture(L"http");
	CWebAdminHandler::sessionCleanupTask(nullptr);
	EXPECT_EQ(capture.texts(), std::vector<std::wstring>{L"An HTTP/S session for admin 'root' has expired due to inactivity"});
	EXPECT_TRUE(sessions.takeExpiredSessions(now).empty());
	sessions.clear();
	sessions.setSessionTimeout(0);
}

TEST(HttpHandlerTest, SettingsAndListenerOptionsFillTheRecord) {
	fakenet::FakeNetServices services;
	CHttpHandler handler(1, CIPAddress(L"0.0.0.0"), 80, L"a", L"b", false, services, nullptr);
	CQuillmarConfig configuration;
	configuration.setBool(L"general.http.session.useTimeout", false);
	configuration.setUInt(L"general.http.session.timeout", 900);
	configuration.setBool(L"locale.escapeHTML", true);
	handler.updateSettings(configuration);
	EXPECT_EQ(handler.getSessionManager().getSessionTimeout(), 0u);
	EXPECT_TRUE(handler.getSettings().escapeHtml);
	configuration.setBool(L"general.http.session.useTimeout", true);
	handler.updateSettings(configuration);
	EXPECT_EQ(handler.getSessionManager().getSessionTimeout(), 900u);

	CInterfaceOpts options;
	options.setFlag(InterfaceOptionFlag::showWelcome, true);
	options.companyName = L"Acme \u00c9";
	options.redirectToHttpsPort = 444;
	handler.updateListenerOptions(options);
	EXPECT_TRUE(handler.getSettings().showWelcome);
	EXPECT_EQ(handler.getSettings().companyName, "Acme \xc3\x89");
	EXPECT_TRUE(handler.getSessionManager().getSettings().showWelcome);
	EXPECT_EQ(handler.getSessionManager().getRedirectPort(), 444);
	// A later settings update keeps the listener's members.
	handler.updateSettings(configuration);
	EXPECT_TRUE(handler.getSettings().showWelcome);
}

TEST(HttpHandlerTest, RemovedSessionsAreReportedAsLogOffs) {
	fakenet::FakeNetServices services;
	RecordingClientServices hooks;
	CHttpHandler handler(1, CIPAddress(L"0.0.0.0"), 443, L"a", L"b", true, services, &hooks);
	handler.getSessionManager().setSessionTimeout(60);
	const std::int64_t now = CUserConnection::now();
	auto session = [&](bool loggedIn, const wchar_t* user, const wchar_t* source, std::int64_t idle) {
		auto s = std::make_shared<CHttpSession>();
		s->loggedIn = loggedIn;
		s->userName = user;
		s->authenticationSourceId = source;
		s->lastActivity = now - idle;
		handler.getSessionManager().addSession(s);
	};
	session(true, L"idle", L"native", 120);
	session(false, L"anonymous", L"native", 120);
	session(true, L"busy", L"native", 5);
	session(true, L"gone", L"ldap", 5);

	logtest::LogCapture capture(L"http");
	handler.sweepExpiredSessions(now);
	handler.removeAccountSessions(L"gone", L"ldap");
	handler.removeAccountSessions(L"busy", L"other-source");
	EXPECT_EQ(capture.texts(), (std::vector<std::wstring>{
		L"An HTTP/S session for user 'idle' has expired due to inactivity",
		L"An HTTP/S session for user 'gone' has expired due to account being deleted/disabled"}));
	ASSERT_EQ(hooks.events.size(), 2u);
	EXPECT_EQ(hooks.events[0], std::make_pair(IClientServices::kLoggedOff, std::wstring(L"idle")));
	EXPECT_EQ(hooks.events[1], std::make_pair(IClientServices::kLoggedOff, std::wstring(L"gone")));
}

TEST(HttpHandlerTest, ConnectionsAreAdmittedAndCounted) {
	listenerrig::Rig rig;
	auto handler = std::make_shared<CHttpHandler>(4, CIPAddress(L"127.0.0.1"), 0, L"a", L"b", false, rig.services, nullptr);
	const unsigned port = rig.listen(handler, 4);
	platform::UniqueFd client(loopback::connectClient(port));
	EXPECT_TRUE(waitFor([&] { return rig.services.getCurrentConnectionCount(4) == 1; }));
	EXPECT_TRUE(rig.services.lastCounted.load());
	EXPECT_TRUE(staysOpen(client.get(), 300ms));
}

TEST(SftpHandlerTest, SettingsUpdateFillsTheSshRecord) {
	fakenet::FakeNetServices services;
	CSshSettings initial;
	initial.duoHost = L"before";
	CSftpHandler handler(1, CIPAddress(L"0.0.0.0"), 22, initial, services, nullptr);
	EXPECT_EQ(handler.getSettings().duoHost, L"before");
	CQuillmarConfig configuration;
	configuration.setBool(L"general.getOwnerGroupInfo", true);
	configuration.setBool(L"general.ssh_sftp.useLegacyHandles", false);
	configuration.setBool(L"general.ssh_sftp.noExclusiveWriteLock", true);
	configuration.setBool(L"secure.ssh.requireStrictKex", true);
	configuration.setString(L"secure.mfa.providers.DUO.host", L"api.example");
	configuration.setString(L"secure.ssh.macList", L"hmac-sha2-256");
	handler.updateSettings(configuration);
	const CSshSettings settings = handler.getSettings();
	EXPECT_EQ(settings.sftpOptions, CSshSettings::kOwnerGroupInfo | CSshSettings::kNoExclusiveWriteLock);
	EXPECT_TRUE(settings.requireStrictKex);
	EXPECT_EQ(settings.duoHost, L"api.example");
	EXPECT_EQ(settings.algorithms.mac, std::vector<std::wstring>{L"hmac-sha2-256"});
	EXPECT_FALSE(settings.algorithms.keyExchange.empty());
}

TEST(SftpHandlerTest, ABlockedAddressIsClosedWithoutAReply) {
	listenerrig::Rig rig;
	rig.services.accessManager.addAddress(CIPAddress(L"127.0.0.2"), false);
	auto handler = std::make_shared<CSftpHandler>(5, CIPAddress(L"127.0.0.1"), 0, CSshSettings{}, rig.services, nullptr);
	const unsigned port = rig.listen(handler, 5);
	platform::UniqueFd blocked(loopback::connectClient(port, "127.0.0.2"));
	bool closed = false;
	EXPECT_EQ(loopback::readUntilQuiet(blocked.get(), 4s, &closed), "");
	EXPECT_TRUE(closed);
	platform::UniqueFd allowed(loopback::connectClient(port, "127.0.0.1"));
	EXPECT_TRUE(waitFor([&] { return rig.services.getCurrentConnectionCount(5) == 1; }));
}

} // namespace
