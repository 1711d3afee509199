// The upgrade of older settings, driven through real settings files read by
// the settings serializer.

#include "XmlSerializers/XmlSerializers/SettingsMigration.h"
#include "XmlSerializers/XmlSerializers/XMLConfigSerializer.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Common/SshDefaultAlgorithms.h"
#include "shared/Common/StringUtil.h"
#include "shared/SSH/SshAlgorithms.h"
#include "shared/Security/Password.h"
#include "shared/Security/SSLUtils.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/File/FileTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using filetest::readFile;
using filetest::writeFile;

// A settings file holding the given elements below <settings>.
std::string settingsDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quillmar><settings version=\"1.0\">" + body +
           "</settings></quillmar>\n";
}

std::wstring defaultOf(const std::wstring& key) { return CQuillmarConfig(true).getString(key); }

// The names of a comma-separated list that the SSH catalogue warns about.
std::vector<std::wstring> warnedNames(const std::wstring& list) {
    std::vector<std::wstring> warned;
    for (const std::wstring& name : splitToVector(list, L","))
        if (ssh::CSshAlgorithms::getAlgorithmWarning(name))
            warned.push_back(name);
    return warned;
}

class SettingsMigrationTest : public testsupport::StateDirTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    std::wstring settingsPath() const { return m_folder.wide("settings.xml"); }

    // Loads a settings file with the body into a store without defaults, so
    // every key afterwards came from the file or from the upgrade.
    CQuillmarConfig loadBody(const std::string& body) {
        writeFile(m_folder / "settings.xml", settingsDocument(body));
        CQuillmarConfig config(false);
        std::wstring error;
        EXPECT_EQ(CXMLConfigSerializer().load(settingsPath(), &config, error), xmlSerializer::Success)
            << convert::WideToUtf8(error);
        return config;
    }

    filetest::TempDir m_folder;
};

using Expected = std::vector<std::pair<std::wstring, std::optional<std::wstring>>>;

struct MigrationCase {
    const char* label;
    std::string body;
    Expected expected; // a key's value after the load; nullopt: the key is absent
};

TEST_F(SettingsMigrationTest, OlderKeysAndValuesBecomeCurrentOnLoad) {
    const std::wstring defaultCipherList = defaultOf(L"secure.cipherListString");
    const SshDefaultAlgorithms& ssh = getSshDefaultAlgorithms();
    const std::vector<MigrationCase> cases = {
        {"short password hashing is raised",
         "<policy><passwords><storage><iterations>1000</iterations></storage></passwords></policy>",
         {{L"policy.passwords.storage.iterations", L"5000"}}},
        {"hashing at the floor stays", "<policy><passwords><storage><iterations>5000</iterations></storage></passwords></policy>",
         {{L"policy.passwords.storage.iterations", L"5000"}}},
        {"stronger hashing stays",
         "<policy><passwords><storage><iterations>20000</iterations></storage></passwords></policy>",
         {{L"policy.passwords.storage.iterations", L"20000"}}},
        {"absent hashing stays absent", "", {{L"policy.passwords.storage.iterations", std::nullopt}}},
        {"the legacy FTP listener moves to the default listener",
         "<interface><port>2121</port><allowLogin>TRUE</allowLogin><connectionLimit>12abc</connectionLimit>"
         "<passive><address>ftp.example.com</address><startPort>40000</startPort><endPort>40100</endPort>"
         "</passive></interface>",
         {{L"interface.ftp.default.port", L"2121"},
          {L"interface.ftp.default.allowLogin", L"true"},
          {L"interface.ftp.default.connectionLimit", L"12"},
          {L"interface.ftp.default.requiresSecureControl", L"false"},
          {L"interface.ftp.default.requiresSecureData", L"false"},
          {L"interface.ftp.default.passive.mode", L"0"},
          {L"interface.ftp.default.passive.dontUseExternalIPForLocal", L"false"},
          {L"interface.ftp.default.passive.address", L"ftp.example.com"},
          {L"interface.ftp.default.passive.DNS", L""},
          {L"interface.ftp.passive.startPort", L"40000"},
          {L"interface.ftp.passive.nextPort", L"0"},
          {L"interface.ftp.passive.endPort", L"40100"},
          {L"interface.port", std::nullopt},
          {L"interface.allowLogin", std::nullopt},
          {L"interface.passive.address", std::nullopt},
          {L"interface.passive.startPort", std::nullopt}}},
        {"without the legacy port nothing moves", "<interface><allowLogin>true</allowLogin></interface>",
         {{L"interface.allowLogin", L"true"}, {L"interface.ftp.default.allowLogin", std::nullopt}}},
        {"a cipher string without !aNULL gains it", "<secure><cipherListString>HIGH</cipherListString></secure>",
         {{L"secure.cipherListString", L"HIGH:!aNULL"}}},
        {"a cipher string with !aNULL stays",
         "<secure><cipherListString>HIGH:!aNULL:!MD5</cipherListString></secure>",
         {{L"secure.cipherListString", L"HIGH:!aNULL:!MD5"}}},
        {"the old default cipher string becomes the current one",
         "<secure><cipherListString>ALL:!LOW:@STRENGTH</cipherListString></secure>",
         {{L"secure.cipherListString", defaultCipherList}}},
        {"no cipher string becomes the current default", "", {{L"secure.cipherListString", defaultCipherList}}},
        {"FIPS mode turns off the protocols it forbids",
         "<secure><enableFIPS140-2>true</enableFIPS140-2><allowSSL3>true</allowSSL3><allowTLS1_0>true</allowTLS1_0>"
         "<allowTLS1_1>true</allowTLS1_1><allowTLS1_2>true</allowTLS1_2></secure>"
         "<soap><ssl><allowTLS1_0>true</allowTLS1_0><allowTLS1_1>true</allowTLS1_1><allowTLS1_3>true</allowTLS1_3>"
         "</ssl></soap>",
         {{L"secure.allowSSL3", L"false"},
          {L"secure.allowTLS1_0", L"false"},
          {L"secure.allowTLS1_1", L"false"},
          {L"secure.allowTLS1_2", L"true"},
          {L"soap.ssl.allowTLS1_0", L"false"},
          {L"soap.ssl.allowTLS1_1", L"false"},
          {L"soap.ssl.allowTLS1_3", L"true"}}},
        {"without FIPS mode old protocols stay allowed",
         "<secure><enableFIPS140-2>false</enableFIPS140-2><allowTLS1_0>true</allowTLS1_0></secure>",
         {{L"secure.allowTLS1_0", L"true"}}},
        {"a SOAP listener without any TLS version gets 1.2 and 1.3",
         "<soap><ssl><allowTLS1_0>false</allowTLS1_0><allowTLS1_1>false</allowTLS1_1></ssl></soap>",
         {{L"soap.ssl.allowTLS1_2", L"true"}, {L"soap.ssl.allowTLS1_3", L"true"}, {L"soap.ssl.allowTLS1_0", L"false"}}},
        {"a SOAP listener with one TLS version keeps its choice",
         "<soap><ssl><allowTLS1_2>false</allowTLS1_2><allowTLS1_3>true</allowTLS1_3></ssl></soap>",
         {{L"soap.ssl.allowTLS1_2", L"false"}, {L"soap.ssl.allowTLS1_3", L"true"}}},
        {"empty SOAP cipher settings get their defaults",
         "<soap><ssl><cipherSuiteString/><cipherListString>HIGH</cipherListString></ssl></soap>",
         {{L"soap.ssl.cipherSuiteString", defaultOf(L"soap.ssl.cipherSuiteString")},
          {L"soap.ssl.cipherListString", L"HIGH"}}},
        {"obsolete SOAP keys are removed", "<soap><port><tmp>1</tmp></port><passwordEnc>abc</passwordEnc></soap>",
         {{L"soap.port.tmp", std::nullopt}, {L"soap.passwordEnc", std::nullopt}}},
        {"an empty guest account name becomes Guest",
         "<advanced><activedirectory><guestaccountname/></activedirectory></advanced>",
         {{L"advanced.activedirectory.guestaccountname", L"Guest"}}},
        {"a guest account name stays",
         "<advanced><activedirectory><guestaccountname>Visitor</guestaccountname></activedirectory></advanced>",
         {{L"advanced.activedirectory.guestaccountname", L"Visitor"}}},
        {"session reuse needs both channels secured",
         "<interface><ftp><default><requiresSecureControl>true</requiresSecureControl>"
         "<requiresSessionReuse>true</requiresSessionReuse></default></ftp></interface>",
         {{L"interface.ftp.default.requiresSessionReuse", L"false"}}},
        {"session reuse with both channels secured stays",
         "<interface><ftp><default><requiresSecureControl>true</requiresSecureControl>"
         "<requiresSecureData>true</requiresSecureData><requiresSessionReuse>true</requiresSessionReuse>"
         "</default></ftp></interface>",
         {{L"interface.ftp.default.requiresSessionReuse", L"true"}}},
        {"protocol messages end their lines with CR LF",
         "<message><welcome>Hello\nWorld</welcome><connectionLimit>Busy&#13;\nTry later&#13;\n</connectionLimit>"
         "<welcomeDenied>Denied</welcomeDenied></message>",
         {{L"message.welcome", L"Hello\r\nWorld\r\n"},
          {L"message.goodbye", L"\r\n"},
          {L"message.connectionLimit", L"Busy\r\nTry later\r\n"},
          {L"message.welcomeDenied", L"Denied\r\n"}}},
        {"SSH allow-lists start from the old lists without warned algorithms",
         "<secure><ssh>"
         "<keyExchangeList>diffie-hellman-group1-sha1,curve25519-sha256,diffie-hellman-group14-sha1,,"
         "ecdh-sha2-nistp256,no-such-kex</keyExchangeList>"
         "<cipherList>3des-cbc,aes256-ctr,none,aes128-gcm@openssh.com</cipherList>"
         "</ssh></secure>",
         {{L"secure.ssh.keyExchangeListV2", L"curve25519-sha256,ecdh-sha2-nistp256"},
          {L"secure.ssh.cipherListV2", L"aes256-ctr,aes128-gcm@openssh.com"},
          {L"secure.ssh.keyExchangeList",
           L"diffie-hellman-group1-sha1,curve25519-sha256,diffie-hellman-group14-sha1,,ecdh-sha2-nistp256,"
           L"no-such-kex"}}},
        {"old lists of only warned algorithms give the unwarned defaults, never an empty list",
         "<secure><ssh><keyExchangeList>diffie-hellman-group1-sha1</keyExchangeList>"
         "<cipherList>3des-cbc,none</cipherList></ssh></secure>",
         {{L"secure.ssh.keyExchangeListV2", ssh.keyExchangeList}, {L"secure.ssh.cipherListV2", ssh.cipherList}}},
        {"no old lists give the unwarned defaults", "",
         {{L"secure.ssh.keyExchangeListV2", ssh.keyExchangeList}, {L"secure.ssh.cipherListV2", ssh.cipherList}}},
        {"current allow-lists are the administrator's and stay",
         "<secure><ssh><keyExchangeList>curve25519-sha256</keyExchangeList>"
         "<keyExchangeListV2>diffie-hellman-group14-sha1</keyExchangeListV2><cipherListV2/></ssh></secure>",
         {{L"secure.ssh.keyExchangeListV2", L"diffie-hellman-group14-sha1"}, {L"secure.ssh.cipherListV2", L""}}},
    };
    for (const MigrationCase& c : cases) {
        SCOPED_TRACE(c.label);
        const CQuillmarConfig config = loadBody(c.body);
        for (const auto& [key, value] : c.expected) {
            SCOPED_TRACE(convert::WideToUtf8(key));
            if (value) {
                ASSERT_TRUE(config.hasValue(key));
                EXPECT_EQ(config.getString(key), *value);
            } else {
                EXPECT_FALSE(config.hasValue(key)) << convert::WideToUtf8(config.getString(key));
            }
        }
    }
}

TEST_F(SettingsMigrationTest, PlainTextSecretsAreProtectedAndNeverWrittenInTheClear) {
    CQuillmarConfig config = loadBody("<secure><privateKeyPassword>key pass &amp; more</privateKeyPassword></secure>"
                                      "<ldap><userDNPassword>bind-secret</userDNPassword></ldap>");
    EXPECT_FALSE(config.hasValue(L"secure.privateKeyPassword"));
    EXPECT_FALSE(config.hasValue(L"ldap.userDNPassword"));
    EXPECT_EQ(config.findEncryptedString(L"secure.privateKeyPasswordEnc"), L"key pass & more");
    EXPECT_EQ(config.findEncryptedString(L"ldap.userDNPasswordEnc"), L"bind-secret");

    std::wstring error;
    ASSERT_TRUE(CXMLConfigSerializer().save(settingsPath(), &config, error));
    const std::string text = readFile(m_folder / "settings.xml");
    EXPECT_EQ(text.find("key pass"), std::string::npos);
    EXPECT_EQ(text.find("bind-secret"), std::string::npos);

    // An empty plain secret is left as it is.
    const CQuillmarConfig empty = loadBody("<ldap><userDNPassword/></ldap>");
    EXPECT_TRUE(empty.hasValue(L"ldap.userDNPassword"));
    EXPECT_FALSE(empty.hasValue(L"ldap.userDNPasswordEnc"));
}

TEST_F(SettingsMigrationTest, TheOldSoapPasswordBecomesAStoredPasswordOfThreeKeys) {
    CPassword original;
    original.setPassword(L"soap secret", CPassword::SHA1, 1);
    std::wstring stored;
    ASSERT_EQ(original.getStoredValue(stored), CPassword::SHA1);

    const CQuillmarConfig config =
        loadBody("<soap><password>" + convert::WideToUtf8(stored) + "</password></soap>");
    EXPECT_FALSE(config.hasValue(L"soap.password"));
    EXPECT_EQ(config.getString(L"soap.password.type"), L"SHA1");
    EXPECT_EQ(config.getString(L"soap.password.iter"), L"1");
    CPassword migrated;
    ASSERT_TRUE(migrated.setStoredValue(config.getString(L"soap.password.value"),
                                        CPassword::hashTypeFromString(config.getString(L"soap.password.type")),
                                        config.getInt(L"soap.password.iter")));
    EXPECT_TRUE(migrated.isEqual(std::wstring(L"soap secret")));
    EXPECT_FALSE(migrated.isEqual(std::wstring(L"")));
}

TEST_F(SettingsMigrationTest, AnOldSoapPasswordThatIsNoHashIsDroppedNotTakenAsAnEmptyPassword) {
    logtest::LogCapture log(L"server");
    const CQuillmarConfig config = loadBody("<soap><password>not hexadecimal</password></soap>");
    EXPECT_FALSE(config.hasValue(L"soap.password"));
    EXPECT_FALSE(config.hasValue(L"soap.password.value"));
    EXPECT_FALSE(config.hasValue(L"soap.password.type"));
    EXPECT_EQ(log.count(L"WARN The stored SOAP password is not a SHA1 password value and was dropped"), 1u);
}

// The server's start on a new installation: the first load finds no file and
// the defaults are saved; every later start loads, upgrades and saves again.
TEST_F(SettingsMigrationTest, AFreshDataFolderNeverAllowsAWarnedSshAlgorithmAndSettlesAfterOneUpgrade) {
    CXMLConfigSerializer serializer;
    std::wstring error;
    CQuillmarConfig first(true);
    ASSERT_EQ(serializer.load(settingsPath(), &first, error), xmlSerializer::FileNotFound);
    ASSERT_TRUE(serializer.save(settingsPath(), &first, error));

    std::vector<std::string> savedFiles;
    std::vector<CConfig::ValueMap> loadedStores;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        CQuillmarConfig config(true);
        ASSERT_EQ(serializer.load(settingsPath(), &config, error), xmlSerializer::Success);
        for (const wchar_t* key : {L"secure.ssh.keyExchangeListV2", L"secure.ssh.cipherListV2"}) {
            SCOPED_TRACE(convert::WideToUtf8(key));
            ASSERT_TRUE(config.hasValue(key));
            EXPECT_FALSE(config.getString(key).empty()) << "an empty allow-list would offer every algorithm";
            EXPECT_EQ(warnedNames(config.getString(key)), std::vector<std::wstring>());
        }
        ASSERT_TRUE(serializer.save(settingsPath(), &config, error));
        loadedStores.push_back(config.getValues());
        savedFiles.push_back(readFile(m_folder / "settings.xml"));
    }
    EXPECT_EQ(loadedStores[0], loadedStores[1]);
    EXPECT_EQ(savedFiles[0], savedFiles[1]);
}

TEST_F(SettingsMigrationTest, UpgradingAnUpgradedStoreChangesNothing) {
    CQuillmarConfig config = loadBody(
        "<interface><port>21</port></interface><secure><cipherListString>HIGH</cipherListString>"
        "<privateKeyPassword>pw</privateKeyPassword><ssh><keyExchangeList>diffie-hellman-group1-sha1,"
        "curve25519-sha256</keyExchangeList></ssh></secure><message><welcome>a\nb</welcome></message>"
        "<policy><passwords><storage><iterations>10</iterations></storage></passwords></policy>");
    const CConfig::ValueMap once = config.getValues();
    CSettingsMigration::upgradeLoadedSettings(config);
    EXPECT_EQ(config.getValues(), once);
    CSettingsMigration::convertMessageLineEnds(config);
    EXPECT_EQ(config.getValues(), once);
}

} // namespace
