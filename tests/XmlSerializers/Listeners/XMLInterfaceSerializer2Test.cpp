// Loading and saving the server's listeners through the listeners file:
// which of the file's listeners apply to this machine's addresses, default
// listeners for an address without any, the passive-address fix-up, and the
// merge of the server's list into the file by address and port.

#include "XmlSerializers/Listeners/XMLInterfaceSerializer2.h"

#include "XmlSerializers/Listeners/InterfaceXMLSerializer.h"
#include "tests/XmlSerializers/Listeners/ListenerFileTestSupport.h"
#include "tests/XmlSerializers/Listeners/ListenerTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "shared/Common/CharConvert.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace listenertest;
using schematest::readFile;
using schematest::writeFile;
namespace fs = std::filesystem;

CInterface listener(std::uint32_t type, const std::wstring& address, std::uint32_t port,
	std::int32_t passiveMode = CInterfaceOpts::kPassiveAuto)
{
	CInterface l = makeListener(type, address, port, 0x8 | 0x10);
	l.id = -1;
	l.options.passiveMode = passiveMode;
	l.options.passiveAddress = L"198.51.100.1";
	return l;
}

class ListenerSerializerObjectTest : public schematest::TempDirTest {
protected:
	void SetUp() override
	{
		schematest::TempDirTest::SetUp();
		startCrypto();
		m_file = convert::Utf8ToWide(path("listeners_7.0.xml"));
	}

	void writeListeners(const std::vector<CInterface>& listeners)
	{
		ASSERT_TRUE(CInterfaceXMLSerializer(L"").serializeXMLToFile(listeners, m_file));
	}

	std::vector<CInterface> fileListeners()
	{
		std::vector<CInterface> listeners;
		EXPECT_TRUE(CInterfaceXMLSerializer(L"").serializeXMLFromFile(m_file, listeners));
		return listeners;
	}

	// Default options by type: FTP, SFTP and HTTPS only.
	static CXMLInterfaceSerializer2::TypeDefaults defaults()
	{
		CXMLInterfaceSerializer2::TypeDefaults d;
		CInterfaceOpts ftp;
		ftp.port = 21;
		CInterfaceOpts sftp;
		sftp.port = 22;
		sftp.passiveMode = CInterfaceOpts::kPassiveDirectIp;
		CInterfaceOpts https;
		https.port = 443;
		d.emplace(LISTENER_HTTPS, https);
		d.emplace(LISTENER_FTP, ftp);
		d.emplace(LISTENER_SFTP, sftp);
		return d;
	}

	std::vector<CInterface> load(CXMLInterfaceSerializer2::AddressSet addresses, const std::wstring& wan,
		bool expectedResult = true)
	{
		std::vector<CInterface> loaded;
		CXMLInterfaceSerializer2 serializer(loaded, std::move(addresses), wan, defaults(),
			convert::Utf8ToWide(dir()));
		std::wstring error;
		EXPECT_EQ(serializer.load(m_file, error), expectedResult);
		return loaded;
	}

	bool save(std::vector<CInterface> listeners)
	{
		CXMLInterfaceSerializer2 serializer(listeners);
		std::wstring error;
		return serializer.save(m_file, error);
	}

	std::wstring m_file;
};

TEST_F(ListenerSerializerObjectTest, LoadTakesTheFilesListenersOfEachAddressAndDefaultsForAnAddressWithNone)
{
	writeListeners({listener(LISTENER_FTP, L"10.0.0.2", 2121), listener(LISTENER_HTTPS, L"10.9.9.9", 443),
		listener(LISTENER_SFTP, L"10.0.0.2", 2222)});

	// Given in descending order: loaded in ascending numeric order.
	const auto loaded = load({CIPAddress(L"10.0.0.10"), CIPAddress(L"10.0.0.2")}, L"");
	const std::vector<std::pair<std::wstring, std::uint32_t>> expected{
		{L"10.0.0.2", 2121}, {L"10.0.0.2", 2222}, // the file's, in file order
		{L"10.0.0.10", 21}, {L"10.0.0.10", 22}, {L"10.0.0.10", 443}, // defaults: FTP, SFTP, HTTPS
	};
	EXPECT_EQ(addressesAndPorts(loaded), expected);
	ASSERT_EQ(loaded.size(), 5u);
	EXPECT_EQ(loaded[2].listenerType, LISTENER_FTP);
	EXPECT_EQ(loaded[3].listenerType, LISTENER_SFTP);
	EXPECT_EQ(loaded[4].listenerType, LISTENER_HTTPS);
	for (const CInterface& l : loaded)
		EXPECT_EQ(l.id, -1);
}

TEST_F(ListenerSerializerObjectTest, LoadMakesNoDefaultsForAnAddressTheFileCovers)
{
	writeListeners({listener(LISTENER_FTP, L"0.0.0.0", 21), listener(LISTENER_HTTPS, L"192.0.2.5", 443)});
	const auto loaded = load({CIPAddress(L"0.0.0.0"), CIPAddress(L"192.0.2.5")}, L"");
	const std::vector<std::pair<std::wstring, std::uint32_t>> expected{{L"0.0.0.0", 21}, {L"192.0.2.5", 443}};
	EXPECT_EQ(addressesAndPorts(loaded), expected);
}

TEST_F(ListenerSerializerObjectTest, AutomaticPassiveModeTakesAValidWanAddress)
{
	writeListeners({listener(LISTENER_FTP, L"10.0.0.2", 21, CInterfaceOpts::kPassiveAuto),
		listener(LISTENER_FTPS, L"10.0.0.2", 990, CInterfaceOpts::kPassiveDirectIp)});

	auto loaded = load({CIPAddress(L"10.0.0.2"), CIPAddress(L"10.0.0.3")}, L"203.0.113.50");
	ASSERT_EQ(loaded.size(), 5u);
	EXPECT_EQ(loaded[0].options.passiveAddress, L"203.0.113.50");
	EXPECT_EQ(loaded[1].options.passiveAddress, L"198.51.100.1"); // direct address kept
	EXPECT_EQ(loaded[2].options.passiveAddress, L"203.0.113.50"); // default FTP, automatic
	EXPECT_EQ(loaded[3].options.passiveAddress, L"");             // default SFTP, direct mode

	loaded = load({CIPAddress(L"10.0.0.2")}, L"not an address");
	ASSERT_EQ(loaded.size(), 2u);
	EXPECT_EQ(loaded[0].options.passiveAddress, L"198.51.100.1");
}

TEST_F(ListenerSerializerObjectTest, AnUnreadableFileLoadsDefaultsAndIsCopiedAsideBeforeASaveReplacesIt)
{
	const std::string broken = "<quillmar version=\"2.0\"><listeners><listener/></listeners>";
	writeFile(path("listeners_7.0.xml"), broken);
	logtest::LogCapture log(L"server");
	const auto loaded = load({CIPAddress(L"10.0.0.2")}, L"", false);
	EXPECT_EQ(loaded.size(), 3u); // defaults only
	EXPECT_EQ(log.count(L"WARN Unable to load listener settings from file"), 1u);
	EXPECT_EQ(readFile(path("listeners_7.0.xml")), broken); // load does not touch the file

	ASSERT_TRUE(save(loaded));
	EXPECT_EQ(readFile(path("listeners_7.0.xml.1.backup")), broken);
	EXPECT_EQ(fileListeners().size(), 3u);
}

TEST_F(ListenerSerializerObjectTest, SaveWritesNothingOverAPathItCanNeitherReadNorCopyAside)
{
	fs::create_directory(path("listeners_7.0.xml"));
	writeFile(path("listeners_7.0.xml") + "/inside", "kept");
	logtest::LogCapture log(L"server");
	EXPECT_FALSE(save({listener(LISTENER_FTP, L"10.0.0.2", 21)}));
	EXPECT_TRUE(fs::is_directory(path("listeners_7.0.xml")));
	EXPECT_EQ(readFile(path("listeners_7.0.xml") + "/inside"), "kept");
	EXPECT_TRUE(log.anyStartsWith(L"ERROR Listener settings not saved: "));
	// Nothing but the path itself is left in the folder.
	EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
}

TEST_F(ListenerSerializerObjectTest, SaveMergesByAddressAndPortAndKeepsOtherAddresses)
{
	CInterface changed = listener(LISTENER_FTP, L"10.0.0.2", 21);
	writeListeners({changed, listener(LISTENER_SFTP, L"10.0.0.2", 22), listener(LISTENER_HTTP, L"10.0.0.2", 80),
		listener(LISTENER_HTTPS, L"172.16.0.1", 443)});

	// The server's list: FTP changed, SFTP deleted, HTTP moved to port 8080,
	// a new HTTPS listener; 172.16.0.1 is not an address of this machine now.
	changed.options.connectionLimit = 3;
	changed.id = 4;
	const std::vector<CInterface> server{changed, listener(LISTENER_HTTP, L"10.0.0.2", 8080),
		listener(LISTENER_HTTPS, L"10.0.0.2", 443)};
	ASSERT_TRUE(save(server));

	const auto stored = fileListeners();
	const std::vector<std::pair<std::wstring, std::uint32_t>> expected{
		{L"10.0.0.2", 21}, {L"172.16.0.1", 443}, {L"10.0.0.2", 8080}, {L"10.0.0.2", 443}};
	EXPECT_EQ(addressesAndPorts(stored), expected);
	ASSERT_EQ(stored.size(), 4u);
	EXPECT_EQ(stored[0].options.connectionLimit, 3);
	EXPECT_EQ(stored[1].listenerType, LISTENER_HTTPS);
}

TEST_F(ListenerSerializerObjectTest, RemovedListenersLeaveTheFileEvenAsTheLastOfTheirAddress)
{
	writeListeners({listener(LISTENER_FTP, L"127.0.0.1", 2121), listener(LISTENER_FTP, L"10.0.0.2", 21),
		listener(LISTENER_SFTP, L"10.0.0.2", 22)});

	// The server deleted its only listener on 127.0.0.1 and the SFTP one.
	std::vector<CInterface> current{listener(LISTENER_FTP, L"10.0.0.2", 21)};
	CXMLInterfaceSerializer2 serializer(current);
	serializer.setRemoved({listener(LISTENER_FTP, L"127.0.0.1", 2121), listener(LISTENER_SFTP, L"10.0.0.2", 22)});
	std::wstring error;
	ASSERT_TRUE(serializer.save(m_file, error));

	const std::vector<std::pair<std::wstring, std::uint32_t>> expected{{L"10.0.0.2", 21}};
	EXPECT_EQ(addressesAndPorts(fileListeners()), expected);
}

TEST_F(ListenerSerializerObjectTest, SaveOnAMissingFileWritesTheListAndLeavesHiddenListenersOut)
{
	CInterface hidden = listener(LISTENER_HTTP_ADMIN, L"127.0.0.1", 9000);
	hidden.options.setHidden(true);
	ASSERT_TRUE(save({listener(LISTENER_FTP, L"10.0.0.2", 21), hidden}));
	const auto stored = fileListeners();
	ASSERT_EQ(stored.size(), 1u);
	EXPECT_EQ(stored[0].options.port, 21u);
	std::string messages;
	EXPECT_EQ(schematest::validateWithXmllint(dir(), path("listeners_7.0.xml"), "InterfacesType", messages), 0)
		<< messages;
}

TEST_F(ListenerSerializerObjectTest, TextFormCarriesHiddenListenersAndABadTextChangesNothing)
{
	CInterface hidden = listener(LISTENER_HTTP_ADMIN, L"127.0.0.1", 9000);
	hidden.options.setHidden(true);
	std::vector<CInterface> server{listener(LISTENER_FTP, L"10.0.0.2", 21), hidden};
	std::wstring text;
	ASSERT_TRUE(CXMLInterfaceSerializer2(server).saveToString(text));
	EXPECT_EQ(text.find(L'\n', text.find(L"<listeners")), std::wstring::npos) << "not indented: " << text;

	std::vector<CInterface> copy{listener(LISTENER_SFTP, L"10.0.0.9", 22)};
	ASSERT_TRUE(CXMLInterfaceSerializer2(copy).loadFromString(text));
	ASSERT_EQ(copy.size(), 2u);
	EXPECT_TRUE(copy[1].options.isHidden());

	const auto before = copy;
	EXPECT_FALSE(CXMLInterfaceSerializer2(copy).loadFromString(L"<quillmar version=\"2.0\"><bogus/></quillmar>"));
	EXPECT_EQ(copy, before);
}

} // namespace
