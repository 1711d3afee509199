// The groups file: every field it carries round-trips through a real file
// and validates against the generated schema; the reader's defaulting rules
// shown on small documents; strict reading refuses a bad document without
// touching the caller's map or the file; embedded keys land only inside the
// group's key folder.

#include "ServerAPI/GroupXMLSerializer.h"

#include "tests/ServerAPI/AccountXmlTestSupport.h"

#include "shared/Common/CharConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using accountxmltest::DataFolderTest;
using schematest::readFile;
using schematest::writeFile;

namespace {

constexpr std::int64_t kDisableAfter = 1900000000; // 2030-03-17

IpAccessList addresses(const std::wstring& text)
{
    IpAccessList list;
    for (const CIpRange& range : CIpAccessEntry::parseRangeList(text, L","))
        list.emplace_back(range);
    return list;
}

// A group with a value other than the default in every field the file carries.
CGroupAccount fullGroup(const std::wstring& keyPath)
{
    CGroupAccount group;
    group.name = L"Sales";
    group.desc = L"Sales & <marketing>";
    group.isAllowPasswordChange = false;
    group.isAnonymous = true;
    group.isSimpleDirectoryMode = true;
    group.isDisabled = true;
    group.maxLoginsAllowed = 12;
    group.requireSecureControl = true;
    group.requireSecureData = true;
    group.disableAfterTime = kDisableAfter;
    group.maxUploadFilesize = 1ULL << 40;
    group.protocols = AccountProtocol::SFTP | AccountProtocol::HTTPS;
    group.sshAuthentication.method = SshAuthMethod::publicKey;
    group.sshAuthentication.keySource = SshKeySource::FilePath;
    group.sshAuthentication.keyPath = keyPath;
    group.mfa.allowed = true;
    group.mfa.required = false;
    group.mfa.requiredFTP = true;
    group.mfa.MFAPolicySSH = kMfaPolicyRequired;
    group.ipAllowedList = addresses(L"198.51.100.0-198.51.100.255,203.0.113.9");
    group.addVirtualDirectory(CRootDir(L"team", L"/srv/team", 0x1 | 0x20 | 0x40 | 0x1000), DirectoryAddMode::keepExisting);
    group.addVirtualDirectory(CRootDir(L"drop", L"/srv/drop", 0x2), DirectoryAddMode::keepExisting);
    return group;
}

// A group at its defaults apart from its name and a key from a directory
// attribute.
CGroupAccount plainGroup(const std::wstring& name)
{
    CGroupAccount group;
    group.name = name;
    group.sshAuthentication.keySource = SshKeySource::DirectoryAttribute;
    group.sshAuthentication.keyAttribute = L"";
    return group;
}

GroupMap mapOf(std::vector<CGroupAccount> groups)
{
    GroupMap map;
    for (CGroupAccount& group : groups) {
        const std::wstring key = group.name;
        map.emplace(key, std::move(group));
    }
    return map;
}

void expectSameCarriedFields(const CGroupAccount& e, const CGroupAccount& a)
{
    EXPECT_EQ(e.name, a.name);
    EXPECT_EQ(e.desc, a.desc);
    EXPECT_EQ(e.isAllowPasswordChange, a.isAllowPasswordChange);
    EXPECT_EQ(e.isAnonymous, a.isAnonymous);
    EXPECT_EQ(e.isSimpleDirectoryMode, a.isSimpleDirectoryMode);
    EXPECT_EQ(e.isDisabled, a.isDisabled);
    EXPECT_EQ(e.maxLoginsAllowed, a.maxLoginsAllowed);
    EXPECT_EQ(e.requireSecureControl, a.requireSecureControl);
    EXPECT_EQ(e.requireSecureData, a.requireSecureData);
    EXPECT_EQ(e.disableAfterTime, a.disableAfterTime);
    EXPECT_EQ(e.maxUploadFilesize, a.maxUploadFilesize);
    EXPECT_EQ(e.protocols, a.protocols);
    EXPECT_EQ(e.sshAuthentication, a.sshAuthentication);
    EXPECT_EQ(e.mfa, a.mfa);
    ASSERT_EQ(e.ipAllowedList.size(), a.ipAllowedList.size());
    for (std::size_t i = 0; i < e.ipAllowedList.size(); ++i)
        EXPECT_TRUE(e.ipAllowedList[i].isSameItem(a.ipAllowedList[i])) << i;
    ASSERT_EQ(e.rootList.size(), a.rootList.size());
    for (std::size_t i = 0; i < e.rootList.size(); ++i) {
        EXPECT_EQ(e.rootList[i].name, a.rootList[i].name);
        EXPECT_EQ(e.rootList[i].path, a.rootList[i].path);
        EXPECT_EQ(e.rootList[i].permissions, a.rootList[i].permissions);
    }
}

std::string groupsDocument(const std::string& groups)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<quillmar xmlns=\"http://schemas.quillmar.net/common\"><groups version=\"2.0\">" +
           groups + "</groups></quillmar>\n";
}

std::string groupElement(const std::string& attributes, const std::string& children)
{
    return "<group " + attributes + ">" + children + "<rootList/></group>";
}

class GroupXMLSerializerTest : public DataFolderTest {
protected:
    GroupMap readText(const std::string& document, bool expectOk = true)
    {
        std::istringstream in(document);
        GroupMap groups;
        EXPECT_EQ(CGroupXMLSerializer(wdir()).serializeXMLFromStream(in, groups), expectOk) << document;
        return groups;
    }
};

TEST_F(GroupXMLSerializerTest, EveryCarriedFieldRoundTripsThroughARealFileThatValidates)
{
    const GroupMap groups = mapOf({fullGroup(L"/keys/sales.pub"), plainGroup(L"Backup")});
    const CGroupXMLSerializer serializer(wdir());
    ASSERT_TRUE(serializer.serializeXMLToFile(groups, wpath("groups_7.0.xml"), false, false));
    expectValid(path("groups_7.0.xml"), "GroupAccountType");

    GroupMap read;
    ASSERT_TRUE(serializer.serializeXMLFromFile(wpath("groups_7.0.xml"), read));
    ASSERT_EQ(read.size(), 2U);
    expectSameCarriedFields(groups.at(L"Sales"), read.at(L"Sales"));
    expectSameCarriedFields(groups.at(L"Backup"), read.at(L"Backup"));

    std::wstring text;
    ASSERT_TRUE(serializer.serializeXMLToString(groups, text, false));
    EXPECT_LE(std::count(text.begin(), text.end(), L'\n'), 1);
    GroupMap fromText;
    ASSERT_TRUE(serializer.serializeXMLFromString(text, fromText));
    ASSERT_EQ(fromText.size(), 2U);
    expectSameCarriedFields(groups.at(L"Sales"), fromText.at(L"sales"));
}

TEST_F(GroupXMLSerializerTest, TheFileHoldsTheWrittenFormsOfTheMapping)
{
    std::ostringstream out;
    ASSERT_TRUE(CGroupXMLSerializer(wdir()).serializeXMLToStream(mapOf({plainGroup(L"Ops")}), out, true, false));
    const std::string xml = out.str();
    EXPECT_NE(xml.find("<groups xmlns=\"http://schemas.quillmar.net/common\" version=\"2\">"), std::string::npos) << xml;
    // -1 logins and a 0 upload limit are written; a 0 time, an empty list and
    // an empty description are not.
    EXPECT_NE(xml.find("maxLoginsAllowed=\"-1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("maxUploadFilesize=\"0\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("disableAfterTime"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("ipAllowedList"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("desc="), std::string::npos) << xml;
    // All five protocol flags, without a priority.
    EXPECT_NE(xml.find("<protocols ftp=\"true\" ftps=\"true\" sftp=\"true\" http=\"true\" https=\"true\"></protocols>"),
              std::string::npos)
        << xml;
    // A key from a directory attribute is written even with an empty name.
    EXPECT_NE(xml.find("contentType=\"directoryAttribute\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<rootList></rootList>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("authMethod"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("twoFactor"), std::string::npos) << xml;
}

struct DefaultingCase {
    const char* what;
    std::string groups;
    std::function<void(const GroupMap&)> check;
};

TEST_F(GroupXMLSerializerTest, TheReaderFillsWhatADocumentLeavesOutByItsRules)
{
    const std::vector<DefaultingCase> cases = {
        {"only a name: the store's defaults, but no protocol", groupElement("name=\"G\"", ""),
         [](const GroupMap& m) {
             const CGroupAccount& g = m.at(L"G");
             const CGroupAccount defaults;
             EXPECT_EQ(g.protocols, 0);
             EXPECT_EQ(g.maxLoginsAllowed, -1);
             EXPECT_TRUE(g.isAllowPasswordChange);
             EXPECT_EQ(g.disableAfterTime, 0);
             EXPECT_EQ(g.sshAuthentication, defaults.sshAuthentication);
             EXPECT_EQ(g.mfa, defaults.mfa);
             EXPECT_TRUE(g.ipAllowedList.empty());
             EXPECT_TRUE(g.rootList.empty());
         }},
        {"Sales and SALES: the first one stays",
         groupElement("name=\"Sales\" desc=\"first\"", "") + groupElement("name=\"SALES\" desc=\"second\"", ""),
         [](const GroupMap& m) {
             ASSERT_EQ(m.size(), 1U);
             EXPECT_EQ(m.at(L"sales").name, L"Sales");
             EXPECT_EQ(m.at(L"sales").desc, L"first");
         }},
        {"groups without a name are not loaded; the rest are",
         groupElement("", "") + groupElement("name=\"\"", "") + groupElement("name=\"Kept\"", ""),
         [](const GroupMap& m) {
             ASSERT_EQ(m.size(), 1U);
             EXPECT_EQ(m.count(L"Kept"), 1U);
         }},
        {"addresses: a repeat and an unparsable piece are dropped",
         groupElement("name=\"G\" ipAllowedList=\"192.0.2.1,192.0.2.1,bogus\"", ""),
         [](const GroupMap& m) { EXPECT_EQ(m.at(L"G").ipAllowedList.size(), 1U); }},
        {"the oldest SSH form counts only without the current one",
         groupElement("name=\"Old\"", "<authMethod method=\"public_key\" contentType=\"directoryAttribute\">key"
                                      "</authMethod>") +
             groupElement("name=\"Both\"", "<authMethod method=\"public_key\">/old</authMethod>"
                                           "<sshAuthentication method=\"password_or_public_key\">"
                                           "<publicKey>/new</publicKey></sshAuthentication>"),
         [](const GroupMap& m) {
             EXPECT_EQ(m.at(L"Old").sshAuthentication.method, SshAuthMethod::publicKey);
             EXPECT_EQ(m.at(L"Old").sshAuthentication.keySource, SshKeySource::DirectoryAttribute);
             EXPECT_EQ(m.at(L"Old").sshAuthentication.keyAttribute, L"key");
             EXPECT_EQ(m.at(L"Both").sshAuthentication.method, SshAuthMethod::passwordOrPublicKey);
             EXPECT_EQ(m.at(L"Both").sshAuthentication.keyPath, L"/new");
         }},
        {"second-factor settings over the defaults; twoFactor is ignored",
         groupElement("name=\"G\"", "<twoFactor type=\"duoWeb\"/><mfa requiredFTP=\"true\"/>"),
         [](const GroupMap& m) {
             const CMultiFactorAuthenticationSettings& mfa = m.at(L"G").mfa;
             EXPECT_TRUE(mfa.allowed);
             EXPECT_FALSE(mfa.required);
             EXPECT_TRUE(mfa.requiredFTP);
             EXPECT_EQ(mfa.MFAPolicySSH, kMfaPolicyIfEnabled);
         }},
        {"two directories differing only in case load as one with the second's values",
         "<group name=\"G\"><rootList><root><name>Docs</name><path>/a</path><permissions rename=\"true\"/></root>"
         "<root><name>docs</name><path>/b</path><permissions delete=\"true\" deleteFiles=\"false\"/></root>"
         "</rootList></group>",
         [](const GroupMap& m) {
             const CGroupAccount& g = m.at(L"G");
             ASSERT_EQ(g.rootList.size(), 1U);
             EXPECT_EQ(g.rootList[0].name, L"docs");
             EXPECT_EQ(g.rootList[0].path, L"/b");
             // deleteFiles present: the combined "delete" does not count.
             EXPECT_EQ(g.rootList[0].permissions, 0);
         }},
        {"an empty group list", "", [](const GroupMap& m) { EXPECT_TRUE(m.empty()); }},
    };
    for (const DefaultingCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(readText(groupsDocument(c.groups)));
    }
}

TEST_F(GroupXMLSerializerTest, AnEmbeddedKeyLandsInTheGroupsKeyFolderOnly)
{
    const std::string keyText = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA== team\n";
    writeFile(path("team.pub"), keyText);
    CGroupAccount group = fullGroup(wpath("team.pub"));
    group.name = L"Team";
    std::wstring text;
    ASSERT_TRUE(CGroupXMLSerializer(wdir()).serializeXMLToString(mapOf({group}), text, true));
    EXPECT_NE(text.find(L"fileContentBase64"), std::wstring::npos);

    const std::string otherData = path("other");
    GroupMap read;
    ASSERT_TRUE(CGroupXMLSerializer(convert::Utf8ToWide(otherData)).serializeXMLFromString(text, read));
    const std::string keyFile = otherData + "/publickeys/groups/Team/pubkeyfile.pub";
    EXPECT_EQ(readFile(keyFile), keyText);
    EXPECT_EQ(std::filesystem::path(read.at(L"Team").sshAuthentication.keyPath), std::filesystem::path(keyFile));

    // A group name that would leave the key folder writes no key file.
    const std::string evil = groupElement(
        "name=\"../../evil\"", "<sshAuthentication method=\"public_key\">"
                               "<publicKey contentType=\"fileContentBase64\">c3NoLXJzYSBBQUFB</publicKey>"
                               "</sshAuthentication>");
    std::istringstream in(groupsDocument(evil));
    GroupMap evilRead;
    ASSERT_TRUE(CGroupXMLSerializer(convert::Utf8ToWide(otherData)).serializeXMLFromStream(in, evilRead));
    ASSERT_EQ(evilRead.size(), 1U);
    EXPECT_EQ(evilRead.begin()->second.sshAuthentication.method, SshAuthMethod::publicKey);
    EXPECT_TRUE(evilRead.begin()->second.sshAuthentication.keyPath.empty());
    std::vector<std::string> keyFiles;
    for (const std::string& file : listFiles())
        if (file.find("pubkeyfile.pub") != std::string::npos)
            keyFiles.push_back(file);
    EXPECT_EQ(keyFiles, std::vector<std::string>{"other/publickeys/groups/Team/pubkeyfile.pub"});
}

TEST_F(GroupXMLSerializerTest, AStrictReadFailureLeavesTheMapAndTheFileUntouchedAndCopiesTheFileAside)
{
    const struct {
        const char* what;
        std::string document;
        int soapError;
    } cases[] = {
        {"an unknown element", groupsDocument(groupElement("name=\"G\"", "<owner>x</owner>")), SOAP_TAG_MISMATCH},
        {"an empty enumeration attribute",
         groupsDocument(groupElement("name=\"G\"", "<sshAuthentication method=\"\"/>")), SOAP_EMPTY},
        {"a wrong enumeration text",
         groupsDocument(groupElement("name=\"G\"", "<mfa MFAPolicySSH=\"sometimes\"/>")), SOAP_TYPE},
        {"a number that is no number", groupsDocument(groupElement("name=\"G\" maxLoginsAllowed=\"many\"", "")),
         SOAP_TYPE},
        {"a group without its rootList", groupsDocument("<group name=\"G\"/>"), SOAP_OCCURS},
        {"a document without groups",
         "<?xml version=\"1.0\"?><quillmar xmlns=\"http://schemas.quillmar.net/common\"/>", SOAP_OCCURS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("groups_7.0.xml");
        writeFile(file, c.document);
        GroupMap groups = mapOf({plainGroup(L"Existing")});
        CDataFileReadResult result;
        EXPECT_FALSE(CGroupXMLSerializer(wdir()).serializeXMLFromFile(convert::Utf8ToWide(file), groups, &result));
        EXPECT_EQ(result.soapError, c.soapError);
        ASSERT_EQ(groups.size(), 1U);
        EXPECT_EQ(groups.count(L"Existing"), 1U);
        EXPECT_EQ(readFile(file), c.document);
        ASSERT_TRUE(result.backedUp);
        EXPECT_EQ(readFile(convert::WideToUtf8(result.backupPath)), c.document);
        std::filesystem::remove(convert::WideToUtf8(result.backupPath));
    }
}

TEST_F(GroupXMLSerializerTest, AMissingFileIsASuccessAndASaveReplacesTheFileWhole)
{
    const std::wstring file = wpath("groups_7.0.xml");
    GroupMap groups = mapOf({plainGroup(L"Existing")});
    EXPECT_TRUE(CGroupXMLSerializer(wdir()).serializeXMLFromFile(file, groups));
    EXPECT_EQ(groups.size(), 1U);

    ASSERT_TRUE(CGroupXMLSerializer(wdir()).serializeXMLToFile(groups, file, false, false));
    ASSERT_TRUE(CGroupXMLSerializer(wdir()).serializeXMLToFile(mapOf({fullGroup(L"")}), file, false, false));
    EXPECT_EQ(listFiles(), std::vector<std::string>{"groups_7.0.xml"});
    GroupMap read;
    ASSERT_TRUE(CGroupXMLSerializer(wdir()).serializeXMLFromFile(file, read));
    ASSERT_EQ(read.size(), 1U);
    EXPECT_EQ(read.count(L"Sales"), 1U);
}

} // namespace
