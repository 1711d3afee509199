// The IP access list, MIME map and backup servers files with the real
// program. Changes are made through the server's interface by a server in
// process on the program's data folder (as an administration tool would
// before a restart); the program started on that folder then refuses a
// blocked client without a word while others log in, and keeps the files.
// A file of the three that does not read at start is copied aside and left
// as it is through a stop, while FTP is served.

#include "tests/e2e/FtpServerFixture.h"

#include "Server/Server.h"
#include "ServerAPI/SyncServerSettings.h"
#include "ServerAPI/SyncXMLSerializer.h"
#include "XmlSerializers/XmlSerializers/MimeXMLSerializer.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/Security/SSLUtils.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace e2e {
namespace {

// Connects from the source address and logs in as alice when welcomed.
// Prints "refused: <exception>" when the server closes the connection
// before a reply, "timeout" when it says nothing, else the welcome's and the
// login's codes.
constexpr char kSourceAddressScript[] = R"(
import ftplib, socket, sys
port, user, password, source = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
ftp = ftplib.FTP()
try:
    welcome = ftp.connect('127.0.0.1', port, timeout=20, source_address=(source, 0))
except socket.timeout:
    print('timeout')
    sys.exit(0)
except (EOFError, ConnectionError) as error:
    print('refused: ' + type(error).__name__)
    sys.exit(0)
print('welcome ' + welcome[:3])
print('login ' + ftp.login(user, password)[:3])
ftp.quit()
)";

const IServer::MimeMap& changedMimeMap()
{
	static const IServer::MimeMap map = [] {
		IServer::MimeMap m;
		CMimeXMLSerializer::setDefaultMappings(m);
		m[L"webp"] = L"image/webp";
		m.erase(L"swf");
		return m;
	}();
	return map;
}

constexpr wchar_t kPartnerPassword[] = L"Partner-Secret-4u";

class DataFilesE2ETest : public FtpServerFixture {
protected:
	void TearDown() override
	{
		FtpServerFixture::TearDown();
		if (m_stateRootSet)
			::unsetenv("QUILLMAR_PROGRAMDATA");
	}

	// Runs `change` on a server initialized in process on the program's
	// data folder with the three files loaded as at start, then ends it.
	void changeInProcess(const std::function<void(CServer&)>& change)
	{
		const fs::path root = dataFolder().parent_path().parent_path();
		const fs::path app = root / "app";
		fs::create_directories(app / "data" / "crypto");
		fs::copy_file(testpaths::sourceDir() / "data" / "crypto" / "dhx2048.pem",
			app / "data" / "crypto" / "dhx2048.pem", fs::copy_options::overwrite_existing);
		::setenv("QUILLMAR_PROGRAMDATA", root.c_str(), 1);
		m_stateRootSet = true;
		ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
		{
			CServer server;
			const auto [initialized, configuration] =
				server.initialize(app.wstring(), dataFolder().wstring(), nullptr);
			ASSERT_TRUE(initialized);
			ASSERT_TRUE(configuration.has_value());
			server.setConfiguration(*configuration);
			server.loadBlockList();
			server.loadMimeMappings(file("mimemapping.xml").wstring());
			server.loadBackupServers(file("backup_servers_4.0.xml").wstring());
			change(server);
			server.terminate();
		}
		clearGlobalSslContexts();
	}

	fs::path file(const std::string& name) const { return dataFolder() / name; }

	ShellResult connectFrom(const std::string& source) const
	{
		return runPython(kSourceAddressScript, {std::to_string(plainPort()), kUser, kPassword, source});
	}

	bool m_stateRootSet = false;
};

TEST_F(DataFilesE2ETest, ABlockedAddressAndRangeAreRefusedAfterARestartWhileOthersLogIn)
{
	ASSERT_NO_FATAL_FAILURE(changeInProcess([](CServer& server) {
		server.blockAddress(L"127.0.0.2");
		std::wstring error;
		ASSERT_TRUE(server.addIpRangeToAccessList(
			CIpAccessEntry(IpAccessType::Range, CIPAddress(L"127.0.0.20"), CIPAddress(L"127.0.0.29")), error));
		ASSERT_TRUE(server.saveBlockList());
	}));
	ASSERT_NO_FATAL_FAILURE(startServer());

	for (const char* source : {"127.0.0.2", "127.0.0.25"}) {
		const ShellResult blocked = connectFrom(source);
		EXPECT_EQ(blocked.status, 0) << blocked.output;
		EXPECT_EQ(blocked.output.rfind("refused: ", 0), 0U) << source << ": " << blocked.output;
	}
	// Addresses next to the blocked ones, and the usual one, log in.
	for (const char* source : {"127.0.0.1", "127.0.0.3", "127.0.0.30"}) {
		const ShellResult allowed = connectFrom(source);
		EXPECT_EQ(allowed.status, 0) << allowed.output;
		EXPECT_EQ(allowed.output, "welcome 220\nlogin 230\n") << source;
	}

	ASSERT_EQ(stopServer(), std::optional<int>(0));
	const std::string list = readFile(file("ip_access_2.0.xml"));
	EXPECT_NE(list.find("<address>127.0.0.2</address>"), std::string::npos) << list;
	EXPECT_NE(list.find("<addressFrom>127.0.0.20</addressFrom>"), std::string::npos) << list;
	EXPECT_NE(list.find("<addressTo>127.0.0.29</addressTo>"), std::string::npos) << list;
}

TEST_F(DataFilesE2ETest, MimeMappingsAndBackupServersAreInTheirFilesAtOnceAndComeBackAfterARestart)
{
	CSyncServerSettings partners;
	partners.enable = true;
	partners.syncIntervalMinutes = 45;
	CSyncServer partner(L"5d0c1a8e-2f3b-4c4d-8e9f-0a1b2c3d4e5f", L"backup.example", 8443, true, L"sync-admin",
		kPartnerPassword);
	partner.include = CSyncServer::kIncludeAccounts | CSyncServer::kIncludeEvents;
	partners.servers.push_back(partner);

	ASSERT_NO_FATAL_FAILURE(changeInProcess([&](CServer& server) {
		std::wstring error;
		ASSERT_TRUE(server.setMimeMappings(changedMimeMap(), error));
		ASSERT_TRUE(server.setBackupServers(partners));
		// In the files at once.
		IServer::MimeMap inFile;
		EXPECT_TRUE(CMimeXMLSerializer::serializeXMLFromFile(file("mimemapping.xml").wstring(), inFile));
		EXPECT_EQ(inFile, changedMimeMap());
		CSyncServerSettings saved;
		EXPECT_TRUE(CSyncXMLSerializer::serializeXMLFromFile(file("backup_servers_4.0.xml").wstring(), saved));
		ASSERT_EQ(saved.servers.size(), 1U);
		EXPECT_EQ(saved.servers[0].password, kPartnerPassword);
	}));

	ASSERT_NO_FATAL_FAILURE(startServer());
	ASSERT_EQ(stopServer(), std::optional<int>(0));
	const std::string log = serverLog();
	EXPECT_EQ(log.find("load error"), std::string::npos) << log;
	// No file of the data folder, logs included, holds the clear password.
	for (const auto& entry : fs::recursive_directory_iterator(dataFolder())) {
		if (entry.is_regular_file()) {
			EXPECT_EQ(readFile(entry.path()).find("Partner-Secret"), std::string::npos) << entry.path();
		}
	}

	// The program read both and saved the backup servers at its stop.
	ASSERT_NO_FATAL_FAILURE(changeInProcess([&](CServer& server) {
		IServer::MimeMap mappings;
		ASSERT_TRUE(server.getMimeMappings(mappings));
		EXPECT_EQ(mappings, changedMimeMap());
		CSyncServerSettings back;
		ASSERT_TRUE(server.getBackupServers(back));
		EXPECT_TRUE(back.enable);
		EXPECT_EQ(back.syncIntervalMinutes, 45);
		ASSERT_EQ(back.servers.size(), 1U);
		EXPECT_EQ(back.servers[0].guid, partner.guid);
		EXPECT_EQ(back.servers[0].host, L"backup.example");
		EXPECT_EQ(back.servers[0].password, kPartnerPassword);
		EXPECT_EQ(back.servers[0].include, partner.include);
	}));
}

TEST_F(DataFilesE2ETest, UnreadableFilesAreCopiedAsideAndKeptThroughAStopWhileFtpIsServed)
{
	const std::pair<const char*, std::string> corrupt[] = {
		{"ip_access_2.0.xml", "<?xml version=\"1.0\"?><quillmar><blockList version=\"1\" mode=\"denyListed\"><item"},
		{"mimemapping.xml", "<?xml version=\"1.0\"?><quillmar version=\"1.0\"><ns1:mime><ns1:mapping>"},
		{"backup_servers_4.0.xml", "not XML at all \x01\x02"},
	};
	for (const auto& [name, bytes] : corrupt)
		writeFile(file(name), bytes);

	ASSERT_NO_FATAL_FAILURE(startServer());
	const ShellResult listing = lftp(FtpListener::plain, "cls -1");
	EXPECT_EQ(listing.status, 0) << listing.output;
	ASSERT_EQ(stopServer(), std::optional<int>(0));

	for (const auto& [name, bytes] : corrupt) {
		EXPECT_EQ(readFile(file(name)), bytes) << name;
		EXPECT_EQ(readFile(file(std::string(name) + ".1.backup")), bytes) << name;
	}
	const std::string log = serverLog();
	EXPECT_NE(log.find("The IP access list is not in force"), std::string::npos) << log;
	EXPECT_NE(log.find("mimemapping.xml.1.backup"), std::string::npos) << log;
}

} // namespace
} // namespace e2e
