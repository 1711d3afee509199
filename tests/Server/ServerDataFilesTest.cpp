// The IP access list, backup servers and MIME map files of a server in
// process on its own data folder: changes made through the server's
// interface reach their files and come back in another server on the same
// folder, and a file that does not read at start is copied aside, left as
// it is and never saved over.

#include "Server/Server.h"

#include "ServerAPI/SyncServerSettings.h"
#include "XmlSerializers/XmlSerializers/MimeXMLSerializer.h"
#include "shared/Common/CharConvert.h"
#include "shared/Net/IPAccessManager.h"
#include "tests/Server/InProcessServerFixture.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr char kCorrupt[] = "<?xml version=\"1.0\"?><quillmar version=\"1.0\"><unfinished";

std::string fileText(const fs::path& file)
{
	std::ifstream in(file, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ServerDataFilesTest : public testsupport::InProcessServerTest {
protected:
	void SetUp() override
	{
		InProcessServerTest::SetUp();
		// As the server's start does.
		m_server->loadMimeMappings(mimeFile().wstring());
		m_server->loadBackupServers(backupServersFile().wstring());
	}

	fs::path ipAccessFile() const { return dataFolder() / "ip_access_2.0.xml"; }
	fs::path mimeFile() const { return dataFolder() / "mimemapping.xml"; }
	fs::path backupServersFile() const { return dataFolder() / "backup_servers_4.0.xml"; }

	// A second server on the same data folder, its files loaded as at start.
	std::unique_ptr<CServer> reopened()
	{
		auto other = std::make_unique<CServer>();
		const auto [initialized, ignored] = other->initialize(appFolder().wstring(), dataFolder().wstring(), nullptr);
		EXPECT_TRUE(initialized);
		other->loadAccountsAndBlockList();
		other->loadMimeMappings(mimeFile().wstring());
		other->loadBackupServers(backupServersFile().wstring());
		return other;
	}
};

TEST_F(ServerDataFilesTest, BlockedAddressesAndRangesAreSavedAndComeBackInAnotherServer)
{
	server().blockAddress(L"127.0.0.2");
	CIpAccessEntry range(IpAccessType::Range, CIPAddress(L"127.0.1.1"), CIPAddress(L"127.0.1.9"));
	range.setNote(L"lab machines");
	std::wstring error;
	ASSERT_TRUE(server().addIpRangeToAccessList(range, error)) << convert::WideToUtf8(error);
	ASSERT_TRUE(server().saveBlockList());
	const std::string text = fileText(ipAccessFile());
	EXPECT_NE(text.find("127.0.0.2"), std::string::npos) << text;
	EXPECT_NE(text.find("lab machines"), std::string::npos) << text;

	const auto other = reopened();
	const CIPAccessManager& list = other->getIpAccessManager();
	EXPECT_EQ(list.checkAddress(CIPAddress(L"127.0.0.2")), IpAccessCheck::Denied);
	EXPECT_EQ(list.checkAddress(CIPAddress(L"127.0.1.5")), IpAccessCheck::Denied);
	EXPECT_EQ(list.checkAddress(CIPAddress(L"127.0.0.1")), IpAccessCheck::NotListed);
	other->terminate();
}

TEST_F(ServerDataFilesTest, MimeMappingsAndBackupServersAreInTheirFilesAtOnce)
{
	// The first start wrote the built-in table.
	IServer::MimeMap mappings;
	ASSERT_TRUE(server().getMimeMappings(mappings));
	EXPECT_EQ(mappings.size(), 75U);
	EXPECT_EQ(mappings[L"html"], L"text/plain");
	EXPECT_TRUE(fs::exists(mimeFile()));

	mappings[L"webp"] = L"image/webp";
	mappings.erase(L"swf");
	std::wstring error;
	ASSERT_TRUE(server().setMimeMappings(mappings, error)) << convert::WideToUtf8(error);
	IServer::MimeMap inFile;
	ASSERT_TRUE(CMimeXMLSerializer::serializeXMLFromFile(mimeFile().wstring(), inFile));
	EXPECT_EQ(inFile, mappings);

	CSyncServerSettings settings;
	settings.enable = true;
	settings.syncIntervalMinutes = 30;
	CSyncServer partner(L"3f1c9a70-0000-4000-8000-00000000000a", L"backup.example", 8443, true, L"sync-admin",
		L"Backup-Pa55word-Clear");
	partner.include = CSyncServer::kIncludeAccounts | CSyncServer::kIncludeIpSettings;
	settings.servers.push_back(partner);
	ASSERT_TRUE(server().setBackupServers(settings));
	EXPECT_EQ(fileText(backupServersFile()).find("Backup-Pa55word-Clear"), std::string::npos);

	const auto other = reopened();
	IServer::MimeMap reread;
	ASSERT_TRUE(other->getMimeMappings(reread));
	EXPECT_EQ(reread, mappings);
	CSyncServerSettings back;
	ASSERT_TRUE(other->getBackupServers(back));
	EXPECT_TRUE(back.enable);
	EXPECT_EQ(back.syncIntervalMinutes, 30);
	ASSERT_EQ(back.servers.size(), 1U);
	EXPECT_EQ(back.servers[0].guid, partner.guid);
	EXPECT_EQ(back.servers[0].password, L"Backup-Pa55word-Clear");
	EXPECT_EQ(back.servers[0].include, partner.include);
	other->terminate();
}

TEST_F(ServerDataFilesTest, AFileThatDoesNotReadIsCopiedAsideAndNeverSavedOver)
{
	struct Case {
		const char* name;
		fs::path file;
		CServer::DataFile kind;
		std::function<void(CServer&)> load;
		std::function<bool(CServer&)> change; // a change that saves the file
	};
	const Case cases[] = {
		{"IP access", ipAccessFile(), CServer::DataFile::IpAccess, [](CServer& s) { s.loadBlockList(); },
			[](CServer& s) {
				s.blockAddress(L"192.0.2.44");
				return s.saveBlockList();
			}},
		{"MIME map", mimeFile(), CServer::DataFile::MimeMap,
			[this](CServer& s) { s.loadMimeMappings(mimeFile().wstring()); },
			[](CServer& s) {
				std::wstring error;
				return s.setMimeMappings({{L"txt", L"text/plain"}}, error);
			}},
		{"backup servers", backupServersFile(), CServer::DataFile::BackupServers,
			[this](CServer& s) { s.loadBackupServers(backupServersFile().wstring()); },
			[](CServer& s) { return s.setBackupServers(CSyncServerSettings{}); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string corrupt = kCorrupt;
		{
			std::ofstream(c.file, std::ios::binary | std::ios::trunc) << corrupt;
		}
		const fs::path copy = c.file.string() + ".1.backup";
		logtest::LogCapture capture(L"server");
		c.load(*m_server);
		EXPECT_FALSE(m_server->isDataFileLoaded(c.kind));
		EXPECT_EQ(fileText(copy), corrupt);
		const auto errors = capture.texts(log4cxx::Level::ERROR_INT);
		const bool namesCopy = std::any_of(errors.begin(), errors.end(), [&](const std::wstring& line) {
			return line.find(copy.wstring()) != std::wstring::npos;
		});
		EXPECT_TRUE(namesCopy);
		if (c.kind == CServer::DataFile::IpAccess) {
			const bool notInForce = std::any_of(errors.begin(), errors.end(), [](const std::wstring& line) {
				return line.find(L"The IP access list is not in force") != std::wstring::npos;
			});
			EXPECT_TRUE(notInForce);
		}
		EXPECT_FALSE(c.change(*m_server));
		EXPECT_EQ(fileText(c.file), corrupt);
	}
	// Nor does a save of the accounts with the block list.
	m_server->saveAccountsAndBlockList();
	for (const Case& c : cases)
		EXPECT_EQ(fileText(c.file), kCorrupt) << c.name;
	EXPECT_EQ(fileText(ipAccessFile()).find("192.0.2.44"), std::string::npos);
}

} // namespace
