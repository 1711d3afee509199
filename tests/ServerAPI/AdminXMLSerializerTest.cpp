// The administrator accounts file through real files: native and directory
// administrators with every field, the custom settings of directory
// administrators, the history limit, the rights that share one bit, the
// older layout, the second-factor options' reading rules, strict reading
// with the copy of a bad file, and that no password reaches the file in
// clear. Every written file is validated against the generated schema.

#include "ServerAPI/AdminXMLSerializer.h"

#include "ServerAPI/AdminCustomSettings.h"
#include "tests/ServerAPI/AccountXmlTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adminfiletest {

using schematest::readFile;
using schematest::writeFile;

constexpr const char* kRootType = "AdminAccountType";

CPassword hashed(const std::wstring& clear, std::int64_t lastChange = 0)
{
    CPassword password;
    password.lastChange = lastChange;
    password.setPassword(clear, CPassword::PBKDF2_HMAC_SHA512, 10000);
    return password;
}

CAdminAccount nativeWithEverything()
{
    CAdminAccount account = makeNativeAdmin(L"ops", CPassword(), adminperm::kControl | adminperm::kUsers);
    account->setId(L"{11111111-2222-3333-4444-555555555555}");
    account->setDescription(L"Night shift & <weekends>");
    account->setPassword(hashed(L"oldest-secret", 1600000000));
    account->setPassword(hashed(L"older-secret", 1650000000));
    account->setPassword(hashed(L"current-secret", 1700000000));
    CMultiFactorAuthenticationSettings mfa;
    mfa.required = true;
    mfa.requiredFTP = false;
    mfa.MFAPolicySSH = kMfaPolicyNever;
    account->setMfaSettings(mfa);
    CMultiFactorAuthentication totp;
    totp.type = 1;
    totp.setKey(L"JBSWY3DPEHPK3PXP", CMultiFactorAuthentication::kProtectionBuiltIn);
    totp.status = CMultiFactorAuthentication::Enabled;
    totp.failedAttempts = 2;
    account->setTwoFactorSettings(totp);
    account->setShowSidebar(false);
    return account;
}

CAdminAccount directoryAdmin()
{
    CMultiFactorAuthenticationSettings mfa;
    mfa.allowed = false;
    CAdminAccount account = makeDirectoryAdmin(L"{D-1}", L"{AD-SOURCE}", L"group", L"CN=Admins,DC=corp",
                                               adminperm::kEvents | adminperm::kReports, mfa);
    account->setName(L"Domain admins");
    account->setDescription(L"The admins group");
    return account;
}

CAdminCustomSetting customSetting(bool showSidebar, std::int32_t status)
{
    CAdminCustomSetting value;
    value.showSidebar = showSidebar;
    value.twoFactor.type = 2;
    value.twoFactor.setKey(L"KRUGKIDROVUWG2ZA", CMultiFactorAuthentication::kProtectionBuiltIn);
    value.twoFactor.status = status;
    return value;
}

void expectSameAccount(const CAdminAccount& read, const CAdminAccount& written, std::size_t historyKept)
{
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read->getId(), written->getId());
    EXPECT_EQ(read->getAuthId(), written->getAuthId());
    EXPECT_EQ(read->getName(), written->getName());
    EXPECT_EQ(read->getDescription(), written->getDescription());
    EXPECT_EQ(read->getPermissions(), written->getPermissions());
    EXPECT_EQ(read->getMfaSettings(), written->getMfaSettings());
    EXPECT_EQ(read->getTwoFactorSettings(), written->getTwoFactorSettings());
    EXPECT_EQ(read->getShowSidebar(), written->getShowSidebar());
    EXPECT_EQ(read->getPassword(), written->getPassword());
    EXPECT_EQ(read->getPassword().lastChange, written->getPassword().lastChange);
    const std::vector<CPassword> history = written->getPasswordHistory();
    ASSERT_EQ(read->getPasswordHistory().size(), std::min(historyKept, history.size()));
    for (std::size_t i = 0; i < read->getPasswordHistory().size(); ++i)
        EXPECT_EQ(read->getPasswordHistory()[i], history[i]) << i;
}

class AdminFileTest : public accountxmltest::DataFolderTest {
protected:
    std::wstring file() const { return wpath("admin_accounts_8.0.xml"); }
    std::string filePath() const { return path("admin_accounts_8.0.xml"); }

    bool write(const std::vector<CAdminAccount>& accounts, CAdminCustomSettings& settings)
    {
        return CAdminXMLSerializer::serializeXMLToFile(accounts, settings, file());
    }

    xmlSerializer::XmlOpenResult read(std::vector<CAdminAccount>& accounts, CAdminCustomSettings& settings,
                                      std::uint64_t limit = 10)
    {
        return CAdminXMLSerializer::serializeXMLFromFile(file(), accounts, settings, limit);
    }

    // The document on disk and read back.
    std::vector<CAdminAccount> readDocument(const std::string& document, std::uint64_t limit = 10)
    {
        writeFile(filePath(), document);
        std::vector<CAdminAccount> accounts;
        CAdminCustomSettings settings;
        EXPECT_EQ(read(accounts, settings, limit), xmlSerializer::Success);
        return accounts;
    }
};

std::string adminDocument(const std::string& admins, const std::string& configs)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<quillmar xmlns:ns1=\"http://schemas.quillmar.net/common\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1.0\">"
           "<ns1:admins>" + admins + "</ns1:admins><ns1:adminConfigs>" + configs + "</ns1:adminConfigs></quillmar>";
}

std::string permissionsElement(const std::string& users, const std::string& ldap, const std::string& ad)
{
    return "<ns1:permissions><ns1:modifyControl>false</ns1:modifyControl><ns1:modifyConfig>false</ns1:modifyConfig>"
           "<ns1:modifyUsers>" + users + "</ns1:modifyUsers><ns1:modifyLDAP>" + ldap + "</ns1:modifyLDAP>"
           "<ns1:modifyAD>" + ad + "</ns1:modifyAD><ns1:modifyIP>false</ns1:modifyIP>"
           "<ns1:modifyEvents>false</ns1:modifyEvents><ns1:modifyReports>false</ns1:modifyReports>"
           "<ns1:modifyLocalization>false</ns1:modifyLocalization></ns1:permissions>";
}

std::string nativeElement(const std::string& mfa, const std::string& permissions = permissionsElement("true", "false", "false"))
{
    return "<ns1:admin xsi:type=\"ns1:NativeAdminByName\" guid=\"{N}\" name=\"ops\" "
           "authSource=\"{NATIVE_ADMIN_AUTH_ID}\">" + permissions + mfa +
           "<ns1:password type=\"plain\" value=\"\"/><ns1:oldPasswords/><ns1:primary>false</ns1:primary>"
           "<ns1:twoFactor/><ns1:uiSettings/></ns1:admin>";
}

TEST_F(AdminFileTest, NativeAndDirectoryAdministratorsAndCustomSettingsRoundTrip)
{
    const std::vector<CAdminAccount> accounts = {nativeWithEverything(), directoryAdmin()};
    CAdminCustomSettings settings;
    settings.setAdminCustomSetting({L"{AD-SOURCE}", L"CN=Jo,DC=corp"},
                                   customSetting(false, CMultiFactorAuthentication::Enabled));
    settings.setAdminCustomSetting({L"{AD-SOURCE}", L"CN=Al,DC=corp"},
                                   customSetting(true, CMultiFactorAuthentication::LockedOut));
    settings.setAdminCustomSetting({L"{SSO-SOURCE}", L"sam@example.com"},
                                   customSetting(true, CMultiFactorAuthentication::Disabled));
    settings.setAdminCustomSetting({L"{EMPTIED}", L"gone"}, customSetting(true, 0));
    settings.removeAdminCustomSetting({L"{EMPTIED}", L"gone"});
    ASSERT_TRUE(write(accounts, settings));
    expectValid(filePath(), kRootType);

    const std::string text = readFile(filePath());
    EXPECT_NE(text.find("<ns1:admins></ns1:admins>"), std::string::npos) << text;
    EXPECT_NE(text.find("xsi:type=\"ns1:NativeAdminByName\""), std::string::npos);
    EXPECT_NE(text.find("xsi:type=\"ns1:DirectoryAdminByDn\""), std::string::npos);
    EXPECT_EQ(text.find("{EMPTIED}"), std::string::npos) << "a source without administrators is not written";
    EXPECT_LT(text.find("<ns1:admins>"), text.find("<ns1:adminConfigs>"));

    for (const std::uint64_t limit : {10u, 1u, 0u}) {
        SCOPED_TRACE(limit);
        std::vector<CAdminAccount> read;
        CAdminCustomSettings readSettings;
        ASSERT_EQ(this->read(read, readSettings, limit), xmlSerializer::Success);
        ASSERT_EQ(read.size(), 2u);
        ASSERT_NE(read[0].asNative(), nullptr);
        expectSameAccount(read[0], accounts[0], limit);
        ASSERT_NE(read[1].asDirectory(), nullptr);
        expectSameAccount(read[1], accounts[1], 0);
        EXPECT_EQ(read[1].asDirectory()->getObjectType(), L"group");
        EXPECT_EQ(read[1].asDirectory()->getObjectDn(), L"CN=Admins,DC=corp");
        EXPECT_FALSE(read[1]->hasPermissions(adminperm::kPrimary));
        const AdminCustomSettingsBySource all = readSettings.getAllAdminCustomSettings();
        EXPECT_EQ(all.size(), 2u);
        EXPECT_EQ(readSettings.getAdminCustomSetting({L"{AD-SOURCE}", L"CN=Jo,DC=corp"}),
                  settings.getAdminCustomSetting({L"{AD-SOURCE}", L"CN=Jo,DC=corp"}));
        EXPECT_EQ(readSettings.getAdminCustomSetting({L"{AD-SOURCE}", L"CN=Al,DC=corp"}),
                  settings.getAdminCustomSetting({L"{AD-SOURCE}", L"CN=Al,DC=corp"}));
        EXPECT_EQ(readSettings.getAdminCustomSetting({L"{SSO-SOURCE}", L"sam@example.com"}),
                  settings.getAdminCustomSetting({L"{SSO-SOURCE}", L"sam@example.com"}));
    }
}

TEST_F(AdminFileTest, RightsSharingOneBitAndThePrimaryFlag)
{
    CAdminAccount usersOnly = makeNativeAdmin(L"u", hashed(L"x"), adminperm::kUsers);
    CAdminAccount primary = makeNativeAdmin(L"p", hashed(L"y"), adminperm::kAll);
    CAdminCustomSettings settings;
    ASSERT_TRUE(write({usersOnly, primary}, settings));
    expectValid(filePath(), kRootType);
    const std::string text = readFile(filePath());
    const std::size_t first = text.find("<ns1:modifyUsers>true</ns1:modifyUsers>");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("<ns1:modifyLDAP>true</ns1:modifyLDAP>"), std::string::npos);
    EXPECT_NE(text.find("<ns1:modifyAD>true</ns1:modifyAD>"), std::string::npos);
    EXPECT_NE(text.find("<ns1:primary>true</ns1:primary>"), std::string::npos);

    struct Case {
        const char* name;
        std::string users, ldap, ad;
        bool granted;
    };
    const Case cases[] = {
        {"modifyAD alone", "false", "false", "true", true},
        {"modifyLDAP alone", "false", "true", "false", true},
        {"modifyUsers alone", "true", "false", "false", true},
        {"none of the three", "false", "false", "false", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readDocument(adminDocument("", nativeElement("<ns1:mfa/>", permissionsElement(c.users, c.ldap, c.ad))));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0]->getPermissions(), c.granted ? adminperm::kUsers : 0u);
    }
}

TEST_F(AdminFileTest, SecondFactorOptionsReadingRules)
{
    struct Case {
        const char* name;
        std::string mfa;
        CMultiFactorAuthenticationSettings expected;
    };
    const Case cases[] = {
        {"required alone", "<ns1:mfa required=\"true\"/>", {true, true, true, kMfaPolicyRequired}},
        {"no attributes", "<ns1:mfa/>", {true, false, false, kMfaPolicyIfEnabled}},
        {"not allowed but SSH required", "<ns1:mfa allowed=\"false\" MFAPolicySSH=\"required\"/>",
         {true, false, false, kMfaPolicyRequired}},
        {"not allowed", "<ns1:mfa allowed=\"false\"/>", {false, false, false, kMfaPolicyIfEnabled}},
        {"older SSH flag", "<ns1:mfa requiredSSH=\"true\"/>", {true, false, false, kMfaPolicyRequired}},
        {"required but not for FTP, SSH never",
         "<ns1:mfa required=\"true\" requiredFTP=\"false\" MFAPolicySSH=\"never\"/>",
         {true, true, false, kMfaPolicyNever}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readDocument(adminDocument("", nativeElement(c.mfa)));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0]->getMfaSettings(), c.expected);
        // The empty elements the writer emits read back as their defaults.
        EXPECT_EQ(read[0]->getTwoFactorSettings(), CMultiFactorAuthentication());
        EXPECT_TRUE(read[0]->getShowSidebar());
    }
}

TEST_F(AdminFileTest, OlderLayoutReadsWithNewIdentifiersAndIsWrittenInTheCurrentOne)
{
    const std::string legacy =
        "<ns1:admin name=\"legacy\" desc=\"From the old days\">"
        "<ns1:password type=\"pbkdf2HmacSha256\" value=\"" +
        [] {
            std::wstring stored;
            CPassword password;
            password.setPassword(L"legacy-secret", CPassword::PBKDF2_HMAC_SHA256, 5000);
            password.getStoredValue(stored);
            return std::string(stored.begin(), stored.end());
        }() +
        "\" i=\"5000\"/>"
        "<ns1:modifyControl>true</ns1:modifyControl><ns1:modifyConfig>false</ns1:modifyConfig>"
        "<ns1:modifyUsers>false</ns1:modifyUsers><ns1:modifyLDAP>true</ns1:modifyLDAP>"
        "<ns1:modifyAD>false</ns1:modifyAD><ns1:modifyIP>false</ns1:modifyIP>"
        "<ns1:modifyEvents>false</ns1:modifyEvents><ns1:modifyReports>true</ns1:modifyReports>"
        "</ns1:admin>";
    const std::string document = "<quillmar xmlns:ns1=\"http://schemas.quillmar.net/common\" version=\"1.0\">"
                                 "<ns1:admins>" + legacy + legacy + "</ns1:admins></quillmar>";
    const auto read = readDocument(document);
    ASSERT_EQ(read.size(), 2u);
    for (const CAdminAccount& account : read) {
        ASSERT_NE(account.asNative(), nullptr);
        EXPECT_EQ(account->getName(), L"legacy");
        EXPECT_EQ(account->getDescription(), L"From the old days");
        EXPECT_EQ(account->getAuthId(), kNativeAdminAuthId);
        EXPECT_EQ(account->getPermissions(), adminperm::kControl | adminperm::kUsers | adminperm::kReports);
        EXPECT_TRUE(account->getPassword().isEqual(std::wstring(L"legacy-secret")));
        EXPECT_TRUE(account->getPasswordHistory().empty());
        EXPECT_EQ(account->getId().size(), 38u);
    }
    EXPECT_NE(read[0]->getId(), read[1]->getId());

    CAdminCustomSettings settings;
    ASSERT_TRUE(write(read, settings));
    expectValid(filePath(), kRootType);
    const std::string text = readFile(filePath());
    EXPECT_NE(text.find("<ns1:admins></ns1:admins>"), std::string::npos) << text;
    std::vector<CAdminAccount> again;
    ASSERT_EQ(this->read(again, settings), xmlSerializer::Success);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]->getId(), read[0]->getId());
    EXPECT_EQ(again[1]->getId(), read[1]->getId());
}

TEST_F(AdminFileTest, ItemsWithoutAClassAreSkippedAndLaterCustomSettingsWin)
{
    const std::string document =
        "<quillmar xmlns:ns1=\"http://schemas.quillmar.net/common\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1.0\"><ns1:admins/><ns1:adminConfigs>"
        "<ns1:admin guid=\"{B}\" name=\"base\" authSource=\"x\">" + permissionsElement("false", "false", "false") +
        "<ns1:mfa/></ns1:admin>" + nativeElement("<ns1:mfa/>") +
        "</ns1:adminConfigs><ns1:authSourceData><ns1:authenticationSource guid=\"{S}\">"
        "<ns1:adminCustomSetting adminIdentifier=\"jo\"><ns1:uiSettings><ns1:showSidebar>false</ns1:showSidebar>"
        "</ns1:uiSettings></ns1:adminCustomSetting>"
        "<ns1:adminCustomSetting adminIdentifier=\"jo\"/>"
        "</ns1:authenticationSource><ns1:authenticationSource guid=\"{EMPTY}\"/></ns1:authSourceData></quillmar>";
    writeFile(filePath(), document);
    std::vector<CAdminAccount> accounts;
    CAdminCustomSettings settings;
    ASSERT_EQ(read(accounts, settings), xmlSerializer::Success);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]->getName(), L"ops");
    const std::optional<CAdminCustomSetting> jo = settings.getAdminCustomSetting({L"{S}", L"jo"});
    ASSERT_TRUE(jo.has_value());
    EXPECT_TRUE(jo->showSidebar) << "the later entry, without uiSettings, counts";
    EXPECT_TRUE(settings.getAllAdminCustomSettings().count(L"{EMPTY}"));
}

TEST_F(AdminFileTest, NoPasswordReachesTheFileInClear)
{
    CPassword clear;
    clear.setPlainText(L"Plain-Admin-Secret-1");
    CAdminAccount plain = makeNativeAdmin(L"plain", clear, 0);
    CPassword oldClear;
    oldClear.setPlainText(L"Old-Plain-Secret-2");
    plain->setPasswordHistory({oldClear});
    CAdminAccount none = makeNativeAdmin(L"none", CPassword(), 0);
    CAdminCustomSettings settings;
    ASSERT_TRUE(write({plain, none}, settings));
    expectValid(filePath(), kRootType);
    const std::string text = readFile(filePath());
    EXPECT_EQ(text.find("Plain-Admin-Secret-1"), std::string::npos);
    EXPECT_EQ(text.find("Old-Plain-Secret-2"), std::string::npos);

    std::vector<CAdminAccount> read;
    ASSERT_EQ(this->read(read, settings), xmlSerializer::Success);
    ASSERT_EQ(read.size(), 2u);
    const CPassword stored = read[0]->getPassword();
    EXPECT_EQ(stored.type, CPassword::PBKDF2_HMAC_SHA512);
    EXPECT_EQ(stored.iterations, 10000);
    EXPECT_TRUE(stored.isEqual(std::wstring(L"Plain-Admin-Secret-1")));
    ASSERT_EQ(read[0]->getPasswordHistory().size(), 1u);
    EXPECT_EQ(read[0]->getPasswordHistory()[0].type, CPassword::PBKDF2_HMAC_SHA512);
    // No password stays no password: the digest of the empty text would let
    // anyone in.
    EXPECT_TRUE(read[1]->getPassword().isEmpty()) << text;
}

TEST_F(AdminFileTest, AMissingFileChangesNothing)
{
    logtest::LogCapture log(L"server");
    std::vector<CAdminAccount> accounts = {makeNativeAdmin(L"keep", CPassword(), 0)};
    CAdminCustomSettings settings;
    settings.setAdminCustomSetting({L"{S}", L"x"}, CAdminCustomSetting{});
    EXPECT_EQ(read(accounts, settings), xmlSerializer::FileNotFound);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]->getName(), L"keep");
    EXPECT_TRUE(settings.getAdminCustomSetting({L"{S}", L"x"}).has_value());
    EXPECT_EQ(log.count(L"INFO The admin accounts file does not exist"), 1u);
    EXPECT_TRUE(listFiles().empty());
}

TEST_F(AdminFileTest, StrictReadingFailuresChangeNothingAndKeepACopy)
{
    struct Case {
        const char* name;
        std::string document;
    };
    const std::string native = nativeElement("<ns1:mfa/>");
    const Case cases[] = {
        {"no admins element", "<quillmar version=\"1.0\"><ns1:adminConfigs xmlns:ns1=\"urn:x\"/></quillmar>"},
        {"no version", "<quillmar><admins/></quillmar>"},
        {"zero length", ""},
        {"not XML", "this is not an admin file"},
        {"native without twoFactor",
         adminDocument("", "<ns1:admin xsi:type=\"ns1:NativeAdminByName\" guid=\"{N}\" name=\"ops\" authSource=\"a\">" +
                               permissionsElement("true", "false", "false") +
                               "<ns1:mfa/><ns1:password type=\"plain\" value=\"\"/><ns1:oldPasswords/>"
                               "<ns1:primary>false</ns1:primary><ns1:uiSettings/></ns1:admin>")},
        {"directory with a password",
         adminDocument("", "<ns1:admin xsi:type=\"ns1:DirectoryAdminByDn\" guid=\"{D}\" name=\"d\" authSource=\"a\">" +
                               permissionsElement("true", "false", "false") +
                               "<ns1:mfa/><ns1:objectType>user</ns1:objectType><ns1:objectDn>CN=x</ns1:objectDn>"
                               "<ns1:password type=\"plain\" value=\"\"/></ns1:admin>")},
        {"directory without objectDn",
         adminDocument("", "<ns1:admin xsi:type=\"ns1:DirectoryAdminByDn\" guid=\"{D}\" name=\"d\" authSource=\"a\">" +
                               permissionsElement("true", "false", "false") +
                               "<ns1:mfa/><ns1:objectType>user</ns1:objectType></ns1:admin>")},
        {"legacy without password",
         adminDocument("<ns1:admin name=\"x\"><ns1:modifyControl>true</ns1:modifyControl></ns1:admin>", "")},
        {"bad boolean", adminDocument("", nativeElement("<ns1:mfa/>", permissionsElement("yes", "false", "false")))},
        {"custom setting without identifier",
         "<quillmar version=\"1.0\"><ns1:admins xmlns:ns1=\"urn:x\"/><ns1:authSourceData xmlns:ns1=\"urn:x\">"
         "<ns1:authenticationSource guid=\"{S}\"><ns1:adminCustomSetting/></ns1:authenticationSource>"
         "</ns1:authSourceData></quillmar>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : listFiles())
            std::filesystem::remove(path(name));
        writeFile(filePath(), c.document);
        logtest::LogCapture log(L"server");
        std::vector<CAdminAccount> accounts = {makeNativeAdmin(L"keep", CPassword(), 0)};
        CAdminCustomSettings settings;
        settings.setAdminCustomSetting({L"{S}", L"x"}, CAdminCustomSetting{});
        EXPECT_EQ(read(accounts, settings), xmlSerializer::LoadFailed);
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(accounts[0]->getName(), L"keep");
        EXPECT_TRUE(settings.getAdminCustomSetting({L"{S}", L"x"}).has_value());
        EXPECT_EQ(readFile(filePath()), c.document);
        EXPECT_EQ(readFile(path("admin_accounts_8.0.xml.1.backup")), c.document);
        EXPECT_TRUE(log.anyStartsWith(L"ERROR Admin accounts serialize XML from stream error: "));
    }
}

TEST_F(AdminFileTest, TextFormRoundTrips)
{
    const CAdminAccount account = nativeWithEverything();
    std::wstring text;
    CAdminCustomSettings settings;
    ASSERT_TRUE(CAdminXMLSerializer::serializeXMLToString({account}, settings, text, false));
    EXPECT_EQ(text.find(L'\n', text.find(L"<quillmar")), std::wstring::npos) << "not indented";
    std::vector<CAdminAccount> read;
    ASSERT_TRUE(CAdminXMLSerializer::serializeXMLFromString(text, read, settings, 10));
    ASSERT_EQ(read.size(), 1u);
    expectSameAccount(read[0], account, 10);
}

} // namespace adminfiletest
