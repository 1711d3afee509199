#include "XmlSerializers/XmlSerializers/XMLConfigSerializer.h"

#include "XmlSerializers/XmlSerializers/SettingsMigration.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Security/SSLUtils.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/File/FileTestSupport.h"

#include "shared/Xml/Xml/Xml.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using filetest::readFile;
using filetest::writeFile;

// An empty configuration to read into or to fill by hand.
CQuillmarConfig emptyConfig() { return CQuillmarConfig(false); }

// What a load gives for a file holding exactly these settings.
CConfig::ValueMap upgradedValues(CQuillmarConfig config) {
    CSettingsMigration::upgradeLoadedSettings(config);
    return config.getValues();
}

class XMLConfigSerializerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    std::wstring settingsPath() const { return m_dir.wide("settings.xml"); }
    std::string settingsText() const { return readFile(m_dir / "settings.xml"); }

    filetest::TempDir m_dir;
    CXMLConfigSerializer m_serializer;
};

TEST_F(XMLConfigSerializerTest, AFullConfigurationOfEveryKindOfValueSurvivesASaveAndALoad) {
    CQuillmarConfig written;
    written.setString(L"custom.empty", L"");
    written.setString(L"custom.markup", L"<a href=\"x\">&amp; 'q'</a>");
    written.setString(L"custom.unicode", L"caf\u00e9 \u65e5\u672c \U0001F600");
    written.setString(L"custom.lines", L"first\r\nsecond\n");
    written.setString(L"custom.spaces", L"  padded  ");
    written.setInt(L"custom.number.negative", -2147483647 - 1);
    written.setUInt(L"custom.number.unsigned", 4294967295u);
    written.setInt64(L"custom.number.wide", 9007199254740993LL);
    written.setDouble(L"custom.number.fraction", 0.125);
    written.setBool(L"custom.flag.on", true);
    written.setBool(L"custom.flag.off", false);
    written.setString(L"custom.list", L"one,two,,three");
    written.setEncryptedString(L"custom.secretEnc", L"pa$$ <word> \u00e9");
    // A loaded file is always upgraded; an upgraded store reads back as it is.
    CSettingsMigration::upgradeLoadedSettings(written);

    std::wstring error;
    ASSERT_TRUE(m_serializer.save(settingsPath(), &written, error)) << convert::WideToUtf8(error);
    EXPECT_EQ(settingsText().find("pa$$"), std::string::npos) << "a protected value is written as stored";

    CQuillmarConfig read = emptyConfig();
    ASSERT_EQ(m_serializer.load(settingsPath(), &read, error), xmlSerializer::Success);
    EXPECT_EQ(read.getValues(), written.getValues());
    EXPECT_EQ(read.getInt(L"custom.number.negative"), -2147483647 - 1);
    EXPECT_EQ(read.getUInt(L"custom.number.unsigned"), 4294967295u);
    EXPECT_EQ(read.getInt64(L"custom.number.wide"), 9007199254740993LL);
    EXPECT_EQ(read.getDouble(L"custom.number.fraction"), 0.125);
    EXPECT_TRUE(read.getBool(L"custom.flag.on"));
    EXPECT_FALSE(read.getBool(L"custom.flag.off"));
    EXPECT_EQ(read.findEncryptedString(L"custom.secretEnc"), L"pa$$ <word> \u00e9");
    EXPECT_EQ(read.getInt(L"interface.ftp.default.port"), 21);
}

TEST_F(XMLConfigSerializerTest, KeysBecomeNestedElementsBelowVersionedSettings) {
    CQuillmarConfig config = emptyConfig();
    config.setString(L"interface.ftp.default.port", L"21");
    config.setString(L"interface.ftp.default.isActive", L"true");
    config.setString(L"message.goodbye", L"Goodbye");
    std::wstring error;
    ASSERT_TRUE(m_serializer.save(settingsPath(), &config, error));

    const std::string text = settingsText();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    const std::string expectedBody = "<quillmar>\n"
                                     "  <settings version=\"1.0\">\n"
                                     "    <interface>\n"
                                     "      <ftp>\n"
                                     "        <default>\n"
                                     "          <isActive>true</isActive>\n"
                                     "          <port>21</port>\n"
                                     "        </default>\n"
                                     "      </ftp>\n"
                                     "    </interface>\n"
                                     "    <message>\n"
                                     "      <goodbye>Goodbye</goodbye>\n"
                                     "    </message>\n"
                                     "  </settings>\n"
                                     "</quillmar>\n";
    EXPECT_NE(text.find(expectedBody), std::string::npos) << text;
}

TEST_F(XMLConfigSerializerTest, LoadMergesAndKeepsKeysTheFileLacks) {
    writeFile(m_dir / "settings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<anyRoot><settings><a><b>from file</b><c/></a><d>4</d></settings></anyRoot>\n");
    CQuillmarConfig config = emptyConfig();
    config.setString(L"a.b", L"before");
    config.setString(L"kept", L"mine");
    std::wstring error;
    ASSERT_EQ(m_serializer.load(settingsPath(), &config, error), xmlSerializer::Success);
    EXPECT_EQ(config.getString(L"a.b"), L"from file");
    EXPECT_TRUE(config.hasValue(L"a.c"));
    EXPECT_EQ(config.getString(L"a.c"), L"");
    EXPECT_EQ(config.getString(L"d"), L"4");
    EXPECT_EQ(config.getString(L"kept"), L"mine");

    CQuillmarConfig expected = emptyConfig();
    expected.setString(L"a.b", L"from file");
    expected.setString(L"a.c", L"");
    expected.setString(L"d", L"4");
    expected.setString(L"kept", L"mine");
    CSettingsMigration::upgradeLoadedSettings(expected);
    EXPECT_EQ(config.getValues(), expected.getValues()) << "nothing but the file's keys and the upgrade's";
}

TEST_F(XMLConfigSerializerTest, MissingFileIsReportedAndChangesNothing) {
    logtest::LogCapture log(L"server", log4cxx::Level::getInfo());
    CQuillmarConfig config = emptyConfig();
    config.setString(L"x", L"1");
    std::wstring error = L"untouched";
    EXPECT_EQ(m_serializer.load(settingsPath(), &config, error), xmlSerializer::FileNotFound);
    EXPECT_EQ(error, L"untouched");
    EXPECT_EQ(config.getValues().size(), 1u);
    EXPECT_EQ(log.count(L"INFO The settings file does not exist"), 1u);
}

TEST_F(XMLConfigSerializerTest, UnreadableFilesFailToLoadAndChangeNothing) {
    const std::vector<std::string> contents = {
        "<quillmar><settings><a>1</a></settings>",            // not closed
        "",                                                   // empty
        "<!DOCTYPE q [<!ENTITY x \"y\">]><q><settings/></q>", // document type declarations are refused
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        writeFile(m_dir / "settings.xml", content);
        CQuillmarConfig config = emptyConfig();
        config.setString(L"x", L"1");
        std::wstring error;
        EXPECT_EQ(m_serializer.load(settingsPath(), &config, error), xmlSerializer::LoadFailed);
        EXPECT_EQ(error.rfind(L"Unable to load XML settings file", 0), 0u) << convert::WideToUtf8(error);
        EXPECT_EQ(config.getValues().size(), 1u);
        EXPECT_EQ(readFile(m_dir / "settings.xml"), content) << "the unreadable file itself is left alone";
    }
}

TEST_F(XMLConfigSerializerTest, AnUnreadableFileIsCopiedAsideAndSurvivesTheDefaultsSavedAfterIt) {
    const std::string damaged = "<quillmar><settings><secure><certificateFile>/etc/q.pem</certificateFile>";
    writeFile(m_dir / "settings.xml", damaged);
    logtest::LogCapture log(L"server", log4cxx::Level::getInfo());
    CQuillmarConfig config;
    std::wstring error;
    ASSERT_EQ(m_serializer.load(settingsPath(), &config, error), xmlSerializer::LoadFailed);
    EXPECT_EQ(log.count(L"WARN The settings file exists but was unreadable - loading defaults"), 1u);
    EXPECT_EQ(readFile(m_dir / "settings.xml.1.backup"), damaged);

    // The server goes on with its defaults and saves them.
    ASSERT_TRUE(m_serializer.save(settingsPath(), &config, error)) << convert::WideToUtf8(error);
    EXPECT_EQ(readFile(m_dir / "settings.xml.1.backup"), damaged);
    CQuillmarConfig reread = emptyConfig();
    EXPECT_EQ(m_serializer.load(settingsPath(), &reread, error), xmlSerializer::Success);

    // A later damage takes the next free name and leaves the first copy.
    writeFile(m_dir / "settings.xml", "garbage");
    ASSERT_EQ(m_serializer.load(settingsPath(), &reread, error), xmlSerializer::LoadFailed);
    EXPECT_EQ(readFile(m_dir / "settings.xml.1.backup"), damaged);
    EXPECT_EQ(readFile(m_dir / "settings.xml.2.backup"), "garbage");
}

TEST_F(XMLConfigSerializerTest, AStoreWithoutKeysNeverReplacesASettingsFile) {
    CQuillmarConfig config = emptyConfig();
    config.setString(L"secure.certificateFile", L"/etc/q.pem");
    std::wstring error;
    ASSERT_TRUE(m_serializer.save(settingsPath(), &config, error));
    const std::string before = settingsText();

    const CQuillmarConfig empty = emptyConfig();
    EXPECT_FALSE(m_serializer.save(settingsPath(), &empty, error));
    EXPECT_EQ(error, L"Refusing to replace the settings file with empty settings");
    EXPECT_EQ(settingsText(), before);
    EXPECT_EQ(filetest::listNames(m_dir.path()), std::vector<std::string>{"settings.xml"});

    // Where there is nothing to lose, an empty settings document is written.
    error.clear();
    EXPECT_TRUE(m_serializer.save(m_dir.wide("new.xml"), &empty, error)) << convert::WideToUtf8(error);
    CQuillmarConfig reread = emptyConfig();
    EXPECT_EQ(m_serializer.load(m_dir.wide("new.xml"), &reread, error), xmlSerializer::Success);
}

TEST_F(XMLConfigSerializerTest, KeysWithoutAnElementPathAreLeftOutAndTheRestIsSaved) {
    logtest::LogCapture log(L"server");
    CQuillmarConfig config = emptyConfig();
    config.setString(L"good.key", L"kept");
    config.setString(L"a..b.", L"dots dropped");
    config.setString(L".", L"would replace every setting");
    config.setString(L"", L"no name");
    config.setString(L"bad.1digit", L"not an XML name");
    config.setString(L"lonely.1digit", L"would leave an empty lonely element");
    config.setString(L"bad.with space", L"not an XML name");
    config.setString(L"bad.control", std::wstring(L"bell\x07"));
    std::wstring error;
    ASSERT_TRUE(m_serializer.save(settingsPath(), &config, error));

    CQuillmarConfig read = emptyConfig();
    ASSERT_EQ(m_serializer.load(settingsPath(), &read, error), xmlSerializer::Success);
    EXPECT_EQ(read.getString(L"good.key"), L"kept");
    EXPECT_EQ(read.getString(L"a.b"), L"dots dropped");
    EXPECT_FALSE(read.hasValue(L"bad.1digit"));
    EXPECT_FALSE(read.hasValue(L"bad.with space"));
    EXPECT_FALSE(read.hasValue(L"bad.control"));
    CQuillmarConfig saved = emptyConfig();
    saved.setString(L"good.key", L"kept");
    saved.setString(L"a.b", L"dots dropped");
    EXPECT_EQ(read.getValues(), upgradedValues(saved)) << "a key left out leaves no element of its own behind";
    EXPECT_EQ(log.texts(log4cxx::Level::ERROR_INT).size(), 6u);
}

TEST_F(XMLConfigSerializerTest, SaveReplacesTheFileAndLeavesNoTemporaryFileBehind) {
    CQuillmarConfig first = emptyConfig();
    first.setString(L"version.one", L"1");
    std::wstring error;
    ASSERT_TRUE(m_serializer.save(settingsPath(), &first, error));
    ::chmod((m_dir / "settings.xml").c_str(), 0600);

    CQuillmarConfig second = emptyConfig();
    second.setString(L"version.two", L"2");
    ASSERT_TRUE(m_serializer.save(settingsPath(), &second, error));

    EXPECT_EQ(filetest::listNames(m_dir.path()), std::vector<std::string>{"settings.xml"});
    struct stat info {};
    ASSERT_EQ(::stat((m_dir / "settings.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the new file keeps the old one's permissions";
    CQuillmarConfig read = emptyConfig();
    ASSERT_EQ(m_serializer.load(settingsPath(), &read, error), xmlSerializer::Success);
    EXPECT_EQ(read.getValues(), upgradedValues(second));
}

TEST_F(XMLConfigSerializerTest, FailedSavesLeaveTheTargetAsItWas) {
    CQuillmarConfig config = emptyConfig();
    config.setString(L"k", L"v");
    std::wstring error;

    // A folder in the place of the settings file cannot be replaced.
    std::filesystem::create_directory(m_dir / "settings.xml");
    EXPECT_FALSE(m_serializer.save(settingsPath(), &config, error));
    EXPECT_EQ(error, L"Unable to overwrite existing settings file with updated file");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "settings.xml"));
    EXPECT_EQ(filetest::listNames(m_dir.path()), std::vector<std::string>{"settings.xml"});

    // No folder to write into.
    error.clear();
    EXPECT_FALSE(m_serializer.save(m_dir.wide("missing/settings.xml"), &config, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(filetest::pathExists(m_dir / "missing"));

    error.clear();
    EXPECT_FALSE(m_serializer.save(m_dir.wide("other.xml"), nullptr, error));
    EXPECT_EQ(error, L"getXMLDocument failed during document construction");
}

// A file size limit makes the temporary file's write fail half-way, as a
// full disk would. The save runs in a child process so the limit binds it
// alone.
TEST_F(XMLConfigSerializerTest, AWriteThatFailsHalfWayLeavesTheTargetByteIdentical) {
    CQuillmarConfig small = emptyConfig();
    small.setString(L"secure.certificateFile", L"/etc/q.pem");
    std::wstring error;
    ASSERT_TRUE(m_serializer.save(settingsPath(), &small, error));
    const std::string before = settingsText();

    CQuillmarConfig large = emptyConfig();
    for (int i = 0; i < 64; ++i)
        large.setString(L"bulk.key" + std::to_wstring(i), std::wstring(1024, L'x'));

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const struct rlimit limit = {4096, 4096};
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(2);
        std::wstring childError;
        const bool saved = m_serializer.save(settingsPath(), &large, childError);
        ::_exit(!saved && childError == L"SaveWithFormatted failed while writing to disk" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must fail with the write error";
    EXPECT_EQ(settingsText(), before);
    EXPECT_EQ(filetest::listNames(m_dir.path()), std::vector<std::string>{"settings.xml"});
}

struct DocumentCase {
    const char* label;
    std::string settingsElement; // the whole <settings> element, or nothing
    std::vector<std::pair<std::wstring, std::wstring>> present;
    std::vector<std::wstring> absent;
};

TEST_F(XMLConfigSerializerTest, DocumentShapesReadAsTheirKeys) {
    const std::vector<DocumentCase> cases = {
        {"a key that leads another is a branch and loses its own text",
         "<settings><a><b>own text<c>leaf</c></b></a></settings>", {{L"a.b.c", L"leaf"}}, {L"a.b"}},
        {"the later of two equal siblings wins", "<settings><a><b>first</b><b>second</b></a></settings>",
         {{L"a.b", L"second"}}, {}},
        {"an empty settings element is one empty key", "<settings/>", {{L"", L""}}, {}},
        {"attributes are ignored", "<settings version=\"9.9\"><a x=\"1\"><b y=\"2\">v</b></a></settings>",
         {{L"a.b", L"v"}}, {L"a.x", L"a.b.y", L"version"}},
        {"comments are no elements", "<settings><a><!-- note --></a><b>1<!-- c --></b></settings>",
         {{L"a", L""}, {L"b", L"1"}}, {}},
        {"a document without settings reads as empty settings", "", {{L"", L""}}, {}},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(m_dir / "settings.xml", "<?xml version=\"1.0\"?><quillmar>" + c.settingsElement + "</quillmar>");
        CQuillmarConfig config = emptyConfig();
        config.setString(L"default.kept", L"yes");
        std::wstring error;
        ASSERT_EQ(m_serializer.load(settingsPath(), &config, error), xmlSerializer::Success);
        for (const auto& [key, value] : c.present) {
            EXPECT_TRUE(config.hasValue(key)) << convert::WideToUtf8(key);
            EXPECT_EQ(config.getString(key), value) << convert::WideToUtf8(key);
        }
        for (const std::wstring& key : c.absent)
            EXPECT_FALSE(config.hasValue(key)) << convert::WideToUtf8(key);
        EXPECT_EQ(config.getString(L"default.kept"), L"yes");
    }
}

TEST_F(XMLConfigSerializerTest, KeysSharingLeadingSegmentsShareElements) {
    CQuillmarConfig config = emptyConfig();
    config.setString(L"a.b", L"1");
    config.setString(L"a.c", L"2");
    RkXml::CXml document;
    ASSERT_TRUE(getXMLDocument(&config, document));
    EXPECT_EQ(document.GetRoot()->GetOuterXml(),
              L"<quillmar><settings version=\"1.0\"><a><b>1</b><c>2</c></a></settings></quillmar>");
}

// "a..b.c" sorts before "a.b" yet runs through a.b's element: the branch's
// own text must not replace the leaf written first.
TEST_F(XMLConfigSerializerTest, ALaterKeyOnABranchElementNeverRemovesTheKeysBelowIt) {
    CQuillmarConfig config = emptyConfig();
    config.setString(L"a..b.c", L"leaf");
    config.setString(L"a.b", L"branch text");
    config.setString(L"a.b.d", L"second leaf");
    std::wstring error;
    ASSERT_TRUE(m_serializer.save(settingsPath(), &config, error));
    CQuillmarConfig read = emptyConfig();
    ASSERT_EQ(m_serializer.load(settingsPath(), &read, error), xmlSerializer::Success);
    EXPECT_EQ(read.getString(L"a.b.c"), L"leaf");
    EXPECT_EQ(read.getString(L"a.b.d"), L"second leaf");
    EXPECT_FALSE(read.hasValue(L"a.b"));
}

TEST_F(XMLConfigSerializerTest, XmlTextCarriesTheSettingsWithoutDeclarationOrUpgrade) {
    CQuillmarConfig config = emptyConfig();
    config.setString(L"interface.port", L"2121");
    config.setString(L"soap.password", L"ABCDEF");
    config.setString(L"message.welcome", L"Hi\nthere");
    config.setString(L"custom.markup", L"<&>\"'");
    std::wstring xml;
    ASSERT_TRUE(m_serializer.serializeToXML(&config, xml));
    EXPECT_EQ(xml.rfind(L"<quillmar><settings version=\"1.0\">", 0), 0u) << convert::WideToUtf8(xml);
    EXPECT_EQ(xml.find(L"<?xml"), std::wstring::npos);
    EXPECT_EQ(xml.find(L"\n  "), std::wstring::npos) << "no indentation";

    CQuillmarConfig read = emptyConfig();
    ASSERT_TRUE(m_serializer.serializeFromXML(xml, &read));
    CQuillmarConfig expected = config;
    expected.setString(L"message.welcome", L"Hi\r\nthere\r\n");
    expected.setString(L"message.goodbye", L"\r\n");
    expected.setString(L"message.connectionLimit", L"\r\n");
    expected.setString(L"message.welcomeDenied", L"\r\n");
    EXPECT_EQ(read.getValues(), expected.getValues()) << "legacy keys stay as they are";
}

TEST_F(XMLConfigSerializerTest, XmlTextThatDoesNotParseChangesNothing) {
    const std::vector<std::wstring> texts = {L"", L"<quillmar><settings>", L"not xml",
                                             L"<!DOCTYPE q [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><q><settings><a>&x;</a></settings></q>"};
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(convert::WideToUtf8(text));
        logtest::LogCapture log(L"server");
        CQuillmarConfig config = emptyConfig();
        config.setString(L"x", L"1");
        EXPECT_FALSE(m_serializer.serializeFromXML(text, &config));
        EXPECT_EQ(config.getValues().size(), 1u);
        EXPECT_EQ(log.count(L"ERROR Unable to load settings file from XML"), 1u);
    }
    std::wstring xml = L"unchanged";
    EXPECT_FALSE(m_serializer.serializeToXML(nullptr, xml));
    EXPECT_EQ(xml, L"unchanged");
}

} // namespace
