// The listeners file: every listener type through a real file, what each
// type carries, the readers' defaulting rules, strict reading, logos carried
// as content, the protected CAPTCHA key and the replace-on-write frame.

#include "XmlSerializers/Listeners/InterfaceXMLSerializer.h"

#include "tests/XmlSerializers/Listeners/ListenerFileTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "shared/Common/CharConvert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <streambuf>

namespace {

using schematest::readFile;
using schematest::writeFile;
using namespace listenertest;
namespace fs = std::filesystem;

// What the file carries of each type, besides the five options every
// listener has.
struct TypeCarriage
{
	std::uint32_t type;
	std::uint32_t flags; // the flag bits carried for the type
	bool passive;        // passive mode settings
	bool redirect;       // the HTTPS redirect port
	bool webClient;      // logo, icon, texts, directory list size, CAPTCHA keys
};

constexpr std::uint32_t kWebClientFlags =
	0x20 | 0x100 | 0x200 | 0x400 | 0x8000 | 0x40000 | 0x100000 | 0x200000 | 0x4000000 | 0x800 | 0x1000 | 0x2000 |
	0x2000000;
constexpr std::uint32_t kHstsFlags = 0x4000 | 0x400000 | 0x800000;

const TypeCarriage kCarriage[] = {
	{LISTENER_FTP, 0x2 | 0x4 | 0x1000000, true, false, false},
	{LISTENER_FTPS, 0x1000000, true, false, false},
	{LISTENER_SFTP, 0x80000, false, false, false},
	{LISTENER_HTTP, 0x80 | kWebClientFlags, false, true, true},
	{LISTENER_HTTPS, kHstsFlags | kWebClientFlags, false, false, true},
	{LISTENER_TFTP, 0, false, false, false},
	{LISTENER_HTTP_ADMIN, 0x80, false, true, false},
	{LISTENER_HTTPS_ADMIN, kHstsFlags, false, false, false},
};

// The listener that reading back the written `original` must give.
CInterface expectedAfterRoundTrip(const CInterface& original, const TypeCarriage& carriage)
{
	CInterface expected;
	expected.listenerType = original.listenerType;
	expected.id = -1;
	expected.ipAddress = original.ipAddress;
	const CInterfaceOpts& from = original.options;
	CInterfaceOpts& to = expected.options;
	to.isActive = from.isActive;
	to.port = from.port;
	to.connectionLimit = from.connectionLimit;
	to.flags = from.flags & (0x8 | 0x40 | carriage.flags);
	if (carriage.passive) {
		to.flags |= from.flags & (0x10 | 0x10000);
		to.passiveMode = from.passiveMode;
		to.passiveAddress = from.passiveAddress;
		to.passiveDns = from.passiveDns;
	} else {
		to.flags |= 0x10; // a new listener's default, kept without passive settings
	}
	to.redirectToHttpsPort = carriage.redirect ? from.redirectToHttpsPort : 0;
	to.defaultDirList = 0;
	if (carriage.webClient) {
		to.logoPath = from.logoPath;
		to.loginIconPath = from.loginIconPath;
		to.companyName = from.companyName;
		to.defaultTheme = from.defaultTheme;
		to.defaultDirList = from.defaultDirList;
		to.captchaPublicKey = from.captchaPublicKey;
		to.captchaPrivateKey = from.captchaPrivateKey;
	}
	return expected;
}

class ListenersFileTest : public schematest::TempDirTest {
protected:
	void SetUp() override
	{
		schematest::TempDirTest::SetUp();
		startCrypto();
	}

	std::wstring wpath(const std::string& name) const { return convert::MbToWide(path(name), CP_UTF8); }
	std::wstring dataFolder() const { return convert::MbToWide(dir(), CP_UTF8); }

	// Writes the text as the listeners file and reads it with a serializer
	// whose data folder is the test folder.
	bool readText(const std::string& text, std::vector<CInterface>& listeners)
	{
		writeFile(path("listeners_7.0.xml"), text);
		return CInterfaceXMLSerializer(dataFolder()).serializeXMLFromFile(wpath("listeners_7.0.xml"), listeners);
	}

	// The one listener of a document holding `element`.
	CInterface readOne(const std::string& element)
	{
		std::vector<CInterface> listeners;
		EXPECT_TRUE(readText(listenersDocument(element), listeners));
		EXPECT_EQ(listeners.size(), 1u);
		return listeners.empty() ? CInterface{} : listeners.front();
	}
};

TEST_F(ListenersFileTest, EveryListenerTypeRoundTripsThroughARealFileOnEveryFieldTheFileCarries)
{
	// Two flag words that differ in every carried bit, so a bit carried by
	// the wrong element shows.
	const std::uint32_t alternating = 0x2 | 0x10 | 0x40 | 0x100 | 0x400 | 0x1000 | 0x4000 | 0x10000 | 0x80000 |
		0x200000 | 0x800000 | 0x2000000;
	for (const std::uint32_t flags : {kAllFileFlags, kAllFileFlags & ~alternating, alternating}) {
		SCOPED_TRACE(flags);
		std::vector<CInterface> listeners;
		std::uint32_t port = 1000;
		for (const TypeCarriage& carriage : kCarriage) {
			listeners.push_back(makeListener(carriage.type, port % 2 ? L"::1" : L"192.0.2.7", port, flags));
			++port;
		}
		listeners[3].options.isActive = 0;

		const CInterfaceXMLSerializer serializer(dataFolder());
		ASSERT_TRUE(serializer.serializeXMLToFile(listeners, wpath("listeners_7.0.xml")));
		std::vector<CInterface> read;
		ASSERT_TRUE(serializer.serializeXMLFromFile(wpath("listeners_7.0.xml"), read));
		ASSERT_EQ(read.size(), listeners.size());
		for (std::size_t i = 0; i < listeners.size(); ++i) {
			SCOPED_TRACE(getListenerTypeName(listeners[i].listenerType));
			CInterface expected = expectedAfterRoundTrip(listeners[i], kCarriage[i]);
			if (listeners[i].listenerType == LISTENER_FTP && !(flags & 0x2 && flags & 0x4))
				expected.options.setFlag(0x1000000, false); // reuse only with both connections secure
			EXPECT_EQ(read[i].options.flags, expected.options.flags);
			EXPECT_EQ(read[i], expected);
		}

		std::string messages;
		EXPECT_EQ(schematest::validateWithXmllint(dir(), path("listeners_7.0.xml"), "InterfacesType", messages), 0)
			<< messages;
	}
}

TEST_F(ListenersFileTest, EachTypeIsWrittenWithItsOwnOptionsOnly)
{
	const std::vector<CInterface> listeners{makeListener(LISTENER_HTTPS, L"10.0.0.1", 443, kAllFileFlags)};
	std::string text;
	{
		std::wstring wide;
		ASSERT_TRUE(CInterfaceXMLSerializer(L"").serializeXMLToString(listeners, wide));
		text = convert::WideToUtf8(wide);
	}
	for (const char* present : {"<headerLogo", "<loginIcon", "<captcha", "<hsts", "type=\"HTTPS\"", "version=\"2.0\""})
		EXPECT_NE(text.find(present), std::string::npos) << present << "\n" << text;
	for (const char* absent : {"passiveSettings", "requiresSecureControl", "allowSCP", "redirectToHttps", "isHidden",
			 "logoPath", "loginIconPath", "age="})
		EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;

	const std::vector<CInterface> ftp{makeListener(LISTENER_FTP, L"10.0.0.1", 21, 0x2 | 0x1000000)};
	std::wstring wide;
	ASSERT_TRUE(CInterfaceXMLSerializer(L"").serializeXMLToString(ftp, wide));
	text = convert::WideToUtf8(wide);
	for (const char* present : {"<passiveSettings mode=\"DNS\"", "<requiresSecureControl>true",
			 "<requiresSecureData>false", "<requiresSessionReuse>false", "<useLocalIPForPassiveWhenPlainFTP>false"})
		EXPECT_NE(text.find(present), std::string::npos) << present << "\n" << text;
	for (const char* absent : {"headerLogo", "captcha", "hsts", "companyName", "defaultWebDirList"})
		EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;

	const std::vector<CInterface> admin{makeListener(LISTENER_HTTP_ADMIN, L"10.0.0.1", 80, kAllFileFlags)};
	ASSERT_TRUE(CInterfaceXMLSerializer(L"").serializeXMLToString(admin, wide));
	text = convert::WideToUtf8(wide);
	EXPECT_NE(text.find("<httpsRedirectPort>8443"), std::string::npos) << text;
	for (const char* absent : {"headerLogo", "captcha", "hsts", "allowUpdate"})
		EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
}

TEST_F(ListenersFileTest, HiddenListenersStayOutOfTheFileButTravelInTheTextForm)
{
	CInterface hidden = makeListener(LISTENER_HTTP_ADMIN, L"127.0.0.1", 8080, 0x8);
	hidden.options.setHidden(true);
	const std::vector<CInterface> listeners{makeListener(LISTENER_FTP, L"10.0.0.1", 21, 0x8), hidden};
	const CInterfaceXMLSerializer serializer(dataFolder());

	ASSERT_TRUE(serializer.serializeXMLToFile(listeners, wpath("listeners_7.0.xml")));
	EXPECT_EQ(readFile(path("listeners_7.0.xml")).find("isHidden"), std::string::npos);
	std::vector<CInterface> fromFile;
	ASSERT_TRUE(serializer.serializeXMLFromFile(wpath("listeners_7.0.xml"), fromFile));
	ASSERT_EQ(fromFile.size(), 1u);
	EXPECT_EQ(fromFile[0].listenerType, LISTENER_FTP);

	std::wstring text;
	ASSERT_TRUE(serializer.serializeXMLToString(listeners, text));
	EXPECT_NE(text.find(L"<isHidden>true</isHidden>"), std::wstring::npos) << text;
	std::vector<CInterface> fromText;
	ASSERT_TRUE(serializer.serializeXMLFromString(text, fromText));
	ASSERT_EQ(fromText.size(), 2u);
	EXPECT_TRUE(fromText[1].options.isHidden());
	EXPECT_EQ(fromText[1].options.port, 8080u);
}

// The readers' defaulting rules: what a listener element with the given
// options gives.
TEST_F(ListenersFileTest, ReadersDefaultingRules)
{
	struct Case
	{
		const char* name;
		std::string type;
		std::string options;
		std::function<void(const CInterface&)> check;
	};
	const Case cases[] = {
		{"absent optional switches are off, whatever a new listener has", "HTTP", "",
			[](const CInterface& l) {
				EXPECT_FALSE(l.options.hasFlag(0x400)); // allow update
				EXPECT_FALSE(l.options.hasFlag(0x8000)); // password reset
				EXPECT_FALSE(l.options.hasFlag(0x20));   // web account requests
				EXPECT_EQ(l.options.redirectToHttpsPort, 0u);
				EXPECT_EQ(l.options.defaultDirList, 0);
				EXPECT_TRUE(l.options.hasFlag(0x10)); // no passive settings: the new listener's value
				EXPECT_EQ(l.options.passiveMode, CInterfaceOpts::kPassiveAuto);
				EXPECT_EQ(l.id, -1);
				EXPECT_EQ(l.options.isActive, 1);
				EXPECT_EQ(l.options.port, 2121u);
				EXPECT_EQ(l.options.connectionLimit, 9);
				EXPECT_TRUE(l.options.hasFlag(0x8));
				EXPECT_FALSE(l.options.hasFlag(0x40));
			}},
		{"passive mode DNS is the listener's mode 2", "FTP",
			"<passiveSettings mode=\"DNS\"><ipAddress> 198.51.100.4 </ipAddress><dnsAddress>ftp.example</dnsAddress>"
			"<dontUseExternalIPForLocal>false</dontUseExternalIPForLocal></passiveSettings>",
			[](const CInterface& l) {
				EXPECT_EQ(l.options.passiveMode, CInterfaceOpts::kPassiveDns);
				EXPECT_EQ(l.options.passiveAddress, L"198.51.100.4");
				EXPECT_EQ(l.options.passiveDns, L"ftp.example");
				EXPECT_FALSE(l.options.hasFlag(0x10));
				EXPECT_FALSE(l.options.hasFlag(0x10000)); // absent: off
			}},
		{"passive mode DirectIP is the listener's mode 1", "FTPS",
			"<passiveSettings mode=\"2\"><ipAddress/><dnsAddress/><dontUseExternalIPForLocal>1"
			"</dontUseExternalIPForLocal><useLocalIPForPassiveWhenPlainFTP>true</useLocalIPForPassiveWhenPlainFTP>"
			"</passiveSettings>",
			[](const CInterface& l) {
				EXPECT_EQ(l.options.passiveMode, CInterfaceOpts::kPassiveDirectIp);
				EXPECT_TRUE(l.options.hasFlag(0x10));
				EXPECT_TRUE(l.options.hasFlag(0x10000));
			}},
		{"the older logoPath wins over headerLogo", "HTTPS",
			"<logoPath>/old/logo.png</logoPath><headerLogo contentType=\"filePath\">/new/logo.png</headerLogo>"
			"<loginIcon>/icons/login.png</loginIcon>",
			[](const CInterface& l) {
				EXPECT_EQ(l.options.logoPath, L"/old/logo.png");
				EXPECT_EQ(l.options.loginIconPath, L"/icons/login.png"); // no contentType: a path
			}},
		{"fileContentText is taken as a path", "HTTP",
			"<headerLogo contentType=\"fileContentText\">/srv/logo.txt</headerLogo>",
			[](const CInterface& l) { EXPECT_EQ(l.options.logoPath, L"/srv/logo.txt"); }},
		{"content without a file name gives no path", "HTTP",
			"<headerLogo contentType=\"fileContentBase64\">aGVsbG8=</headerLogo>",
			[](const CInterface& l) { EXPECT_EQ(l.options.logoPath, L""); }},
		{"hsts without attributes leaves the three switches off", "HTTPS", "<hsts/>",
			[](const CInterface& l) { EXPECT_EQ(l.options.flags & kHstsFlags, 0u); }},
		{"every optional switch present and true", "HTTPS",
			"<isHidden>true</isHidden><allowSCP>true</allowSCP><requiresSecureControl>true</requiresSecureControl>"
			"<requiresSecureData>true</requiresSecureData><requiresSessionReuse>true</requiresSessionReuse>"
			"<redirectToHttps>true</redirectToHttps><httpsRedirectPort>444</httpsRedirectPort>"
			"<allowWebAccountRequest>true</allowWebAccountRequest><defaultWebDirList>-5</defaultWebDirList>"
			"<showTimezone>true</showTimezone><showLocalTime>true</showLocalTime><allowUpdate>true</allowUpdate>"
			"<hideAccountSettings>true</hideAccountSettings><zipOperationDownloadOnly>true</zipOperationDownloadOnly>"
			"<captcha showLogin=\"true\" showRequest=\"1\" showPassReset=\"true\" showAccountRecovery=\"true\"/>"
			"<allowPasswordReset>true</allowPasswordReset><allowAccountRecovery>true</allowAccountRecovery>"
			"<requireWelcomeAcknowledgment>true</requireWelcomeAcknowledgment>"
			"<hsts enable=\"true\" includesubdomains=\"true\" preload=\"true\" age=\"+31536000\"/>",
			[](const CInterface& l) {
				// All but the welcome message (false in the element) and the
				// passive switch (no passive settings).
				EXPECT_EQ(l.options.flags, (kAllFileFlags & ~(0x40u | 0x10000)) | 0x20000);
				EXPECT_EQ(l.options.redirectToHttpsPort, 444u);
				EXPECT_EQ(l.options.defaultDirList, -5);
				EXPECT_EQ(l.options.captchaPrivateKey, L""); // no key elements
			}},
		{"an older clear CAPTCHA key is read as it stands", "HTTP",
			"<captcha><privateKey>plain-old-key</privateKey><publicKey>pub</publicKey></captcha>",
			[](const CInterface& l) {
				EXPECT_EQ(l.options.captchaPrivateKey, L"plain-old-key");
				EXPECT_EQ(l.options.captchaPublicKey, L"pub");
				EXPECT_FALSE(l.options.hasFlag(0x800));
			}},
		{"a type given as a number", "3", "", [](const CInterface& l) { EXPECT_EQ(l.listenerType, LISTENER_HTTP); }},
		{"the SFTP name with its blank", "SSH SFTP", "",
			[](const CInterface& l) { EXPECT_EQ(l.listenerType, LISTENER_SFTP); }},
		{"HTTPS Admin", "HTTPS Admin", "",
			[](const CInterface& l) { EXPECT_EQ(l.listenerType, LISTENER_HTTPS_ADMIN); }},
		{"TFTP", "TFTP", "", [](const CInterface& l) { EXPECT_EQ(l.listenerType, LISTENER_TFTP); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		c.check(readOne(listenerElement(c.type, c.options)));
	}

	// The address: trimmed, zone dropped; "0.0.0.0" kept as it is.
	EXPECT_EQ(readOne(listenerElement("FTP", "", " fe80::1%eth0 ")).ipAddress, L"fe80::1");
	EXPECT_EQ(readOne(listenerElement("FTP", "", "0.0.0.0")).ipAddress, L"0.0.0.0");
	// An empty address in memory is written as "0.0.0.0".
	std::wstring text;
	CInterface unbound = makeListener(LISTENER_FTP, L"", 21, 0x8);
	ASSERT_TRUE(CInterfaceXMLSerializer(L"").serializeXMLToString({unbound}, text));
	EXPECT_NE(text.find(L"ipAddress=\"0.0.0.0\""), std::wstring::npos) << text;
}

TEST_F(ListenersFileTest, StrictReadingFailuresLeaveListAndFileUntouched)
{
	struct Case
	{
		const char* name;
		std::string document;
	};
	const std::string good = listenerElement("FTP", "");
	const Case cases[] = {
		{"unknown element", listenersDocument(listenerElement("FTP", "<unknownOption>1</unknownOption>"))},
		{"second element for a single member", listenersDocument(listenerElement("FTP", "<isActive>true</isActive>"))},
		{"wrong type text", listenersDocument(listenerElement("ftp", ""))},
		{"type number out of range", listenersDocument(listenerElement("8", ""))},
		{"empty type", listenersDocument(listenerElement("", ""))},
		{"wrong passive mode", listenersDocument(listenerElement("FTP",
			"<passiveSettings mode=\"Dns\"><ipAddress/><dnsAddress/><dontUseExternalIPForLocal>true"
			"</dontUseExternalIPForLocal></passiveSettings>"))},
		{"passive settings without dnsAddress", listenersDocument(listenerElement("FTP",
			"<passiveSettings mode=\"Auto\"><ipAddress/><dontUseExternalIPForLocal>true"
			"</dontUseExternalIPForLocal></passiveSettings>"))},
		{"missing listenPort", "<quillmar version=\"2.0\"><listeners><listener ipAddress=\"1.2.3.4\" type=\"FTP\">"
			"<options><isActive>true</isActive><allowLogin>true</allowLogin><connectionLimit>1</connectionLimit>"
			"<showWelcomeMsg>true</showWelcomeMsg></options></listener></listeners></quillmar>"},
		{"listener without options", "<quillmar version=\"2.0\"><listeners><listener ipAddress=\"1.2.3.4\" "
			"type=\"FTP\"/></listeners></quillmar>"},
		{"missing version", "<quillmar><listeners>" + good + "</listeners></quillmar>"},
		{"missing listeners", "<quillmar version=\"2.0\"/>"},
		{"not XML", "<quillmar version=\"2.0\"><listeners>"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		logtest::LogCapture log(L"server");
		std::vector<CInterface> listeners{makeListener(LISTENER_SFTP, L"10.1.1.1", 22, 0x8)};
		const std::vector<CInterface> before = listeners;
		EXPECT_FALSE(readText(c.document, listeners));
		EXPECT_EQ(listeners, before);
		EXPECT_EQ(readFile(path("listeners_7.0.xml")), c.document);
		EXPECT_TRUE(log.anyStartsWith(L"ERROR Listener serialize XML from stream error: ")) << c.name;
		// Nothing was copied aside or written beside the file.
		EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
	}

	// Another version text and another namespace prefix still read.
	std::vector<CInterface> listeners;
	ASSERT_TRUE(readText("<q:quillmar xmlns:q=\"urn:other\" version=\"9.9\"><q:listeners>" + good +
			"</q:listeners></q:quillmar>",
		listeners));
	EXPECT_EQ(listeners.size(), 1u);
}

TEST_F(ListenersFileTest, AMissingFileIsWrittenEmptyAndAnEmptyListRoundTrips)
{
	logtest::LogCapture log(L"server");
	std::vector<CInterface> listeners{makeListener(LISTENER_FTP, L"10.0.0.1", 21, 0x8)};
	ASSERT_TRUE(CInterfaceXMLSerializer(dataFolder()).serializeXMLFromFile(wpath("listeners_7.0.xml"), listeners));
	EXPECT_TRUE(listeners.empty());
	EXPECT_EQ(log.count(L"INFO The listener settings file does not exist"), 1u);
	const std::string text = readFile(path("listeners_7.0.xml"));
	EXPECT_NE(text.find("version=\"2.0\""), std::string::npos) << text;
	std::string messages;
	EXPECT_EQ(schematest::validateWithXmllint(dir(), path("listeners_7.0.xml"), "InterfacesType", messages), 0)
		<< messages;

	listeners.push_back(makeListener(LISTENER_FTP, L"10.0.0.1", 21, 0x8));
	ASSERT_TRUE(CInterfaceXMLSerializer(dataFolder()).serializeXMLFromFile(wpath("listeners_7.0.xml"), listeners));
	EXPECT_TRUE(listeners.empty());
}

TEST_F(ListenersFileTest, APathThatIsNoReadableFileIsAnErrorAndIsLeftAlone)
{
	fs::create_directory(path("listeners_7.0.xml")); // exists, but no file to read
	logtest::LogCapture log(L"server");
	std::vector<CInterface> listeners{makeListener(LISTENER_FTP, L"10.0.0.1", 21, 0x8)};
	const auto before = listeners;
	EXPECT_FALSE(CInterfaceXMLSerializer(dataFolder()).serializeXMLFromFile(wpath("listeners_7.0.xml"), listeners));
	EXPECT_EQ(listeners, before);
	EXPECT_FALSE(log.texts(log4cxx::Level::ERROR_INT).empty());
	EXPECT_TRUE(fs::is_directory(path("listeners_7.0.xml")));
	EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
}

TEST_F(ListenersFileTest, LogoCarriedAsContentIsWrittenInTheListenersLogoFolder)
{
	const std::string logo = "<headerLogo contentType=\"fileContentBase64\" contentName=\"logo.png\">aGVsbG8=</headerLogo>"
							 "<loginIcon contentType=\"fileContentBase64\" contentName=\"icon.png\">aWNvbg==</loginIcon>";
	const CInterface listener = readOne(listenerElement("HTTPS", logo, "192.0.2.10"));
	const fs::path folder = fs::path(dir()) / "companylogos" / "192.0.2.10";
	EXPECT_EQ(fs::path(listener.options.logoPath).lexically_normal(), (folder / "logo.png").lexically_normal());
	EXPECT_EQ(readFile((folder / "logo.png").string()), "hello");
	EXPECT_EQ(readFile((folder / "icon.png").string()), "icon");
}

TEST_F(ListenersFileTest, NamesFromTheDocumentNeverChooseAPathOutsideTheDataFolder)
{
	struct Case
	{
		const char* name;
		std::string address;
		std::string contentName;
	};
	const Case cases[] = {
		{"address climbing out", "../../escape", "logo.png"},
		{"address with a separator", "10.0.0.1/../..", "logo.png"},
		{"file name climbing out", "10.0.0.2", "../../escape.png"},
		{"file name with a separator", "10.0.0.3", "sub/escape.png"},
		{"file name dot-dot", "10.0.0.4", ".."},
	};
	const fs::path outside = fs::path(dir()).parent_path();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string element = listenerElement("HTTP",
			"<headerLogo contentType=\"fileContentBase64\" contentName=\"" + c.contentName + "\">aGVsbG8=</headerLogo>",
			c.address);
		const CInterface listener = readOne(element);
		EXPECT_EQ(listener.options.logoPath, L"");
		EXPECT_FALSE(fs::exists(outside / "escape.png"));
		EXPECT_FALSE(fs::exists(outside / "escape"));
		EXPECT_FALSE(fs::exists(fs::path(dir()) / "escape.png"));
	}

	// The string form has no data folder: content is not written anywhere.
	std::vector<CInterface> listeners;
	const std::string text = listenersDocument(listenerElement("HTTP",
		"<headerLogo contentType=\"fileContentBase64\" contentName=\"logo.png\">aGVsbG8=</headerLogo>"));
	ASSERT_TRUE(CInterfaceXMLSerializer(L"").serializeXMLFromString(convert::Utf8ToWide(text), listeners));
	ASSERT_EQ(listeners.size(), 1u);
	EXPECT_EQ(listeners[0].options.logoPath, L"");
	EXPECT_FALSE(fs::exists("/companylogos"));
}

TEST_F(ListenersFileTest, TheCaptchaPrivateKeyIsStoredProtected)
{
	const std::vector<CInterface> listeners{makeListener(LISTENER_HTTP, L"10.0.0.1", 80, kAllFileFlags)};
	const CInterfaceXMLSerializer serializer(dataFolder());
	ASSERT_TRUE(serializer.serializeXMLToFile(listeners, wpath("listeners_7.0.xml")));
	const std::string text = readFile(path("listeners_7.0.xml"));
	EXPECT_EQ(text.find("secret-key-456"), std::string::npos) << text;
	EXPECT_NE(text.find("<privateKey>"), std::string::npos) << text;
	EXPECT_NE(text.find("site-key-123"), std::string::npos) << text;
	std::vector<CInterface> read;
	ASSERT_TRUE(serializer.serializeXMLFromFile(wpath("listeners_7.0.xml"), read));
	ASSERT_EQ(read.size(), 1u);
	EXPECT_EQ(read[0].options.captchaPrivateKey, L"secret-key-456");
}

// A stream buffer that accepts `limit` bytes and then fails.
class FullAfterBuffer : public std::streambuf {
public:
	explicit FullAfterBuffer(std::size_t limit) : m_left(limit) {}

protected:
	int_type overflow(int_type c) override
	{
		if (m_left == 0 || traits_type::eq_int_type(c, traits_type::eof()))
			return traits_type::eof();
		--m_left;
		return c;
	}

private:
	std::size_t m_left;
};

TEST_F(ListenersFileTest, SavesReplaceTheFileWholeAndAFailedWriteReportsFailure)
{
	const CInterfaceXMLSerializer serializer(dataFolder());
	std::vector<CInterface> listeners{makeListener(LISTENER_FTP, L"10.0.0.1", 21, 0x8)};
	ASSERT_TRUE(serializer.serializeXMLToFile(listeners, wpath("listeners_7.0.xml")));
	listeners.push_back(makeListener(LISTENER_SFTP, L"10.0.0.1", 22, 0x8));
	ASSERT_TRUE(serializer.serializeXMLToFile(listeners, wpath("listeners_7.0.xml")));
	// Only the target is left in the folder, holding the new content.
	EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
	std::vector<CInterface> read;
	ASSERT_TRUE(serializer.serializeXMLFromFile(wpath("listeners_7.0.xml"), read));
	EXPECT_EQ(read.size(), 2u);

	logtest::LogCapture log(L"server");
	FullAfterBuffer buffer(100);
	std::ostream failing(&buffer);
	EXPECT_FALSE(serializer.serializeXMLToStream(listeners, failing, true, false, false));
	EXPECT_TRUE(log.anyStartsWith(L"ERROR Listener serialize XML to stream error: "));
}

} // namespace
