// The authentication sources file: native, Active Directory, administrators'
// Active Directory and LDAP sources with their mapping tables and order
// through a real file, the protected bind passwords, the readers' defaulting
// rules and strict reading.

#include "ServerAPI/AuthXMLSerializer.h"

#include "ServerAPI/ADAdminConfig.h"
#include "ServerAPI/ActiveDirectoryConfig.h"
#include "ServerAPI/AuthProviderNames.h"
#include "ServerAPI/AuthenticationConfig.h"
#include "ServerAPI/LdapDirectoryConfig.h"
#include "ServerAPI/QuillmarAuthConfig.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/EncryptData.h"
#include "shared/Security/SSLUtils.h"
#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

using schematest::readFile;
using schematest::writeFile;
namespace fs = std::filesystem;

// A source of a kind the file has no element for (single sign-on).
class SsoSource : public CAuthConfig {
public:
    SsoSource() : CAuthConfig(kSamlSsoProviderName) {}
    std::wstring getSummary() const override { return L"sso"; }
    bool loadFromConfig(const CConfig&) override { return false; }
};

AuthMappingTablePtr table(std::initializer_list<std::pair<const std::wstring, std::wstring>> entries)
{
    return std::make_shared<AuthMappingTable>(entries);
}

std::shared_ptr<CActiveDirectoryConfig> activeDirectory()
{
    auto ad = std::make_shared<CActiveDirectoryConfig>();
    ad->setId(L"{AD-1}");
    ad->setEnabled(1);
    ad->setLabel(L"Head office & <branch>");
    ad->setRequireSecurityGroup(true);
    ad->setSecurityGroup(L"FTP Users");
    ad->setUserDirectoryMappingMode(2);
    ad->setAuthenticationDomain(L"CORP");
    ad->setAuthenticationServer(L"dc1.corp.example");
    ad->setQuillmarGroup(L"staff");
    ad->setRootDirectory(L"/srv/ftp/%USER%");
    ad->setRootDirectoryPermissions(0x1 | 0x2 | 0x20 | 0x40 | 0x2000);
    ad->setAdUserDirAttribute(L"homeDirectory");
    ad->setUserMappings(table({{L"zoe", L"admins"}, {L"Bob", L"staff"}}));
    ad->setGroupMappings(table({{L"Domain Users", L"staff"}}));
    CAdBindOptions bind;
    bind.bindUsername = L"CORP\\svc-ftp";
    bind.bindPassword = L"bind pässword!";
    bind.bindUseSealing = true;
    bind.bindUseSSL = false;
    ad->setBindOptions(bind);
    return ad;
}

std::shared_ptr<CADAdminConfig> adminDirectory()
{
    auto admin = std::make_shared<CADAdminConfig>();
    admin->setId(L"{ADMIN-1}");
    admin->setEnabled(0);
    admin->setAuthenticationDomain(L"CORP");
    admin->setAuthenticationServer(L"");
    CAdBindOptions bind;
    bind.bindUsername = L"CORP\\svc-admin";
    bind.bindPassword = L"admin-secret";
    bind.bindUseSSL = true;
    admin->setBindOptions(bind);
    return admin;
}

std::shared_ptr<CLdapDirectoryConfig> ldapDirectory()
{
    auto ldap = std::make_shared<CLdapDirectoryConfig>();
    ldap->setId(L"{LDAP-1}");
    ldap->setEnabled(1);
    ldap->setEnableSSL(true);
    ldap->setLabel(L"Partners");
    ldap->setServer(L"ldap.example");
    ldap->setPort(-636);
    ldap->setBaseDN(L"ou=people,dc=example");
    ldap->setUserDN(L"cn=reader,dc=example");
    ldap->setBindPassword(L"ldap-secret");
    ldap->setUserAttributeName(L"uid");
    ldap->setSelectedGroup(L"partners");
    ldap->setSearchFilter(L"(objectClass=person)");
    ldap->setSearchScope(2);
    ldap->setSearchPaging(2);
    ldap->setGlobalHomeDir(L"/srv/partners");
    ldap->setUserDirectoryMappingMode(1);
    ldap->setHomeDirectoryPermissions(0x1 | 0x40);
    ldap->setLdapUserDirAttribute(L"");
    ldap->setMapping(table({{L"carol", L"partners"}, {L"alice", L"admins"}}));
    return ldap;
}

// Field-by-field comparisons of what the file carries.
void expectSameActiveDirectory(const CActiveDirectoryConfig& a, const CActiveDirectoryConfig& b)
{
    EXPECT_EQ(a.getId(), b.getId());
    EXPECT_EQ(a.isEnabled(), b.isEnabled());
    EXPECT_EQ(a.getLabel(), b.getLabel());
    EXPECT_EQ(a.getRequireSecurityGroup(), b.getRequireSecurityGroup());
    EXPECT_EQ(a.getSecurityGroup(), b.getSecurityGroup());
    EXPECT_EQ(a.getUserDirectoryMappingMode(), b.getUserDirectoryMappingMode());
    EXPECT_EQ(a.getAuthenticationDomain(), b.getAuthenticationDomain());
    EXPECT_EQ(a.getAuthenticationServer(), b.getAuthenticationServer());
    EXPECT_EQ(a.getQuillmarGroup(), b.getQuillmarGroup());
    EXPECT_EQ(a.getRootDirectory(), b.getRootDirectory());
    EXPECT_EQ(a.getRootDirectoryPermissions(), b.getRootDirectoryPermissions());
    EXPECT_EQ(a.getAdUserDirAttribute(), b.getAdUserDirAttribute());
    EXPECT_EQ(*a.getUserMappings(), *b.getUserMappings());
    EXPECT_EQ(*a.getGroupMappings(), *b.getGroupMappings());
    EXPECT_EQ(a.getBindOptions(), b.getBindOptions());
}

void expectSameLdap(const CLdapDirectoryConfig& a, const CLdapDirectoryConfig& b)
{
    EXPECT_EQ(a.getId(), b.getId());
    EXPECT_EQ(a.isEnabled(), b.isEnabled());
    EXPECT_EQ(a.getEnableSSL(), b.getEnableSSL());
    EXPECT_EQ(a.getLabel(), b.getLabel());
    EXPECT_EQ(a.getServer(), b.getServer());
    EXPECT_EQ(a.getPort(), b.getPort());
    EXPECT_EQ(a.getBaseDN(), b.getBaseDN());
    EXPECT_EQ(a.getUserDN(), b.getUserDN());
    EXPECT_EQ(a.getStoredBindPassword(), b.getStoredBindPassword());
    EXPECT_EQ(a.getBindPassword(), b.getBindPassword());
    EXPECT_EQ(a.getUserAttributeName(), b.getUserAttributeName());
    EXPECT_EQ(a.getSelectedGroup(), b.getSelectedGroup());
    EXPECT_EQ(a.getSearchFilter(), b.getSearchFilter());
    EXPECT_EQ(a.getSearchScope(), b.getSearchScope());
    EXPECT_EQ(a.getSearchPaging(), b.getSearchPaging());
    EXPECT_EQ(a.getGlobalHomeDir(), b.getGlobalHomeDir());
    EXPECT_EQ(a.getUserDirectoryMappingMode(), b.getUserDirectoryMappingMode());
    EXPECT_EQ(a.getHomeDirectoryPermissions(), b.getHomeDirectoryPermissions());
    EXPECT_EQ(a.getLdapUserDirAttribute(), b.getLdapUserDirAttribute());
    EXPECT_EQ(*a.getMapping(), *b.getMapping());
}

// The document element around the given authenticator elements.
std::string authDocument(const std::string& order, const std::string& authenticators)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<quillmar xmlns:ns1=\"http://schemas.quillmar.net/common\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1.0\">"
           "<ns1:authenticationOrder>" +
        order + "</ns1:authenticationOrder><ns1:authentication>" + authenticators +
        "</ns1:authentication></quillmar>\n";
}

std::string nativeElement(const std::string& guid, const std::string& enable)
{
    return "<ns1:authenticator xsi:type=\"ns1:QuillmarNativeConfiguration\" guid=\"" + guid + "\"><ns1:enable>" +
        enable + "</ns1:enable></ns1:authenticator>";
}

std::string ldapElement(const std::string& guid, const std::string& extra, const std::string& mapping = "")
{
    return "<ns1:authenticator xsi:type=\"ns1:LdapConfiguration\" guid=\"" + guid +
        "\"><ns1:enable>true</ns1:enable><ns1:enableSSL>false</ns1:enableSSL><ns1:server>h</ns1:server>"
        "<ns1:port>389</ns1:port><ns1:baseDN>b</ns1:baseDN><ns1:userDN>u</ns1:userDN>"
        "<ns1:userDNPassword></ns1:userDNPassword><ns1:userAttributeName>uid</ns1:userAttributeName>"
        "<ns1:selectedGroup>g</ns1:selectedGroup><ns1:searchFilter>f</ns1:searchFilter>"
        "<ns1:searchScope>1</ns1:searchScope><ns1:globalHomeDir>/h</ns1:globalHomeDir>"
        "<ns1:userDirectoryMappingMode>0</ns1:userDirectoryMappingMode>" +
        extra + "<ns1:mapping type=\"ldap\">" + mapping + "</ns1:mapping></ns1:authenticator>";
}

std::string adElement(const std::string& guid, const std::string& extra, const std::string& mapping = "")
{
    return "<ns1:authenticator xsi:type=\"ns1:ActiveDirectoryConfiguration\" guid=\"" + guid +
        "\"><ns1:enable>true</ns1:enable><ns1:requireSecurityGroup>false</ns1:requireSecurityGroup>"
        "<ns1:securityGroup/><ns1:userDirectoryMappingMode>0</ns1:userDirectoryMappingMode>"
        "<ns1:authenticationDomain>D</ns1:authenticationDomain><ns1:authenticationServer/>"
        "<ns1:quillmarGroup>g</ns1:quillmarGroup><ns1:rootDirectory>/r</ns1:rootDirectory>" +
        extra + "<ns1:mapping type=\"ad\">" + mapping + "</ns1:mapping></ns1:authenticator>";
}

class AuthFileTest : public schematest::TempDirTest {
protected:
    void SetUp() override
    {
        schematest::TempDirTest::SetUp();
        ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
        m_file = convert::Utf8ToWide(path("authentication_5.0.xml"));
    }

    bool readText(const std::string& text, CAuthenticationConfig& config)
    {
        writeFile(path("authentication_5.0.xml"), text);
        return CAuthXMLSerializer().serializeXMLFromFile(m_file, config);
    }

    std::wstring m_file;
};

TEST_F(AuthFileTest, EverySourceKindRoundTripsThroughARealFileWithItsMappingsAndTheOrder)
{
    CAuthenticationConfig config;
    auto native = std::make_shared<CQuillmarAuthConfig>(1);
    native->setId(L"{NATIVE}");
    auto sso = std::make_shared<SsoSource>();
    sso->setId(L"{SSO}");
    const auto ad = activeDirectory();
    const auto admin = adminDirectory();
    const auto ldap = ldapDirectory();
    for (const std::shared_ptr<CAuthConfig>& source : std::initializer_list<std::shared_ptr<CAuthConfig>>{
             ldap, native, sso, ad, admin})
        config.addAuthenticator(source);

    CAuthXMLSerializer serializer;
    ASSERT_TRUE(serializer.serializeXMLToFile(config, m_file));
    std::string messages;
    EXPECT_EQ(schematest::validateWithXmllint(dir(), path("authentication_5.0.xml"), "AuthenticationType", messages),
        0)
        << messages;

    const std::string text = readFile(path("authentication_5.0.xml"));
    EXPECT_NE(text.find("<ns1:authenticationOrder>{LDAP-1},{NATIVE},{SSO},{AD-1},{ADMIN-1}</ns1:authenticationOrder>"),
        std::string::npos)
        << text;
    // Group-to-group entries after the user-to-group ones, each sorted
    // without regard to case.
    const auto bob = text.find("<ns1:from>Bob</ns1:from>");
    const auto zoe = text.find("<ns1:from>zoe</ns1:from>");
    const auto domainUsers = text.find("<ns1:from>Domain Users</ns1:from>");
    EXPECT_LT(bob, zoe);
    EXPECT_LT(zoe, domainUsers);
    EXPECT_NE(domainUsers, std::string::npos);
    EXPECT_NE(text.find("mapType=\"grp2grp\""), std::string::npos);
    EXPECT_NE(text.find("<ns1:searchPaging>enable</ns1:searchPaging>"), std::string::npos);
    EXPECT_NE(text.find('\n', text.find("<ns1:authentication>")), std::string::npos) << "always indented";

    CAuthenticationConfig read;
    read.getAuthenticationOrder() = {L"stale"};
    ASSERT_TRUE(serializer.serializeXMLFromFile(m_file, read));
    const std::list<std::wstring> order{L"{LDAP-1}", L"{NATIVE}", L"{SSO}", L"{AD-1}", L"{ADMIN-1}"};
    EXPECT_EQ(read.getAuthenticationOrder(), order);
    ASSERT_EQ(read.getAuthenticators().size(), 4u); // single sign-on has no element here
    auto it = read.getAuthenticators().begin();

    const auto* readLdap = dynamic_cast<const CLdapDirectoryConfig*>(it->get());
    ASSERT_NE(readLdap, nullptr);
    expectSameLdap(*readLdap, *ldap);
    EXPECT_EQ(readLdap->getBindPassword(), L"ldap-secret");

    ++it;
    const auto* readNative = dynamic_cast<const CQuillmarAuthConfig*>(it->get());
    ASSERT_NE(readNative, nullptr);
    EXPECT_EQ(readNative->getId(), L"{NATIVE}");
    EXPECT_EQ(readNative->isEnabled(), 1);

    ++it;
    const auto* readAd = dynamic_cast<const CActiveDirectoryConfig*>(it->get());
    ASSERT_NE(readAd, nullptr);
    EXPECT_EQ(readAd->getName(), kActiveDirectoryProviderName);
    expectSameActiveDirectory(*readAd, *ad);

    ++it;
    const auto* readAdmin = dynamic_cast<const CADAdminConfig*>(it->get());
    ASSERT_NE(readAdmin, nullptr);
    EXPECT_EQ(readAdmin->getId(), L"{ADMIN-1}");
    EXPECT_EQ(readAdmin->isEnabled(), 0);
    EXPECT_EQ(readAdmin->getLabel(), L"");
    EXPECT_EQ(readAdmin->getAuthenticationDomain(), L"CORP");
    EXPECT_EQ(readAdmin->getBindOptions(), admin->getBindOptions());

    // The text form carries the same document.
    std::wstring wide;
    ASSERT_TRUE(CAuthXMLSerializer::serializeXMLToString(config, wide));
    CAuthenticationConfig fromText;
    ASSERT_TRUE(CAuthXMLSerializer::serializeXMLFromString(wide, fromText));
    EXPECT_EQ(fromText.getAuthenticators().size(), 4u);
    EXPECT_EQ(fromText.getAuthenticationOrder(), order);
}

TEST_F(AuthFileTest, BindPasswordsAreStoredProtectedNeverInClear)
{
    CAuthenticationConfig config;
    config.addAuthenticator(activeDirectory());
    config.addAuthenticator(ldapDirectory());
    ASSERT_TRUE(CAuthXMLSerializer().serializeXMLToFile(config, m_file));
    const std::string text = readFile(path("authentication_5.0.xml"));
    for (const char* secret : {"bind pässword!", "bind p\xc3\xa4ssword!", "ldap-secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;

    // The Active Directory password: AES-128-CTR under the protection key.
    const auto start = text.find("<ns1:bindPassword>") + std::string("<ns1:bindPassword>").size();
    const auto end = text.find("</ns1:bindPassword>");
    ASSERT_LT(start, end) << text;
    const std::wstring stored = convert::Utf8ToWide(text.substr(start, end - start));
    EXPECT_EQ(CEncryptData(EVP_aes_128_ctr()).processString(stored, 0), L"bind pässword!");
}

TEST_F(AuthFileTest, BindAccountElementsFollowTheBindUserName)
{
    struct Case
    {
        const char* name;
        std::wstring user;
        std::wstring password;
        bool userElement;
        bool passwordElement;
    };
    const Case cases[] = {
        {"user and password", L"svc", L"pw", true, true},
        {"user without password", L"svc", L"", true, false},
        {"password without user", L"", L"pw", false, false},
        {"neither", L"", L"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto admin = adminDirectory();
        CAdBindOptions bind;
        bind.bindUsername = c.user;
        bind.bindPassword = c.password;
        admin->setBindOptions(bind);
        CAuthenticationConfig config;
        config.addAuthenticator(admin);
        std::wstring text;
        ASSERT_TRUE(CAuthXMLSerializer::serializeXMLToString(config, text));
        EXPECT_EQ(text.find(L"<ns1:bindUsername>") != std::wstring::npos, c.userElement) << text;
        EXPECT_EQ(text.find(L"<ns1:bindPassword>") != std::wstring::npos, c.passwordElement) << text;
        EXPECT_NE(text.find(L"<ns1:bindUseSealing>false</ns1:bindUseSealing>"), std::wstring::npos) << text;
        EXPECT_NE(text.find(L"<ns1:bindUseSSL>false</ns1:bindUseSSL>"), std::wstring::npos) << text;
        EXPECT_EQ(text.find(L"<ns1:label>"), std::wstring::npos) << "an empty label is not written";
    }
}

// The readers' defaulting rules: what a document gives.
TEST_F(AuthFileTest, ReadersDefaultingRules)
{
    struct Case
    {
        const char* name;
        std::string document;
        bool result;
        std::function<void(const CAuthenticationConfig&)> check;
    };
    const Case cases[] = {
        {"a native source is always enabled", authDocument("{N}", nativeElement("{N}", "false")), true,
            [](const CAuthenticationConfig& c) {
                ASSERT_EQ(c.getAuthenticators().size(), 1u);
                EXPECT_EQ(c.getAuthenticators().front()->isEnabled(), 1);
                EXPECT_EQ(c.getAuthenticators().front()->getName(), kNativeProviderName);
            }},
        {"a second native source is skipped", authDocument("{N1},{N2}",
            nativeElement("{N1}", "true") + nativeElement("{N2}", "true")), true,
            [](const CAuthenticationConfig& c) {
                ASSERT_EQ(c.getAuthenticators().size(), 1u);
                EXPECT_EQ(c.getAuthenticators().front()->getId(), L"{N1}");
            }},
        {"an element without xsi:type holds only its id and is skipped",
            authDocument("{X},{N}", "<ns1:authenticator guid=\"{X}\"/>" + nativeElement("{N}", "true")), true,
            [](const CAuthenticationConfig& c) {
                ASSERT_EQ(c.getAuthenticators().size(), 1u);
                const std::list<std::wstring> order{L"{X}", L"{N}"};
                EXPECT_EQ(c.getAuthenticationOrder(), order);
            }},
        {"no source element: false and no sources", authDocument("{A},,{B},", ""), false,
            [](const CAuthenticationConfig& c) {
                EXPECT_TRUE(c.getAuthenticators().empty());
                const std::list<std::wstring> order{L"{A}", L"{B}"}; // empty pieces skipped
                EXPECT_EQ(c.getAuthenticationOrder(), order);
            }},
        {"an empty order keeps the order there was", authDocument("", nativeElement("{N}", "true")), true,
            [](const CAuthenticationConfig& c) {
                const std::list<std::wstring> order{L"before"};
                EXPECT_EQ(c.getAuthenticationOrder(), order);
            }},
        {"mapping entries: no mapType is a user entry, the first spelling wins",
            authDocument("{AD}", adElement("{AD}", "",
                "<ns1:mapping><ns1:from>Eve</ns1:from><ns1:to>one</ns1:to></ns1:mapping>"
                "<ns1:mapping mapType=\"usr2grp\"><ns1:from>EVE</ns1:from><ns1:to>two</ns1:to></ns1:mapping>"
                "<ns1:mapping mapType=\"1\"><ns1:from>ops</ns1:from><ns1:to>three</ns1:to></ns1:mapping>")),
            true,
            [](const CAuthenticationConfig& c) {
                const auto* ad = dynamic_cast<const CActiveDirectoryConfig*>(c.getAuthenticators().front().get());
                ASSERT_NE(ad, nullptr);
                EXPECT_EQ(*ad->getUserMappings(), AuthMappingTable({{L"Eve", L"one"}}));
                EXPECT_EQ(*ad->getGroupMappings(), AuthMappingTable({{L"ops", L"three"}}));
                EXPECT_EQ(ad->getRootDirectoryPermissions(), 0xFFF3u); // no element: the record's default
                EXPECT_EQ(ad->getBindOptions(), CAdBindOptions{});
                EXPECT_EQ(ad->getLabel(), L"");
            }},
        {"an undecipherable bind password reads as empty", authDocument("{AD}", adElement("{AD}",
            "<ns1:bindUsername>svc</ns1:bindUsername><ns1:bindPassword>not base64!</ns1:bindPassword>"
            "<ns1:bindUseSSL>true</ns1:bindUseSSL>")), true,
            [](const CAuthenticationConfig& c) {
                const auto* ad = dynamic_cast<const CActiveDirectoryConfig*>(c.getAuthenticators().front().get());
                ASSERT_NE(ad, nullptr);
                EXPECT_EQ(ad->getBindOptions().bindUsername, L"svc");
                EXPECT_EQ(ad->getBindOptions().bindPassword, L"");
                EXPECT_TRUE(ad->getBindOptions().bindUseSSL);
                EXPECT_FALSE(ad->getBindOptions().bindUseSealing);
            }},
        {"LDAP: group entries dropped, paging absent is auto_detect, permissions from the element",
            authDocument("{L}", ldapElement("{L}", "<ns1:homeDirectoryPermissions listFiles=\"true\" delete=\"true\"/>",
                "<ns1:mapping mapType=\"grp2grp\"><ns1:from>g</ns1:from><ns1:to>x</ns1:to></ns1:mapping>"
                "<ns1:mapping mapType=\"usr2grp\"><ns1:from>u</ns1:from><ns1:to>y</ns1:to></ns1:mapping>")),
            true,
            [](const CAuthenticationConfig& c) {
                const auto* ldap = dynamic_cast<const CLdapDirectoryConfig*>(c.getAuthenticators().front().get());
                ASSERT_NE(ldap, nullptr);
                EXPECT_EQ(*ldap->getMapping(), AuthMappingTable({{L"u", L"y"}}));
                EXPECT_EQ(ldap->getSearchPaging(), 0);
                EXPECT_EQ(ldap->getHomeDirectoryPermissions(), 0x40u | 0x1000 | 0x2000);
                EXPECT_EQ(ldap->getStoredBindPassword(), L"");
            }},
        {"LDAP paging given as a number", authDocument("{L}", ldapElement("{L}",
            "<ns1:searchPaging>1</ns1:searchPaging>")), true,
            [](const CAuthenticationConfig& c) {
                const auto* ldap = dynamic_cast<const CLdapDirectoryConfig*>(c.getAuthenticators().front().get());
                ASSERT_NE(ldap, nullptr);
                EXPECT_EQ(ldap->getSearchPaging(), 1);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAuthenticationConfig config;
        config.getAuthenticationOrder() = {L"before"};
        EXPECT_EQ(readText(c.document, config), c.result);
        c.check(config);
    }

    logtest::LogCapture log(L"server");
    CAuthenticationConfig config;
    readText(authDocument("", nativeElement("{N1}", "true") + nativeElement("{N2}", "true")), config);
    EXPECT_EQ(log.count(L"WARN Discarding additional native authentication configuration {N2}"), 1u);
}

TEST_F(AuthFileTest, StrictReadingFailuresLeaveTheConfigurationAndTheFileUntouchedAndKeepACopy)
{
    struct Case
    {
        const char* name;
        std::string document;
    };
    const Case cases[] = {
        {"source without guid", authDocument("", "<ns1:authenticator xsi:type=\"ns1:QuillmarNativeConfiguration\">"
                                                 "<ns1:enable>true</ns1:enable></ns1:authenticator>")},
        {"source without a required element", authDocument("", "<ns1:authenticator "
            "xsi:type=\"ns1:QuillmarNativeConfiguration\" guid=\"{N}\"/>")},
        {"element without xsi:type that has children",
            authDocument("", "<ns1:authenticator guid=\"{X}\"><ns1:enable>true</ns1:enable></ns1:authenticator>")},
        {"unknown mapType", authDocument("", adElement("{AD}", "",
            "<ns1:mapping mapType=\"usr2usr\"><ns1:from>a</ns1:from><ns1:to>b</ns1:to></ns1:mapping>"))},
        {"empty mapType", authDocument("", adElement("{AD}", "",
            "<ns1:mapping mapType=\"\"><ns1:from>a</ns1:from><ns1:to>b</ns1:to></ns1:mapping>"))},
        {"mapping entry without to", authDocument("", adElement("{AD}", "",
            "<ns1:mapping><ns1:from>a</ns1:from></ns1:mapping>"))},
        {"paging out of range", authDocument("", ldapElement("{L}", "<ns1:searchPaging>3</ns1:searchPaging>"))},
        {"unknown element", authDocument("", ldapElement("{L}", "<ns1:bogus/>"))},
        {"missing mapping table", "<quillmar xmlns:ns1=\"urn:x\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "version=\"1.0\"><ns1:authenticationOrder/><ns1:authentication><ns1:authenticator "
            "xsi:type=\"ns1:ADAdminDirectoryConfiguration\" guid=\"{A}\"><ns1:enable>true</ns1:enable>"
            "</ns1:authenticator></ns1:authentication></quillmar>"},
        {"missing order", "<quillmar version=\"1.0\"><authentication/></quillmar>"},
        {"missing version", "<quillmar><authenticationOrder/><authentication/></quillmar>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir()))
            fs::remove(entry.path());
        logtest::LogCapture log(L"server");
        CAuthenticationConfig config;
        auto native = std::make_shared<CQuillmarAuthConfig>(1);
        native->setId(L"{KEEP}");
        config.addAuthenticator(native);
        config.getAuthenticationOrder() = {L"{KEEP}"};

        EXPECT_FALSE(readText(c.document, config));
        ASSERT_EQ(config.getAuthenticators().size(), 1u);
        EXPECT_EQ(config.getAuthenticators().front(), native);
        EXPECT_EQ(config.getAuthenticationOrder(), std::list<std::wstring>{L"{KEEP}"});
        EXPECT_EQ(readFile(path("authentication_5.0.xml")), c.document);
        EXPECT_EQ(readFile(path("authentication_5.0.xml.1.backup")), c.document);
        EXPECT_TRUE(log.anyStartsWith(L"ERROR serializeXMLFromStream error: "));
    }
}

TEST_F(AuthFileTest, AMissingFileChangesNothingAndWritesNothing)
{
    logtest::LogCapture log(L"server");
    CAuthenticationConfig config;
    config.getAuthenticationOrder() = {L"{KEEP}"};
    EXPECT_FALSE(CAuthXMLSerializer().serializeXMLFromFile(m_file, config));
    EXPECT_EQ(config.getAuthenticationOrder(), std::list<std::wstring>{L"{KEEP}"});
    EXPECT_EQ(log.count(L"INFO The authentication file does not exist"), 1u);
    EXPECT_FALSE(fs::exists(path("authentication_5.0.xml")));
}

TEST_F(AuthFileTest, AnEmptyConfigurationWritesAnEmptyOrderAndList)
{
    CAuthenticationConfig config;
    ASSERT_TRUE(CAuthXMLSerializer().serializeXMLToFile(config, m_file));
    const std::string text = readFile(path("authentication_5.0.xml"));
    EXPECT_TRUE(text.find("<ns1:authenticationOrder></ns1:authenticationOrder>") != std::string::npos ||
        text.find("<ns1:authenticationOrder/>") != std::string::npos)
        << text;
    std::string messages;
    EXPECT_EQ(schematest::validateWithXmllint(dir(), path("authentication_5.0.xml"), "AuthenticationType", messages),
        0)
        << messages;
    CAuthenticationConfig read;
    EXPECT_FALSE(CAuthXMLSerializer().serializeXMLFromFile(m_file, read)); // no source: false, no message
    EXPECT_TRUE(read.getAuthenticators().empty());
    EXPECT_FALSE(fs::exists(path("authentication_5.0.xml.1.backup")));
}

} // namespace
