#include "XmlSerializers/XmlSerializers/XMLConfigSerializer.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/QuillmarConfig.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/File/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using filetest::readFile;
using filetest::writeFile;

// An empty configuration to read into or to fill by hand.
CQuillmarConfig emptyConfig() { return CQuillmarConfig(false); }

class XMLConfigSerializerTest : public ::testing::Test {
protected:
    std::wstring settingsPath() const { return m_dir.wide("settings.xml"); }
    std::string settingsText() const { return readFile(m_dir / "settings.xml"); }

    filetest::TempDir m_dir;
    CXMLConfigSerializer m_serializer;
};

TEST_F(XMLConfigSerializerTest, EveryDefaultAndAwkwardValuesSurviveASaveAndALoad) {
    CQuillmarConfig written;
    written.setString(L"custom.empty", L"");
    written.setString(L"custom.markup", L"<a href=\"x\">&amp; 'q'</a>");
    written.setString(L"custom.unicode", L"caf\u00e9 \u65e5\u672c \U0001F600");
    written.setString(L"custom.lines", L"first\r\nsecond\n");
    written.setString(L"custom.spaces", L"  padded  ");

    std::wstring error;
    ASSERT_TRUE(m_serializer.save(settingsPath(), &written, error)) << convert::WideToUtf8(error);

    CQuillmarConfig read = emptyConfig();
    ASSERT_EQ(m_serializer.load(settingsPath(), &read, error), xmlSerializer::Success);
    EXPECT_EQ(read.getValues(), written.getValues());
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
    EXPECT_EQ(config.getValues().size(), 4u);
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
    }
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
    EXPECT_EQ(read.getValues().size(), 2u) << "a key left out leaves no element of its own behind";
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
    EXPECT_EQ(read.getValues(), second.getValues());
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

} // namespace
