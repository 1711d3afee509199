// The backup servers file: the schedule and partner servers through a real
// file validated against the generated schema, the include masks, the
// protected passwords, the reader's rules for missing parts, and what a
// missing or unreadable file leaves.

#include "ServerAPI/SyncXMLSerializer.h"

#include "ServerAPI/SyncServerSettings.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/EncryptData.h"
#include "tests/ServerAPI/AccountXmlTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <string>

namespace {

using schematest::readFile;
using schematest::writeFile;

constexpr char kSyncHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
							 "<quillmar xmlns:ns1=\"http://schemas.quillmar.net/common\" version=\"1.0\">";
constexpr char kSyncConfig[] =
	"<ns1:config><ns1:enable>true</ns1:enable><ns1:syncIntervalMinutes>15</ns1:syncIntervalMinutes>"
	"<ns1:syncOnServerChange>true</ns1:syncOnServerChange></ns1:config>";

// A server element with every required member; `guid` and `include` are
// put in as given (empty: left out).
std::string serverElement(const std::string& guid, const std::string& include, const std::string& password = "")
{
	return "<ns1:server>" + guid +
		   "<ns1:host>backup.example</ns1:host><ns1:port>8443</ns1:port><ns1:useSSL>true</ns1:useSSL>"
		   "<ns1:username>sync-admin</ns1:username><ns1:password>" +
		   password +
		   "</ns1:password><ns1:enableSync>true</ns1:enableSync><ns1:lastSyncStatus>1</ns1:lastSyncStatus>"
		   "<ns1:lastSyncTime>2024-05-06T07:08:09Z</ns1:lastSyncTime>"
		   "<ns1:lastSyncStatusMessage>Synchronization Successful</ns1:lastSyncStatusMessage>" +
		   include + "</ns1:server>";
}

std::string syncDocument(const std::string& servers, const std::string& config = kSyncConfig)
{
	return std::string(kSyncHead) + config + "<ns1:servers>" + servers + "</ns1:servers></quillmar>\n";
}

CSyncServer partner(const wchar_t* guid, const wchar_t* host, const wchar_t* password)
{
	CSyncServer server(guid, host, 9443, true, L"sync-admin", password);
	server.enableSync = true;
	server.includePassivePortRange = true;
	server.lastSyncTime = 1714979289;
	server.lastSyncStatus = CSyncServer::kSyncStatusFail;
	server.lastSyncStatusMessage = L"Unable to connect & <retry>";
	return server;
}

void expectSameServer(const CSyncServer& read, const CSyncServer& wanted)
{
	EXPECT_EQ(read.guid, wanted.guid);
	EXPECT_EQ(read.host, wanted.host);
	EXPECT_EQ(read.port, wanted.port);
	EXPECT_EQ(read.useSSL, wanted.useSSL);
	EXPECT_EQ(read.username, wanted.username);
	EXPECT_EQ(read.password, wanted.password);
	EXPECT_EQ(read.includePassivePortRange, wanted.includePassivePortRange);
	EXPECT_EQ(read.enableSync, wanted.enableSync);
	EXPECT_EQ(read.lastSyncStatus, wanted.lastSyncStatus);
	EXPECT_EQ(read.lastSyncTime, wanted.lastSyncTime);
	EXPECT_EQ(read.lastSyncStatusMessage, wanted.lastSyncStatusMessage);
	EXPECT_EQ(read.include, wanted.include);
}

class SyncXMLSerializerTest : public accountxmltest::DataFolderTest {};

TEST_F(SyncXMLSerializerTest, SettingsRoundTripThroughAFileThatValidatesAndHoldsNoClearPassword)
{
	CSyncServerSettings settings;
	settings.enable = true;
	settings.syncIntervalMinutes = 240;
	settings.syncOnServerChange = true;
	settings.servers.push_back(partner(L"0b7c1e9a-1111-4a4a-9b9b-000000000001", L"backup-one.example",
		L"Pa55-Backup-One"));
	CSyncServer second = partner(L"", L"backup-two.example", L"");
	second.useSSL = false;
	second.includePassivePortRange = false;
	second.lastSyncStatus = CSyncServer::kSyncStatusSuccess;
	second.include = CSyncServer::kIncludeAccounts | CSyncServer::kIncludeEvents | CSyncServer::kIncludeSavedReports;
	settings.servers.push_back(second);
	CSyncServer third = partner(L"g-3", L"backup-three.example", L"Thr33-\u00e9t\u00e9-secret");
	third.lastSyncStatus = 7; // no such status: written as unknown
	third.include = CSyncServer::kIncludeEverything;
	settings.servers.push_back(third);

	ASSERT_TRUE(CSyncXMLSerializer::serializeXMLToFile(settings, wpath("backup_servers_4.0.xml")));
	expectValid(path("backup_servers_4.0.xml"), "SyncServerType");
	const std::string text = readFile(path("backup_servers_4.0.xml"));
	for (const char* secret : {"Pa55-Backup-One", "Thr33-"})
		EXPECT_EQ(text.find(secret), std::string::npos) << secret;
	EXPECT_TRUE(text.find("<ns1:password></ns1:password>") != std::string::npos ||
				text.find("<ns1:password/>") != std::string::npos)
		<< "an empty password stays empty";
	// The password is the protected text of the program's key.
	const std::wstring protectedOne = CEncryptData(EVP_aes_128_cbc()).processString(L"Pa55-Backup-One", 1);
	EXPECT_NE(text.find(convert::WideToUtf8(protectedOne)), std::string::npos);

	CSyncServerSettings read;
	read.servers.resize(5);
	const CDataFileReadResult result = CSyncXMLSerializer::readFile(wpath("backup_servers_4.0.xml"), read);
	ASSERT_TRUE(result.loaded());
	EXPECT_TRUE(read.enable);
	EXPECT_EQ(read.syncIntervalMinutes, 240);
	EXPECT_TRUE(read.syncOnServerChange);
	ASSERT_EQ(read.servers.size(), 3U);
	// Every kind included is written as all thirteen attributes set.
	settings.servers[0].include = 0xFFF;
	third.include = 0xFFF;
	expectSameServer(read.servers[0], settings.servers[0]);
	expectSameServer(read.servers[1], second);
	third.lastSyncStatus = CSyncServer::kSyncStatusUnknown;
	expectSameServer(read.servers[2], third);
}

TEST_F(SyncXMLSerializerTest, IncludeMasksFollowTheAttributesThatAreThere)
{
	struct Case {
		const char* name;
		std::string include;
		std::int32_t expected;
	};
	const std::int32_t allButOverrides = 0xFFF & ~CSyncServer::kIncludeStorageOverrides;
	const Case cases[] = {
		{"no include element", "", CSyncServer::kIncludeEverything},
		{"no attribute", "<ns1:include/>", allButOverrides},
		{"storage overrides set", "<ns1:include storageOverrides=\"true\"/>", 0xFFF},
		{"users false, groups true", "<ns1:include users=\"false\" groups=\"true\"/>", allButOverrides},
		{"users and groups false", "<ns1:include users=\"false\" groups=\"false\"/>",
			allButOverrides & ~CSyncServer::kIncludeAccounts},
		{"admins false", "<ns1:include admins=\"false\"/>", allButOverrides & ~CSyncServer::kIncludeAdmins},
	};
	for (const Case& c : cases) {
		CSyncServerSettings read;
		ASSERT_TRUE(CSyncXMLSerializer::serializeXMLFromString(
			convert::Utf8ToWide(syncDocument(serverElement("<ns1:guid>g</ns1:guid>", c.include))), read))
			<< c.name;
		ASSERT_EQ(read.servers.size(), 1U) << c.name;
		EXPECT_EQ(read.servers[0].include, c.expected) << c.name;

		// Written back, every attribute is there; users and groups agree.
		std::wstring written;
		ASSERT_TRUE(CSyncXMLSerializer::serializeXMLToString(read, written));
		const std::string text = convert::WideToUtf8(written);
		const bool accounts = (c.expected & CSyncServer::kIncludeAccounts) != 0;
		const std::string users = accounts ? "users=\"true\"" : "users=\"false\"";
		const std::string groups = accounts ? "groups=\"true\"" : "groups=\"false\"";
		EXPECT_NE(text.find(users), std::string::npos) << c.name;
		EXPECT_NE(text.find(groups), std::string::npos) << c.name;
		EXPECT_NE(text.find("storageOverrides="), std::string::npos) << c.name;
	}
}

TEST_F(SyncXMLSerializerTest, AServerWithoutGuidGetsAFreshOneAndAnEmptyGuidStaysEmpty)
{
	const std::wstring document = convert::Utf8ToWide(
		syncDocument(serverElement("", "") + serverElement("<ns1:guid></ns1:guid>", "")));
	CSyncServerSettings first;
	ASSERT_TRUE(CSyncXMLSerializer::serializeXMLFromString(document, first));
	ASSERT_EQ(first.servers.size(), 2U);
	EXPECT_EQ(first.servers[0].guid.size(), 36U);
	EXPECT_TRUE(first.servers[1].guid.empty());
	EXPECT_FALSE(first.servers[0].includePassivePortRange);
	EXPECT_EQ(first.servers[0].lastSyncStatus, CSyncServer::kSyncStatusSuccess);
	CSyncServerSettings second;
	ASSERT_TRUE(CSyncXMLSerializer::serializeXMLFromString(document, second));
	EXPECT_NE(first.servers[0].guid, second.servers[0].guid) << "fresh on every read until saved";
}

TEST_F(SyncXMLSerializerTest, ADocumentThatBreaksTheSchemaLeavesTheSettingsAsTheyWere)
{
	const std::string documents[] = {
		std::string(kSyncHead) + "<ns1:servers/></quillmar>", // no config
		std::string(kSyncHead) + kSyncConfig + "</quillmar>",   // no servers
		syncDocument(serverElement("", "").replace(serverElement("", "").find("<ns1:port>"), 25, "")), // no port
		syncDocument(serverElement("", "<ns1:colour/>")),
		syncDocument(std::string(serverElement("", "")).replace(
			serverElement("", "").find(">1</ns1:lastSyncStatus>"), 2, ">Success")), // names compare with case
	};
	for (const std::string& document : documents) {
		CSyncServerSettings settings;
		settings.enable = true;
		settings.syncIntervalMinutes = 5;
		settings.servers.push_back(partner(L"keep", L"kept.example", L""));
		EXPECT_FALSE(CSyncXMLSerializer::serializeXMLFromString(convert::Utf8ToWide(document), settings)) << document;
		EXPECT_TRUE(settings.enable);
		EXPECT_EQ(settings.syncIntervalMinutes, 5);
		ASSERT_EQ(settings.servers.size(), 1U) << document;
		EXPECT_EQ(settings.servers[0].guid, L"keep");
	}
}

TEST_F(SyncXMLSerializerTest, APasswordThatDoesNotDecipherReadsEmptyWithAWarningNamingTheServer)
{
	logtest::LogCapture capture(L"server");
	CSyncServerSettings read;
	ASSERT_TRUE(CSyncXMLSerializer::serializeXMLFromString(
		convert::Utf8ToWide(syncDocument(serverElement("<ns1:guid>g</ns1:guid>", "", "bm90IGNpcGhlciB0ZXh0"))),
		read));
	ASSERT_EQ(read.servers.size(), 1U);
	EXPECT_TRUE(read.servers[0].password.empty());
	const auto warnings = capture.texts(log4cxx::Level::WARN_INT);
	ASSERT_EQ(warnings.size(), 1U);
	EXPECT_NE(warnings[0].find(L"backup.example:8443"), std::wstring::npos);
}

TEST_F(SyncXMLSerializerTest, AMissingFileIsCreatedAndAnUnreadableOneIsCopiedAsideAndKept)
{
	CSyncServerSettings settings;
	CDataFileReadResult result = CSyncXMLSerializer::readFile(wpath("backup_servers_4.0.xml"), settings);
	EXPECT_EQ(result.status, CDataFileReadResult::Missing);
	EXPECT_FALSE(result.ok);
	EXPECT_TRUE(result.defaultsSaved);
	expectValid(path("backup_servers_4.0.xml"), "SyncServerType");
	CSyncServerSettings read;
	read.syncIntervalMinutes = 1;
	ASSERT_TRUE(CSyncXMLSerializer::serializeXMLFromFile(wpath("backup_servers_4.0.xml"), read));
	EXPECT_EQ(read.syncIntervalMinutes, CSyncServerSettings::kDefaultIntervalMinutes);
	EXPECT_FALSE(read.enable);
	EXPECT_TRUE(read.servers.empty());

	const std::string corrupt = syncDocument(serverElement("", "")).substr(0, 120);
	writeFile(path("backup_servers_4.0.xml"), corrupt);
	result = CSyncXMLSerializer::readFile(wpath("backup_servers_4.0.xml"), read);
	EXPECT_EQ(result.status, CDataFileReadResult::Unparsable);
	EXPECT_TRUE(result.backedUp);
	EXPECT_FALSE(result.defaultsSaved);
	EXPECT_EQ(readFile(path("backup_servers_4.0.xml.1.backup")), corrupt);
	EXPECT_EQ(readFile(path("backup_servers_4.0.xml")), corrupt);
}

} // namespace

namespace {

// In a process of its own whose protection key setting is malformed: a save
// of a partner with a password fails and leaves the file as it was. Exits 0
// when it does.
[[noreturn]] void saveWithoutUsableKey(const std::string& file)
{
	writeFile(file, "previous content");
	CSyncServerSettings settings;
	settings.servers.push_back(partner(L"g", L"backup.example", L"Pa55-Never-Written"));
	const bool saved = CSyncXMLSerializer::serializeXMLToFile(settings, convert::Utf8ToWide(file));
	std::_Exit(!saved && readFile(file) == "previous content" ? 0 : 1);
}

using SyncXMLSerializerDeathTest = SyncXMLSerializerTest;

TEST_F(SyncXMLSerializerDeathTest, APasswordThatCannotBeProtectedFailsTheSave)
{
	// The key setting is read once per process: the child is a fresh one.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	::setenv("QUILLMAR_PROTECTION_KEY", "not-hexadecimal", 1);
	EXPECT_EXIT(saveWithoutUsableKey(path("backup_servers_4.0.xml")), ::testing::ExitedWithCode(0), "");
	::unsetenv("QUILLMAR_PROTECTION_KEY");
}

} // namespace
