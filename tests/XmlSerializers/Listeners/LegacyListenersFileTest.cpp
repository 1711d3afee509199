// The older listener files: their listeners read with the legacy defaults,
// and converted into the current listeners file.

#include "XmlSerializers/Listeners/LegacyListenersFile.h"

#include "XmlSerializers/Listeners/InterfaceXMLSerializer.h"
#include "tests/XmlSerializers/Listeners/ListenerFileTestSupport.h"
#include "shared/Common/CharConvert.h"

#include <gtest/gtest.h>

namespace {

using namespace listenertest;
using schematest::writeFile;

class LegacyListenersFileTest : public schematest::TempDirTest {
protected:
	void SetUp() override
	{
		schematest::TempDirTest::SetUp();
		startCrypto();
	}

	bool read(const std::string& text, std::vector<CInterface>& listeners, std::wstring& error)
	{
		writeFile(path("interfaces.xml"), text);
		return readLegacyListenersFile(convert::Utf8ToWide(path("interfaces.xml")), listeners, error);
	}
};

TEST_F(LegacyListenersFileTest, ListenersReadWithTheLegacyDefaults)
{
	const std::string text = "<?xml version=\"1.0\"?><settings><interfaces>"
							 "<interface name=\"10.0.0.1\"/>"
							 "<interface name=\" 192.0.2.4 \" type=\"16\">"
							 "<listenPort>8443</listenPort><connectionLimit>12</connectionLimit><active>0</active>"
							 "<allowLogin>0</allowLogin><passiveDNS>ftp.example</passiveDNS><passiveMode>2</passiveMode>"
							 "<passiveAddress>198.51.100.2</passiveAddress><dontUseExternalIPForLocal>0"
							 "</dontUseExternalIPForLocal><requiresSecureControl>1</requiresSecureControl>"
							 "<requiresSecureData>1</requiresSecureData><logoPath>/l.png</logoPath>"
							 "<loginicon>/i.png</loginicon><companyName>ACME</companyName>"
							 "<allowWebRequest>0</allowWebRequest><showWelcome>1</showWelcome>"
							 "<redirectToHttps>1</redirectToHttps><defaultDirList>50</defaultDirList>"
							 "<allowUpdate>0</allowUpdate><hideAccountSettings>1</hideAccountSettings>"
							 "<zipOperationDownloadOnly>1</zipOperationDownloadOnly><showTimezone>1</showTimezone>"
							 "<showLocalTime>1</showLocalTime><captchaPrivKey>priv</captchaPrivKey>"
							 "<captchaPubKey>pub</captchaPubKey><captchaLogin>1</captchaLogin>"
							 "<captchaRequest>1</captchaRequest><captchaPassReset>1</captchaPassReset>"
							 "<useHSTS>1</useHSTS><HSTSIncludeSubDomains>1</HSTSIncludeSubDomains>"
							 "<HSTSPreload>1</HSTSPreload></interface>"
							 "<x:anything xmlns:x=\"urn:x\" name=\"10.0.0.3\" type=\"4\">"
							 "<listenPort>junk</listenPort><connectionLimit></connectionLimit><active>yes</active>"
							 "</x:anything>"
							 "</interfaces></settings>";
	std::vector<CInterface> listeners;
	std::wstring error;
	ASSERT_TRUE(read(text, listeners, error)) << error;
	ASSERT_EQ(listeners.size(), 3u);

	// No type, no values: an FTP listener on port 21 with 700 connections.
	const CInterface& plain = listeners[0];
	EXPECT_EQ(plain.listenerType, LISTENER_FTP);
	EXPECT_EQ(plain.id, -1);
	EXPECT_EQ(plain.ipAddress, L"10.0.0.1");
	EXPECT_EQ(plain.options.port, 21u);
	EXPECT_EQ(plain.options.connectionLimit, 700);
	EXPECT_EQ(plain.options.isActive, 1);
	EXPECT_EQ(plain.options.flags, 0x8u | 0x10 | 0x20 | 0x400 | 0x8000);
	EXPECT_EQ(plain.options.redirectToHttpsPort, 443u);
	EXPECT_EQ(plain.options.defaultDirList, 10);

	const CInterface& full = listeners[1];
	EXPECT_EQ(full.listenerType, LISTENER_HTTPS);
	EXPECT_EQ(full.ipAddress, L"192.0.2.4");
	EXPECT_EQ(full.options.port, 8443u);
	EXPECT_EQ(full.options.connectionLimit, 12);
	EXPECT_EQ(full.options.isActive, 0);
	EXPECT_EQ(full.options.passiveDns, L"ftp.example");
	EXPECT_EQ(full.options.passiveMode, 2);
	EXPECT_EQ(full.options.passiveAddress, L"198.51.100.2");
	EXPECT_EQ(full.options.logoPath, L"/l.png");
	EXPECT_EQ(full.options.loginIconPath, L"/i.png");
	EXPECT_EQ(full.options.companyName, L"ACME");
	EXPECT_EQ(full.options.defaultDirList, 50);
	EXPECT_EQ(full.options.captchaPrivateKey, L"priv");
	EXPECT_EQ(full.options.captchaPublicKey, L"pub");
	EXPECT_EQ(full.options.flags, 0x2u | 0x4 | 0x40 | 0x80 | 0x100 | 0x200 | 0x800 | 0x1000 | 0x2000 | 0x4000 |
			0x8000 | 0x100000 | 0x200000 | 0x400000 | 0x800000);

	// Any element name; text that is no number gives 0, an empty one the
	// default; a switch that is not "1"/"0" keeps its default.
	const CInterface& odd = listeners[2];
	EXPECT_EQ(odd.listenerType, LISTENER_SFTP);
	EXPECT_EQ(odd.options.port, 0u);
	EXPECT_EQ(odd.options.connectionLimit, 700);
	EXPECT_EQ(odd.options.isActive, 1);
}

TEST_F(LegacyListenersFileTest, FailuresAndEmptyFiles)
{
	std::vector<CInterface> listeners;
	std::wstring error;
	EXPECT_FALSE(readLegacyListenersFile(convert::Utf8ToWide(path("absent.xml")), listeners, error));
	EXPECT_EQ(error, L"Unable to open interfaces file");

	error.clear();
	EXPECT_FALSE(read("<settings><interfaces>", listeners, error));
	EXPECT_EQ(error, L"Unable to open interfaces file");

	EXPECT_TRUE(read("<settings/>", listeners, error));
	EXPECT_TRUE(read("<settings><interfaces/></settings>", listeners, error));
	EXPECT_TRUE(listeners.empty());
}

TEST_F(LegacyListenersFileTest, ALegacyFileConvertsIntoACurrentFileThatValidates)
{
	std::vector<CInterface> listeners;
	std::wstring error;
	ASSERT_TRUE(read("<settings><interfaces><i name=\"10.0.0.1\" type=\"8\"><listenPort>80</listenPort></i>"
					 "<i name=\"10.0.0.1\" type=\"2\"><listenPort>990</listenPort></i></interfaces></settings>",
		listeners, error));
	const std::wstring current = convert::Utf8ToWide(path("listeners_7.0.xml"));
	ASSERT_TRUE(CInterfaceXMLSerializer(L"").serializeXMLToFile(listeners, current));
	std::string messages;
	EXPECT_EQ(schematest::validateWithXmllint(dir(), path("listeners_7.0.xml"), "InterfacesType", messages), 0)
		<< messages;
	std::vector<CInterface> read;
	ASSERT_TRUE(CInterfaceXMLSerializer(L"").serializeXMLFromFile(current, read));
	ASSERT_EQ(read.size(), 2u);
	EXPECT_EQ(read[0].listenerType, LISTENER_HTTP);
	EXPECT_EQ(read[0].options.connectionLimit, 700);
	EXPECT_EQ(read[1].listenerType, LISTENER_FTPS);
	EXPECT_EQ(read[1].options.port, 990u);
}

} // namespace
