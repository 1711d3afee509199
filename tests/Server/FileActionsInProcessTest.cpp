// File-operation actions end to end: the server runs in this process on a
// scratch data folder and a locked block of ports, curl uploads over FTP,
// and a File Transfer rule that keeps "*.txt" makes a folder named by the
// uploader under archive/ and copies each upload into it.

#include "Server/Server.h"

#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/EventTargets.h"
#include "shared/Events/FileOpEventSink.h"
#include "shared/Events/StringEventFilter.h"
#include "shared/Security/SSLUtils.h"
#include "tests/Server/InProcessFtpFiles.h"
#include "tests/TestFiles.h"
#include "tests/TestPaths.h"
#include "tests/e2e/ProgramProcess.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Events/RecordingEventSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kUser[] = "alice";
constexpr char kPassword[] = "Archive-Rule-7";

// A recording sink that wakes the test each time it is called.
class SignallingSink : public eventtest::RecordingEventSink {
public:
	EventSinkResult sendEvent(const CSystemEvent& event, EventTargetPtr target, const std::wstring& ruleName,
	                          const EventVariableList& variables, const EventSinkMap& sinks) override
	{
		EventSinkResult result = RecordingEventSink::sendEvent(event, target, ruleName, variables, sinks);
		{
			const std::lock_guard<std::mutex> lock(m_lock);
			++m_calls;
		}
		m_changed.notify_all();
		return result;
	}

	bool waitForCalls(std::size_t count)
	{
		std::unique_lock<std::mutex> lock(m_lock);
		return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_calls >= count; });
	}

private:
	std::mutex m_lock; // guards m_calls
	std::condition_variable m_changed;
	std::size_t m_calls = 0;
};

class FileActionsInProcessTest : public testsupport::StateDirTest {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

	void SetUp() override
	{
		testsupport::StateDirTest::SetUp();
		ASSERT_TRUE(m_ports.valid()) << "no free block of ports";
		fs::create_directories(dataFolder());
		fs::create_directories(home());
		inprocessftp::writeNativeUser(dataFolder(), kUser, kPassword, home());
		inprocessftp::writeFtpListeners(dataFolder(), m_ports.listenerPort(0));
		::setenv(CLocalConfigurationService::kAdminListenerPortVariable,
		         std::to_string(m_ports.listenerPort(3)).c_str(), 1);
		m_server = std::make_unique<CServer>();
		const auto [firstPassive, lastPassive] = m_ports.passiveRange();
		inprocessftp::startServer(*m_server, appFolder(), dataFolder(), firstPassive, lastPassive);
	}

	void TearDown() override
	{
		if (m_server) {
			m_server->stopServer();
			m_server->terminate();
			m_server.reset();
		}
		::unsetenv(CLocalConfigurationService::kAdminListenerPortVariable);
		testsupport::StateDirTest::TearDown();
	}

	fs::path appFolder() const { return fs::path(stateDir()) / "app"; }
	fs::path dataFolder() const { return fs::path(stateDir()) / "data"; }
	fs::path home() const { return fs::path(stateDir()) / "home"; }
	fs::path archive() const { return fs::path(stateDir()) / "archive"; }

	// Uploads the local file under the name through curl; true on success.
	bool upload(const fs::path& local, const std::string& name) const
	{
		const std::string command = "curl -s -S --ftp-pasv -T '" + local.string() + "' 'ftp://" + kUser + ":" +
		                            kPassword + "@127.0.0.1:" + std::to_string(m_ports.listenerPort(0)) + "/" +
		                            name + "'";
		return std::system(command.c_str()) == 0;
	}

	// The rule: keep "*.txt", make archive/{{U}}, copy the upload in, then
	// tell the test.
	EventRuleList archiveRule(const std::shared_ptr<SignallingSink>& done) const
	{
		auto rule = std::make_shared<CFileTransferRule>(L"{archive}", L"archive uploads");
		auto keepText = std::make_shared<CStringEventFilter>();
		keepText->setFilterValue(L"LFN", kEndsWith, L".txt");
		rule->addFilter(keepText);
		rule->filterMode = kMatchAllOf;

		auto makeFolder = std::make_shared<CFileOpEventTarget>();
		makeFolder->guid = L"{make}";
		makeFolder->sinkID = eventsink::kFileOpGuid;
		makeFolder->op = kCreateDir;
		makeFolder->pathFrom = archive().wstring() + L"/{{U}}";
		makeFolder->createIntermediateFolders = true;
		rule->addTarget(makeFolder);

		auto copy = std::make_shared<CFileOpEventTarget>();
		copy->guid = L"{copy}";
		copy->sinkID = eventsink::kFileOpGuid;
		copy->op = kCopyFile;
		copy->pathFrom = L"{{LPNT}}/{{LFN}}";
		copy->pathTo = archive().wstring() + L"/{{U}}";
		copy->failCopyIfExist = true;
		copy->failureTarget = eventtest::recordedAction(L"{copy-failed}", done->guid);
		rule->addTarget(copy);
		rule->addTarget(eventtest::recordedAction(L"{done}", done->guid));
		return {rule};
	}

	e2e::PortBlock m_ports;
	std::unique_ptr<CServer> m_server;
	logtest::LogCapture m_events{L"server.events", log4cxx::Level::getDebug()};
};

TEST_F(FileActionsInProcessTest, TextUploadsAreCopiedByteIdenticalIntoTheUploadersArchiveFolder)
{
	auto done = std::make_shared<SignallingSink>();
	EventSinkMap sinks{{eventsink::kFileOpGuid, std::make_shared<CFileOpEventSink>()}, {done->guid, done}};
	ASSERT_TRUE(m_server->setEventRules(sinks, archiveRule(done), CEventSettings(), false));

	const fs::path local = fs::path(stateDir()) / "local.bin";
	std::string bytes;
	for (int i = 0; i < 70000; ++i)
		bytes += static_cast<char>(i * 31 % 251);
	testfiles::writeFile(local, bytes);

	const std::vector<std::string> names{"report.txt", "semi;colon.txt", "$(x).txt", "data.bin"};
	for (const std::string& name : names)
		ASSERT_TRUE(upload(local, name)) << name;
	// The upload that is not kept goes through no action; the three kept
	// ones end with the last action.
	ASSERT_TRUE(done->waitForCalls(3));
	EXPECT_EQ(done->actionGuids(), (std::vector<std::wstring>{L"{done}", L"{done}", L"{done}"}));

	for (const char* name : {"report.txt", "semi;colon.txt", "$(x).txt"})
		EXPECT_EQ(testfiles::readFile(archive() / kUser / name), bytes) << name;
	EXPECT_FALSE(fs::exists(archive() / kUser / "data.bin"));
	EXPECT_EQ(std::distance(fs::directory_iterator(archive()), fs::directory_iterator()), 1);
	EXPECT_TRUE(m_events.contains(L" executed successfully"));

	// A second upload of a kept name: the copy refuses to replace, its
	// failure action runs and later events still run their rules.
	ASSERT_TRUE(upload(local, "report.txt"));
	ASSERT_TRUE(done->waitForCalls(5));
	const std::vector<std::wstring> calls = done->actionGuids();
	EXPECT_EQ(std::vector<std::wstring>(calls.begin() + 3, calls.end()),
	          (std::vector<std::wstring>{L"{copy-failed}", L"{done}"}));
	EXPECT_TRUE(m_events.contains(L" and fail if the destination exists failed: "));
}

} // namespace
