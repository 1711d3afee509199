// The users file: every field it carries round-trips through a real file
// and validates against the generated schema; the readers' defaulting rules
// shown on small documents; strict reading refuses a bad document without
// touching the caller's map or the file; public keys carried as content land
// only inside the user's key folder; passwords are never written in clear.

#include "ServerAPI/UserXMLSerializer.h"
#include "ServerAPI/XmlProfile.h"

#include "tests/ServerAPI/AccountXmlTestSupport.h"

#include "shared/Common/CharConvert.h"
#include "shared/Net/IPAddress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

using accountxmltest::DataFolderTest;
using schematest::readFile;
using schematest::writeFile;

namespace {

constexpr std::int64_t kLastLogin = 1700000000;      // 2023-11-14
constexpr std::int64_t kCreateDate = 1600000000;     // 2020-09-13
constexpr std::int64_t kDisableAfter = 1900000000;   // 2030-03-17
constexpr std::int64_t kPasswordChange = 1650000000; // 2022-04-15

CPassword hashedPassword(const std::wstring& clear, std::int64_t lastChange, bool noExpire = false)
{
    CPassword password;
    password.setPassword(clear, CPassword::PBKDF2_HMAC_SHA512, 7000);
    password.lastChange = lastChange;
    password.noExpire = noExpire;
    return password;
}

IpAccessList addresses(const std::wstring& text)
{
    IpAccessList list;
    for (const CIpRange& range : CIpAccessEntry::parseRangeList(text, L","))
        list.emplace_back(range);
    return list;
}

// A user with a value other than the default in every field the file
// carries, and mixed priorities.
CUserAccount fullUser(const std::wstring& keyPath)
{
    CUserAccount user;
    user.name = L"Alice";
    user.fname = L"Alice";
    user.sname = L"Ärger";
    user.email = L"alice@example.com";
    user.tel = L"+1 555 0100";
    user.mobile = L"+1 555 0101";
    user.desc = L"Finance \"lead\" & <ops>";
    user.lastLogin = kLastLogin;
    user.setLastLoginIP(L"192.0.2.7");
    user.setCreateDate(kCreateDate);
    user.setNotifiedExpiringPassword(true);
    user.requirePasswordChange = true;
    user.setGroup(L"Sales", false);
    user.addSecondaryGroup(L"audit");
    user.addSecondaryGroup(L"Backup");

    user.isAllowPasswordChange = {false, UserPropertyPriority::user};
    user.isAnonymous = {true, UserPropertyPriority::group};
    user.isSimpleDirectoryMode = {true, UserPropertyPriority::user};
    user.isDisabled = {true, UserPropertyPriority::group};
    user.maxLoginsAllowed = {7, UserPropertyPriority::user};
    user.requireSecureControl = {true, UserPropertyPriority::user};
    user.requireSecureData = {true, UserPropertyPriority::group};
    user.disableAfterTime = {kDisableAfter, UserPropertyPriority::user};
    user.protocols = {AccountProtocol::FTPS | AccountProtocol::SFTP | AccountProtocol::HTTPS,
                      UserPropertyPriority::group};
    user.maxUploadFilesize = {5'000'000'000ULL, UserPropertyPriority::user};
    user.setIpAllowedList({addresses(L"192.0.2.1,10.0.0.1-10.0.0.9,2001:db8::5"), UserPropertyPriority::user});

    AccountAuthenticationSettings auth;
    auth.ssh.method = SshAuthMethod::passwordAndPublicKey;
    auth.ssh.keySource = SshKeySource::FilePath;
    auth.ssh.keyPath = keyPath;
    auth.mfa.allowed = true;
    auth.mfa.required = true;
    auth.mfa.requiredFTP = false;
    auth.mfa.MFAPolicySSH = kMfaPolicyNever;
    user.setAuthenticationSettings({auth, UserPropertyPriority::group});

    user.setPassword(hashedPassword(L"current secret", kPasswordChange, true), false, false);
    user.addPasswordToHistory(hashedPassword(L"old one", kPasswordChange - 100), true);
    user.addPasswordToHistory(hashedPassword(L"old two", kPasswordChange - 200), true);
    user.addPasswordToHistory(hashedPassword(L"old three", kPasswordChange - 300), true);

    user.addVirtualDirectory(CRootDir(L"home", L"/srv/ftp/alice", 0x1 | 0x2 | 0x20 | 0x40), DirectoryAddMode::keepExisting);
    user.addVirtualDirectory(CRootDir(L"shared %USER%", L"/srv/ftp/shared", 0xFFF3), DirectoryAddMode::keepExisting);
    return user;
}

// A user whose key comes from a directory attribute and who keeps most
// defaults.
CUserAccount plainUser()
{
    CUserAccount user;
    user.name = L"bob";
    AccountAuthenticationSettings auth;
    auth.ssh.method = SshAuthMethod::passwordOrPublicKey;
    auth.ssh.keySource = SshKeySource::DirectoryAttribute;
    auth.ssh.keyAttribute = L"sshPublicKey";
    auth.mfa.MFAPolicySSH = kMfaPolicyRequired;
    user.setAuthenticationSettings({auth, UserPropertyPriority::user});
    user.setPassword(hashedPassword(L"bob's", 0), false, false);
    return user;
}

UserMap mapOf(std::vector<CUserAccount> users)
{
    UserMap map;
    for (CUserAccount& user : users) {
        const std::wstring key = user.name;
        map.emplace(key, std::move(user));
    }
    return map;
}

void expectSamePassword(const CPassword& expected, const CPassword& actual)
{
    EXPECT_TRUE(expected == actual);
    EXPECT_EQ(expected.lastChange, actual.lastChange);
    EXPECT_EQ(expected.noExpire, actual.noExpire);
}

// Compares every field the users file carries.
void expectSameCarriedFields(const CUserAccount& expected, const CUserAccount& actual)
{
    EXPECT_EQ(expected.name, actual.name);
    EXPECT_EQ(expected.fname, actual.fname);
    EXPECT_EQ(expected.sname, actual.sname);
    EXPECT_EQ(expected.email, actual.email);
    EXPECT_EQ(expected.tel, actual.tel);
    EXPECT_EQ(expected.mobile, actual.mobile);
    EXPECT_EQ(expected.desc, actual.desc);
    EXPECT_EQ(expected.lastLogin, actual.lastLogin);
    EXPECT_EQ(expected.getLastLoginIP(), actual.getLastLoginIP());
    EXPECT_EQ(expected.getLastLoginAddressNumber(), actual.getLastLoginAddressNumber());
    EXPECT_EQ(expected.getCreateDate(), actual.getCreateDate());
    EXPECT_EQ(expected.getNotifiedExpiringPassword(), actual.getNotifiedExpiringPassword());
    EXPECT_EQ(expected.requirePasswordChange, actual.requirePasswordChange);
    EXPECT_EQ(expected.getGroupName(), actual.getGroupName());
    std::vector<std::wstring> expectedSecondary;
    std::vector<std::wstring> actualSecondary;
    for (const auto& entry : expected.getSecondaryGroups())
        expectedSecondary.push_back(entry.first);
    for (const auto& entry : actual.getSecondaryGroups())
        actualSecondary.push_back(entry.first);
    EXPECT_EQ(expectedSecondary, actualSecondary);

    auto expectProperty = [](const auto& e, const auto& a, const char* what) {
        EXPECT_EQ(e.value, a.value) << what;
        EXPECT_EQ(e.priority, a.priority) << what;
    };
    expectProperty(expected.isAllowPasswordChange, actual.isAllowPasswordChange, "isAllowPasswordChange");
    expectProperty(expected.isAnonymous, actual.isAnonymous, "isAnonymous");
    expectProperty(expected.isSimpleDirectoryMode, actual.isSimpleDirectoryMode, "isSimpleDirectoryMode");
    expectProperty(expected.isDisabled, actual.isDisabled, "isDisabled");
    expectProperty(expected.maxLoginsAllowed, actual.maxLoginsAllowed, "maxLoginsAllowed");
    expectProperty(expected.requireSecureControl, actual.requireSecureControl, "requireSecureControl");
    expectProperty(expected.requireSecureData, actual.requireSecureData, "requireSecureData");
    expectProperty(expected.disableAfterTime, actual.disableAfterTime, "disableAfterTime");
    expectProperty(expected.protocols, actual.protocols, "protocols");
    expectProperty(expected.maxUploadFilesize, actual.maxUploadFilesize, "maxUploadFilesize");
    expectProperty(expected.authenticationSettings, actual.authenticationSettings, "authenticationSettings");
    EXPECT_EQ(expected.ipAllowedList.priority, actual.ipAllowedList.priority);
    ASSERT_EQ(expected.ipAllowedList.value.size(), actual.ipAllowedList.value.size());
    for (std::size_t i = 0; i < expected.ipAllowedList.value.size(); ++i)
        EXPECT_TRUE(expected.ipAllowedList.value[i].isSameItem(actual.ipAllowedList.value[i])) << i;

    expectSamePassword(expected.getPassword(), actual.getPassword());
    const auto expectedHistory = expected.getPasswordHistory(false);
    const auto actualHistory = actual.getPasswordHistory(false);
    ASSERT_EQ(expectedHistory.size(), actualHistory.size());
    for (std::size_t i = 0; i < expectedHistory.size(); ++i)
        expectSamePassword(expectedHistory[i], actualHistory[i]);

    ASSERT_EQ(expected.getRootList().size(), actual.getRootList().size());
    for (std::size_t i = 0; i < expected.getRootList().size(); ++i) {
        EXPECT_EQ(expected.getRootList()[i].name, actual.getRootList()[i].name);
        EXPECT_EQ(expected.getRootList()[i].path, actual.getRootList()[i].path);
        EXPECT_EQ(expected.getRootList()[i].permissions, actual.getRootList()[i].permissions);
    }
}

// A users document with the given user elements.
std::string usersDocument(const std::string& users)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<quillmar xmlns=\"http://schemas.quillmar.net/common\"><profiles version=\"2\">" +
           users + "</profiles></quillmar>\n";
}

// A user element with the two required children and the given attributes
// and further children.
std::string userElement(const std::string& attributes, const std::string& children)
{
    return "<user " + attributes + "><password type=\"plain\" value=\"x\"/><oldPasswords/>" + children + "</user>";
}

class UserXMLSerializerTest : public DataFolderTest {
protected:
    UserMap readText(const std::string& document, bool expectOk = true, int historyLength = -1)
    {
        std::istringstream in(document);
        UserMap users;
        EXPECT_EQ(CUserXMLSerializer(wdir()).serializeXMLFromStream(in, users, historyLength), expectOk) << document;
        return users;
    }
};

TEST_F(UserXMLSerializerTest, EveryCarriedFieldRoundTripsThroughARealFileThatValidates)
{
    writeFile(path("alice.pub"), "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG9vb2Zvb2Zvb2Zvb2Zvb2Zvb2Zvb2Zvb2Zvb2Zvb2Zv alice\n");
    const UserMap users = mapOf({fullUser(wpath("alice.pub")), plainUser()});

    const CUserXMLSerializer serializer(wdir());
    ASSERT_TRUE(serializer.serializeXMLToFile(users, wpath("users_8.0.xml"), false, false));
    expectValid(path("users_8.0.xml"), "UserAccountType");

    UserMap read;
    ASSERT_TRUE(serializer.serializeXMLFromFile(wpath("users_8.0.xml"), read, -1));
    ASSERT_EQ(read.size(), 2U);
    // Keys are the names in lower case; the names keep their spelling.
    ASSERT_EQ(read.count(L"alice"), 1U);
    EXPECT_EQ(read.begin()->first, L"alice");
    expectSameCarriedFields(users.at(L"Alice"), read.at(L"alice"));
    expectSameCarriedFields(users.at(L"bob"), read.at(L"bob"));

    // The string form carries the same accounts, on one line.
    std::wstring text;
    ASSERT_TRUE(serializer.serializeXMLToString(users, text, false, false));
    EXPECT_LE(std::count(text.begin(), text.end(), L'\n'), 1);
    UserMap fromText;
    ASSERT_TRUE(serializer.serializeXMLFromString(text, fromText, -1));
    ASSERT_EQ(fromText.size(), 2U);
    expectSameCarriedFields(users.at(L"Alice"), fromText.at(L"alice"));
}

TEST_F(UserXMLSerializerTest, TheFileHoldsTheWrittenFormsOfTheMapping)
{
    CUserAccount user = plainUser();
    user.maxUploadFilesize.value = 0;
    const std::string file = path("users.xml");
    ASSERT_TRUE(CUserXMLSerializer(wdir()).serializeXMLToFile(mapOf({user}), convert::Utf8ToWide(file), false, false));
    const std::string xml = readFile(file);

    EXPECT_NE(xml.find("<profiles xmlns=\"http://schemas.quillmar.net/common\" version=\"2\">"), std::string::npos) << xml;
    // A last-login address that was never set is written as "Unknown".
    EXPECT_NE(xml.find("lastLoginIP=\"Unknown\""), std::string::npos) << xml;
    // No time is written for times that were never set.
    EXPECT_EQ(xml.find("lastLogin=\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("createDate="), std::string::npos) << xml;
    // The settings are always written, a time without its value.
    EXPECT_NE(xml.find("<disableAfterTime priority=\"user\"></disableAfterTime>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<maxUploadFilesize value=\"0\" priority=\"user\"></maxUploadFilesize>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<maxLoginsAllowed value=\"-1\" priority=\"user\"></maxLoginsAllowed>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<ipAllowedList value=\"\" priority=\"user\"></ipAllowedList>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("ftp=\"true\" ftps=\"true\" sftp=\"true\" http=\"true\" https=\"true\""), std::string::npos)
        << xml;
    // A key from a directory attribute, and no older forms of the setting.
    EXPECT_NE(xml.find("contentType=\"directoryAttribute\">sshPublicKey</publicKey>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("MFAPolicySSH=\"required\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<authMethod"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<authentication "), std::string::npos) << xml;
    // No group, no further groups: neither list is written.
    EXPECT_EQ(xml.find("groupList"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("secondaryGroupList"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<oldPasswords></oldPasswords>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<rootList></rootList>"), std::string::npos) << xml;
}

TEST_F(UserXMLSerializerTest, AClearPasswordIsWrittenHashedAndStillMatches)
{
    CUserAccount user = plainUser();
    CPassword clear;
    clear.setPlainText(L"open sesame");
    user.setPassword(clear, false, false);
    user.addPasswordToHistory(clear, true);
    const UserMap users = mapOf({user});

    std::string first;
    std::string second;
    for (std::string* xml : {&first, &second}) {
        std::ostringstream out;
        ASSERT_TRUE(CUserXMLSerializer(wdir()).serializeXMLToStream(users, out, true, false));
        *xml = out.str();
    }
    for (const std::string& xml : {first, second}) {
        EXPECT_EQ(xml.find("open sesame"), std::string::npos) << xml;
        EXPECT_EQ(xml.find("type=\"plain\""), std::string::npos) << xml;
        EXPECT_NE(xml.find("type=\"pbkdf2HmacSha256\""), std::string::npos) << xml;
        EXPECT_NE(xml.find("i=\"5000\""), std::string::npos) << xml;
    }
    // A fresh salt on every save.
    EXPECT_NE(first, second);
    // The store's own value is not changed by the save.
    EXPECT_EQ(users.at(L"bob").getPassword().type, CPassword::plain);

    const UserMap read = readText(first);
    ASSERT_EQ(read.size(), 1U);
    const CUserAccount& bob = read.at(L"bob");
    EXPECT_EQ(bob.getPassword().type, CPassword::PBKDF2_HMAC_SHA256);
    EXPECT_EQ(bob.getPassword().iterations, 5000);
    EXPECT_TRUE(bob.checkPassword(L"open sesame"));
    EXPECT_FALSE(bob.checkPassword(L"open sesame!"));
    ASSERT_EQ(bob.getPasswordHistory(false).size(), 1U);
    EXPECT_TRUE(bob.getPasswordHistory(false)[0].isEqual(std::wstring(L"open sesame")));
}

TEST_F(UserXMLSerializerTest, AnEmbeddedKeyLandsInTheUsersKeyFolderAndTheAccountPointsAtIt)
{
    const std::string keyText = "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQ== carol@example\n";
    writeFile(path("carol.pub"), keyText);
    CUserAccount carol = plainUser();
    carol.name = L"Carol";
    AccountAuthenticationSettings auth = carol.getAuthenticationSettingsValue();
    auth.ssh.keySource = SshKeySource::FilePath;
    auth.ssh.keyPath = wpath("carol.pub");
    auth.ssh.keyAttribute.clear();
    carol.setAuthenticationSettings({auth, UserPropertyPriority::user});
    const UserMap users = mapOf({carol});

    // Without embedding the path is written.
    std::wstring pathForm;
    ASSERT_TRUE(CUserXMLSerializer(wdir()).serializeXMLToString(users, pathForm, false, false));
    EXPECT_NE(pathForm.find(L"contentType=\"filePath\">" + wpath("carol.pub")), std::wstring::npos);

    std::wstring embedded;
    ASSERT_TRUE(CUserXMLSerializer(wdir()).serializeXMLToString(users, embedded, false, true));
    EXPECT_NE(embedded.find(L"contentType=\"fileContentBase64\""), std::wstring::npos);
    EXPECT_EQ(embedded.find(wpath("carol.pub")), std::wstring::npos);

    // Read on another server: the key is written into its data folder.
    const std::string otherData = path("other");
    UserMap read;
    ASSERT_TRUE(CUserXMLSerializer(convert::Utf8ToWide(otherData)).serializeXMLFromString(embedded, read, -1));
    const std::string keyFile = otherData + "/publickeys/users/Carol/pubkeyfile.pub";
    EXPECT_EQ(readFile(keyFile), keyText);
    const CSshAuthenticationSettings ssh = read.at(L"carol").getSshAuthentication();
    EXPECT_EQ(ssh.keySource, SshKeySource::FilePath);
    EXPECT_EQ(std::filesystem::path(ssh.keyPath), std::filesystem::path(keyFile));
    EXPECT_EQ(ssh.method, SshAuthMethod::passwordOrPublicKey);
}

TEST_F(UserXMLSerializerTest, AnEmbeddedKeyOfANameThatCouldLeaveTheKeyFolderIsNotWrittenButTheUserIsRead)
{
    const std::string content = "<publicKey contentType=\"fileContentBase64\">c3NoLXJzYSBBQUFB</publicKey>";
    for (const std::string name : {"..", "../../escape", "a/b", "a\\b", "."}) {
        SCOPED_TRACE(name);
        const std::string data = path("data");
        std::filesystem::create_directories(data);
        std::istringstream in(usersDocument(userElement(
            "name=\"" + name + "\"",
            "<authenticationSettings><ssh method=\"public_key\">" + content + "</ssh></authenticationSettings>")));
        UserMap read;
        ASSERT_TRUE(CUserXMLSerializer(convert::Utf8ToWide(data)).serializeXMLFromStream(in, read, -1));
        ASSERT_EQ(read.size(), 1U);
        const CSshAuthenticationSettings ssh = read.begin()->second.getSshAuthentication();
        EXPECT_EQ(ssh.method, SshAuthMethod::publicKey);
        EXPECT_TRUE(ssh.keyPath.empty());
        // Nothing was written anywhere: not in the data folder, not beside it.
        for (const std::string& file : listFiles())
            EXPECT_EQ(file.find("pubkeyfile.pub"), std::string::npos) << file;
        std::filesystem::remove_all(data);
    }
}

// One snippet of a user element and what the reader makes of it.
struct DefaultingCase {
    const char* what;
    std::string user;
    std::function<void(const CUserAccount&)> check;
};

TEST_F(UserXMLSerializerTest, TheReaderFillsWhatADocumentLeavesOutByItsRules)
{
    const CUserAccount defaults;
    const std::vector<DefaultingCase> cases = {
        {"no group, no settings: every default, user priorities", userElement("name=\"u\"", ""),
         [&](const CUserAccount& u) {
             EXPECT_EQ(u.isAllowPasswordChange.value, true);
             EXPECT_EQ(u.maxLoginsAllowed.value, -1);
             EXPECT_EQ(u.protocols.value, AccountProtocol::All);
             EXPECT_EQ(u.disableAfterTime.value, 0);
             EXPECT_EQ(u.authenticationSettings.value, defaults.authenticationSettings.value);
             EXPECT_EQ(u.isDisabled.priority, UserPropertyPriority::user);
             EXPECT_EQ(u.authenticationSettings.priority, UserPropertyPriority::user);
             EXPECT_EQ(u.ipAllowedList.priority, UserPropertyPriority::user);
             EXPECT_EQ(u.getLastLoginIP(), L"");
             EXPECT_TRUE(u.getRootList().empty());
         }},
        {"a group and no settings: every priority is group, protocols all, password method",
         userElement("name=\"u\"", "<groupList><group name=\"Sales\"/></groupList>"),
         [&](const CUserAccount& u) {
             EXPECT_EQ(u.getGroupName(), L"Sales");
             for (UserPropertyPriority p :
                  {u.isAllowPasswordChange.priority, u.isAnonymous.priority, u.isSimpleDirectoryMode.priority,
                   u.isDisabled.priority, u.maxLoginsAllowed.priority, u.requireSecureControl.priority,
                   u.requireSecureData.priority, u.disableAfterTime.priority, u.protocols.priority,
                   u.maxUploadFilesize.priority, u.ipAllowedList.priority, u.authenticationSettings.priority})
                 EXPECT_EQ(p, UserPropertyPriority::group);
             EXPECT_EQ(u.protocols.value, AccountProtocol::All);
             EXPECT_TRUE(u.ipAllowedList.value.empty());
             EXPECT_EQ(u.getSshAuthentication().method, SshAuthMethod::password);
             EXPECT_EQ(u.getMfaSettings(), CMultiFactorAuthenticationSettings{});
         }},
        {"the group is the last entry of groupList",
         userElement("name=\"u\"", "<groupList><group name=\"A\"/><group name=\"B\"/></groupList>"),
         [](const CUserAccount& u) { EXPECT_EQ(u.getGroupName(), L"B"); }},
        {"a setting without its value reads as 0 with the has-group priority",
         userElement("name=\"u\"", "<groupList><group name=\"G\"/></groupList>"
                                   "<isAllowPasswordChange priority=\"user\"/><maxLoginsAllowed priority=\"user\"/>"),
         [](const CUserAccount& u) {
             EXPECT_FALSE(u.isAllowPasswordChange.value);
             EXPECT_EQ(u.isAllowPasswordChange.priority, UserPropertyPriority::group);
             EXPECT_EQ(u.maxLoginsAllowed.value, 0);
             EXPECT_EQ(u.maxLoginsAllowed.priority, UserPropertyPriority::group);
         }},
        {"a setting with value and priority takes both; a number is accepted for the priority",
         userElement("name=\"u\"", "<groupList><group name=\"G\"/></groupList>"
                                   "<isDisabled value=\"1\" priority=\"1\"/><maxUploadFilesize value=\"42\" "
                                   "priority=\"group\"/>"),
         [](const CUserAccount& u) {
             EXPECT_TRUE(u.isDisabled.value);
             EXPECT_EQ(u.isDisabled.priority, UserPropertyPriority::group);
             EXPECT_EQ(u.maxUploadFilesize.value, 42U);
             EXPECT_EQ(u.maxUploadFilesize.priority, UserPropertyPriority::group);
         }},
        {"a setting with a value but without its priority is the user's own, also in a group",
         userElement("name=\"u\"", "<groupList><group name=\"G\"/></groupList><isAnonymous value=\"true\"/>"),
         [](const CUserAccount& u) {
             EXPECT_TRUE(u.isAnonymous.value);
             EXPECT_EQ(u.isAnonymous.priority, UserPropertyPriority::user);
             EXPECT_EQ(u.isDisabled.priority, UserPropertyPriority::group);
         }},
        {"protocols: absent flags are false, an absent priority takes the has-group default",
         userElement("name=\"u\"", "<groupList><group name=\"G\"/></groupList>"
                                   "<protocols ftp=\"true\" ftps=\"false\" sftp=\"1\" http=\"0\" https=\"false\"/>"),
         [](const CUserAccount& u) {
             EXPECT_EQ(u.protocols.value, AccountProtocol::FTP | AccountProtocol::SFTP);
             EXPECT_EQ(u.protocols.priority, UserPropertyPriority::group);
         }},
        {"an address list without its priority counts as absent",
         userElement("name=\"u\"", "<ipAllowedList value=\"192.0.2.1\"/>"),
         [](const CUserAccount& u) { EXPECT_TRUE(u.ipAllowedList.value.empty()); }},
        {"an address list skips empty, repeated and unparsable pieces",
         userElement("name=\"u\"",
                     "<ipAllowedList value=\"192.0.2.1,,192.0.2.1,no address,10.0.0.1-10.0.0.5\" priority=\"user\"/>"),
         [](const CUserAccount& u) {
             ASSERT_EQ(u.ipAllowedList.value.size(), 2U);
             EXPECT_FALSE(u.ipAllowedList.value[0].isRange());
             EXPECT_EQ(u.ipAllowedList.value[0].getAddress().toString(), L"192.0.2.1");
             EXPECT_TRUE(u.ipAllowedList.value[1].isRange());
         }},
        {"the last-login address \"Unknown\" reads as no address",
         userElement("name=\"u\" lastLoginIP=\"Unknown\"", ""),
         [](const CUserAccount& u) {
             EXPECT_EQ(u.getLastLoginIP(), L"");
             EXPECT_EQ(u.getLastLoginIpText(), L"Unknown");
         }},
        {"two directories whose names differ in case leave the second in the first's place",
         userElement("name=\"u\"",
                     "<rootList><root><name>Docs</name><path>/a</path><permissions download=\"true\"/></root>"
                     "<root><name>x</name><path>/x</path><permissions/></root>"
                     "<root><path>/b</path><permissions upload=\"true\"/><name>DOCS</name></root></rootList>"),
         [](const CUserAccount& u) {
             ASSERT_EQ(u.getRootList().size(), 2U);
             EXPECT_EQ(u.getRootList()[0].name, L"DOCS");
             EXPECT_EQ(u.getRootList()[0].path, L"/b");
             EXPECT_EQ(u.getRootList()[0].permissions, 0x2);
             EXPECT_EQ(u.getRootList()[1].permissions, 0);
         }},
        {"further groups: exact repeats dropped, names differing in case kept",
         userElement("name=\"u\"", "<secondaryGroupList><group name=\"b\"/><group name=\"a\"/><group name=\"b\"/>"
                                   "<group name=\"B\"/></secondaryGroupList>"),
         [](const CUserAccount& u) {
             std::vector<std::wstring> names;
             for (const auto& entry : u.getSecondaryGroups())
                 names.push_back(entry.first);
             EXPECT_EQ(names, (std::vector<std::wstring>{L"B", L"a", L"b"}));
         }},
        {"a group priority needs a listed group: without one every setting is the user's own",
         userElement("name=\"u\"", "<authMethod method=\"public_key\" contentType=\"filePath\" priority=\"group\">/old</authMethod>"
                                   "<isDisabled value=\"1\" priority=\"group\"/>"
                                   "<protocols ftp=\"true\" ftps=\"false\" sftp=\"1\" http=\"0\" https=\"false\" priority=\"group\"/>"
                                   "<ipAllowedList value=\"192.0.2.1\" priority=\"group\"/>"),
         [](const CUserAccount& u) {
             EXPECT_TRUE(u.isDisabled.value);
             EXPECT_EQ(u.isDisabled.priority, UserPropertyPriority::user);
             EXPECT_EQ(u.protocols.priority, UserPropertyPriority::user);
             EXPECT_EQ(u.ipAllowedList.priority, UserPropertyPriority::user);
             EXPECT_EQ(u.authenticationSettings.priority, UserPropertyPriority::user);
         }},
        {"with a listed group the same settings take the group's value",
         userElement("name=\"u\"", "<groupList><group name=\"G\"/></groupList>"
                                   "<authMethod method=\"public_key\" contentType=\"filePath\" priority=\"group\">/old</authMethod>"
                                   "<isDisabled value=\"1\" priority=\"group\"/>"
                                   "<protocols ftp=\"true\" ftps=\"false\" sftp=\"1\" http=\"0\" https=\"false\" priority=\"group\"/>"
                                   "<ipAllowedList value=\"192.0.2.1\" priority=\"group\"/>"),
         [](const CUserAccount& u) {
             EXPECT_EQ(u.isDisabled.priority, UserPropertyPriority::group);
             EXPECT_EQ(u.protocols.priority, UserPropertyPriority::group);
             EXPECT_EQ(u.ipAllowedList.priority, UserPropertyPriority::group);
             EXPECT_EQ(u.authenticationSettings.priority, UserPropertyPriority::group);
         }},
        {"the second form of the settings: its SSH keys, the starting second-factor settings",
         userElement("name=\"u\"",
                     "<groupList><group name=\"G\"/></groupList>"
                     "<authentication priority=\"group\"><ssh method=\"public_key\">"
                     "<publicKey contentType=\"filePath\">/k/1</publicKey>"
                     "<publicKey contentType=\"directoryAttribute\">sshKey</publicKey></ssh>"
                     "<twoFactor type=\"totpHmacSha1\"><value format=\"base32\" key=\"K\"/></twoFactor>"
                     "</authentication>"),
         [](const CUserAccount& u) {
             EXPECT_EQ(u.authenticationSettings.priority, UserPropertyPriority::group);
             EXPECT_EQ(u.getSshAuthentication().method, SshAuthMethod::publicKey);
             EXPECT_EQ(u.getSshAuthentication().keySource, SshKeySource::DirectoryAttribute);
             EXPECT_EQ(u.getSshAuthentication().keyAttribute, L"sshKey");
             EXPECT_EQ(u.getMfaSettings(), CMultiFactorAuthenticationSettings{});
         }},
        {"the oldest form, used when the current one is absent",
         userElement("name=\"u\"", "<authMethod method=\"password_or_public_key\" contentType=\"filePath\" "
                                   "priority=\"user\">/keys/u.pub</authMethod>"),
         [](const CUserAccount& u) {
             EXPECT_EQ(u.getSshAuthentication().method, SshAuthMethod::passwordOrPublicKey);
             EXPECT_EQ(u.getSshAuthentication().keyPath, L"/keys/u.pub");
             EXPECT_EQ(u.authenticationSettings.priority, UserPropertyPriority::user);
         }},
        {"the current form wins over the oldest; its absent priority is user",
         userElement("name=\"u\"",
                     "<groupList><group name=\"G\"/></groupList>"
                     "<authMethod method=\"public_key\">/old</authMethod>"
                     "<authenticationSettings><ssh method=\"password_and_public_key\"/>"
                     "<mfa required=\"true\" allowed=\"false\"/></authenticationSettings>"),
         [](const CUserAccount& u) {
             EXPECT_EQ(u.getSshAuthentication().method, SshAuthMethod::passwordAndPublicKey);
             EXPECT_TRUE(u.getSshAuthentication().keyPath.empty());
             EXPECT_EQ(u.authenticationSettings.priority, UserPropertyPriority::user);
             // Required forces allowed; without a policy, required gives SSH "required".
             EXPECT_TRUE(u.getMfaSettings().allowed);
             EXPECT_TRUE(u.getMfaSettings().required);
             EXPECT_TRUE(u.getMfaSettings().requiredFTP);
             EXPECT_EQ(u.getMfaSettings().MFAPolicySSH, kMfaPolicyRequired);
         }},
        {"an SSH method outside the four reads as password",
         userElement("name=\"u\"", "<authMethod method=\"3\"/>"),
         [](const CUserAccount& u) {
             EXPECT_EQ(u.getSshAuthentication().method, SshAuthMethod::passwordOrPublicKey);
         }},
        {"the flags of the account",
         userElement("name=\"u\" notifiedExpiringPassword=\"true\" requirePasswordChange=\"false\" "
                     "createDate=\"2020-09-13T12:26:40Z\" lastLogin=\"2023-11-14T22:13:20Z\"", ""),
         [](const CUserAccount& u) {
             EXPECT_TRUE(u.getNotifiedExpiringPassword());
             EXPECT_FALSE(u.requirePasswordChange);
             EXPECT_EQ(u.getCreateDate(), kCreateDate);
             EXPECT_EQ(u.lastLogin, kLastLogin);
         }},
    };
    for (const DefaultingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const UserMap users = readText(usersDocument(c.user));
        ASSERT_EQ(users.size(), 1U);
        c.check(users.begin()->second);
    }
}

TEST_F(UserXMLSerializerTest, AccountsWithoutANameOrWithATakenNameAreDropped)
{
    const UserMap users = readText(usersDocument(userElement("", "") + userElement("name=\"\"", "") +
                                                 userElement("name=\"Dana\" desc=\"first\"", "") +
                                                 userElement("name=\"DANA\" desc=\"second\"", "")));
    ASSERT_EQ(users.size(), 1U);
    EXPECT_EQ(users.begin()->first, L"dana");
    EXPECT_EQ(users.begin()->second.name, L"Dana");
    EXPECT_EQ(users.begin()->second.desc, L"first");

    // An empty map is a profiles element without users, and reads back empty.
    std::wstring text;
    ASSERT_TRUE(CUserXMLSerializer(wdir()).serializeXMLToString(UserMap{}, text, false, false));
    EXPECT_EQ(readText(convert::WideToUtf8(text)).size(), 0U);
    EXPECT_TRUE(readText(usersDocument("")).empty());
}

TEST_F(UserXMLSerializerTest, TheHistoryLengthLimitsTheOldPasswordsKept)
{
    std::string history;
    for (int i = 1; i <= 5; ++i)
        history += "<password type=\"plain\" value=\"p" + std::to_string(i) + "\"/>";
    const std::string document = usersDocument(
        "<user name=\"u\"><password type=\"plain\" value=\"now\"/><oldPasswords>" + history + "</oldPasswords></user>");
    const struct {
        int length;
        std::vector<std::wstring> kept;
    } cases[] = {
        {2, {L"p1", L"p2"}},
        {0, {}},
        {-1, {L"p1", L"p2", L"p3", L"p4", L"p5"}},
        {9, {L"p1", L"p2", L"p3", L"p4", L"p5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const UserMap users = readText(document, true, c.length);
        std::vector<std::wstring> kept;
        for (const CPassword& old : users.at(L"u").getPasswordHistory(false)) {
            std::wstring text;
            old.getStoredValue(text);
            kept.push_back(text);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

// A bad document, the runtime's code it fails with.
struct StrictCase {
    const char* what;
    std::string document;
    int soapError;
};

std::vector<StrictCase> strictCases()
{
    return {
        {"an unknown element in a user", usersDocument(userElement("name=\"u\"", "<nickname>x</nickname>")),
         SOAP_TAG_MISMATCH},
        {"a second element for one member",
         usersDocument(userElement("name=\"u\"", "<isDisabled value=\"true\"/><isDisabled value=\"false\"/>")),
         SOAP_TAG_MISMATCH},
        {"an empty enumeration attribute", usersDocument(userElement("name=\"u\"", "<isDisabled priority=\"\"/>")),
         SOAP_EMPTY},
        {"a wrong enumeration text", usersDocument(userElement("name=\"u\"", "<isDisabled priority=\"boss\"/>")),
         SOAP_TYPE},
        {"an enumeration number out of range", usersDocument(userElement("name=\"u\"", "<isDisabled priority=\"2\"/>")),
         SOAP_TYPE},
        {"a boolean that is no boolean", usersDocument(userElement("name=\"u\"", "<isDisabled value=\"yes\"/>")),
         SOAP_TYPE},
        {"a user without its password", usersDocument("<user name=\"u\"><oldPasswords/></user>"), SOAP_OCCURS},
        {"a password without its type",
         usersDocument("<user name=\"u\"><password value=\"x\"/><oldPasswords/></user>"), SOAP_REQUIRED},
        {"a document without profiles",
         "<?xml version=\"1.0\"?><quillmar xmlns=\"http://schemas.quillmar.net/common\"/>", SOAP_OCCURS},
    };
}

TEST_F(UserXMLSerializerTest, AStrictReadFailureLeavesTheMapAndTheFileUntouchedAndCopiesTheFileAside)
{
    for (const StrictCase& c : strictCases()) {
        SCOPED_TRACE(c.what);
        const std::string file = path("users_8.0.xml");
        writeFile(file, c.document);

        UserMap users = mapOf({plainUser()});
        CDataFileReadResult result;
        EXPECT_FALSE(CUserXMLSerializer(wdir()).serializeXMLFromFile(convert::Utf8ToWide(file), users, -1, &result));
        EXPECT_EQ(result.soapError, c.soapError);
        EXPECT_FALSE(result.loaded());
        ASSERT_EQ(users.size(), 1U);
        EXPECT_EQ(users.begin()->second.name, L"bob");
        EXPECT_EQ(readFile(file), c.document);
        // The unreadable file was copied aside before anything could write over it.
        ASSERT_TRUE(result.backedUp);
        EXPECT_EQ(readFile(convert::WideToUtf8(result.backupPath)), c.document);
        EXPECT_TRUE(result.safeToSave());
        std::filesystem::remove(convert::WideToUtf8(result.backupPath));
    }
}

TEST_F(UserXMLSerializerTest, AMissingFileIsASuccessThatLeavesTheMapAsItWas)
{
    UserMap users = mapOf({plainUser()});
    CDataFileReadResult result;
    EXPECT_TRUE(CUserXMLSerializer(wdir()).serializeXMLFromFile(wpath("users_8.0.xml"), users, -1, &result));
    EXPECT_EQ(result.status, CDataFileReadResult::Missing);
    EXPECT_EQ(users.size(), 1U);
    EXPECT_TRUE(listFiles().empty());
}

TEST_F(UserXMLSerializerTest, ASaveOverAnExistingFileReplacesItWholeAndLeavesNoTemporaryFile)
{
    const std::wstring file = wpath("users_8.0.xml");
    const CUserXMLSerializer serializer(wdir());
    ASSERT_TRUE(serializer.serializeXMLToFile(mapOf({plainUser()}), file, false, false));
    ASSERT_TRUE(serializer.serializeXMLToFile(mapOf({fullUser(L"/keys/a.pub"), plainUser()}), file, false, false));
    EXPECT_EQ(listFiles(), std::vector<std::string>{"users_8.0.xml"});
    UserMap read;
    ASSERT_TRUE(serializer.serializeXMLFromFile(file, read, -1));
    EXPECT_EQ(read.size(), 2U);

    // A save into a folder that does not exist fails and creates nothing.
    EXPECT_FALSE(serializer.serializeXMLToFile(read, wpath("missing/users_8.0.xml"), false, false));
    EXPECT_EQ(listFiles(), std::vector<std::string>{"users_8.0.xml"});
}

// Lowers the largest file this process may write for the length of a scope;
// a write beyond it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
};

TEST_F(UserXMLSerializerTest, ASaveThatFailsMidwayLeavesTheOldFileByteForByteAndNoTemporaryFile)
{
    const std::wstring file = wpath("users_8.0.xml");
    const CUserXMLSerializer serializer(wdir());
    ASSERT_TRUE(serializer.serializeXMLToFile(mapOf({plainUser()}), file, false, false));
    const std::string before = readFile(path("users_8.0.xml"));

    std::vector<CUserAccount> many;
    const CUserAccount model = fullUser(L"/keys/k.pub");
    for (int i = 0; i < 40; ++i) {
        CUserAccount user = model;
        user.name = L"user" + std::to_wstring(i);
        many.push_back(user);
    }
    const UserMap big = mapOf(many);
    {
        FileSizeLimit limit(before.size() + 512);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(serializer.serializeXMLToFile(big, file, false, false));
    }
    EXPECT_EQ(readFile(path("users_8.0.xml")), before);
    EXPECT_EQ(listFiles(), std::vector<std::string>{"users_8.0.xml"});

    // A stream that fails refuses the document too.
    std::ofstream closed;
    EXPECT_FALSE(serializer.serializeXMLToStream(big, closed, false, false));
}

TEST_F(UserXMLSerializerTest, TheSecondFactorRecordsOfAnOlderFileAreReadPerUser)
{
    const std::string file = path("users_7.0.xml");
    writeFile(file, usersDocument(
                        userElement("name=\"eve\"",
                                    "<authentication><twoFactor type=\"totpHmacSha256\" status=\"enabled\">"
                                    "<value format=\"base32\" prot=\"simple\" key=\"ABCDEF\"/>"
                                    "<failedAttempts>2</failedAttempts></twoFactor></authentication>") +
                        userElement("name=\"frank\"", "<authentication/>") +
                        userElement("name=\"gina\"", "<authenticationSettings/>") +
                        userElement("name=\"eve\"", "<authentication><twoFactor type=\"duoWeb\">"
                                                    "<value format=\"none\" key=\"\"/></twoFactor></authentication>")));
    CUserXMLSerializer::MfaRecordMap records;
    ASSERT_TRUE(CUserXMLSerializer(wdir()).serializeXMLFromFile(convert::Utf8ToWide(file), records));
    ASSERT_EQ(records.size(), 2U);
    const CMultiFactorAuthentication& eve = records.at(L"eve");
    EXPECT_EQ(eve.type, 2);
    EXPECT_EQ(eve.status, CMultiFactorAuthentication::Enabled);
    EXPECT_EQ(eve.protection, CMultiFactorAuthentication::kProtectionBuiltIn);
    EXPECT_EQ(eve.key, L"ABCDEF");
    EXPECT_EQ(eve.failedAttempts, 2);
    EXPECT_EQ(records.at(L"frank"), CMultiFactorAuthentication{});

    // A missing file is an empty success; a corrupt one fails without a copy.
    CUserXMLSerializer::MfaRecordMap none;
    EXPECT_TRUE(CUserXMLSerializer(wdir()).serializeXMLFromFile(wpath("absent.xml"), none));
    EXPECT_TRUE(none.empty());
    writeFile(file, "<quillmar><profiles>");
    EXPECT_FALSE(CUserXMLSerializer(wdir()).serializeXMLFromFile(convert::Utf8ToWide(file), none));
    EXPECT_EQ(listFiles(), std::vector<std::string>{"users_7.0.xml"});
}

TEST(XmlProfileTest, AGroupPriorityIsExactlyGroupWithAListedGroup)
{
    struct Case {
        const wchar_t* priority;
        bool listsGroup;
        bool group;
    };
    for (const Case& c : {Case{L"group", true, true}, Case{L"group", false, false}, Case{L"GROUP", true, false},
             Case{L"Group", true, false}, Case{L"group ", true, false}, Case{L"", true, false},
             Case{L"user", true, false}})
        EXPECT_EQ(CXmlProfile::isGroupPriority(c.priority, c.listsGroup), c.group)
            << c.priority << L" " << c.listsGroup;
}

} // namespace
