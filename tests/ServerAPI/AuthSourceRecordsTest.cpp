#include "ServerAPI/ADAdminConfig.h"
#include "ServerAPI/ActiveDirectoryConfig.h"
#include "ServerAPI/AuthenticationConfig.h"
#include "ServerAPI/LdapDirectoryConfig.h"
#include "ServerAPI/LegacyAuthSettings.h"
#include "ServerAPI/QuillmarAuthConfig.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Security/SSLUtils.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace {

bool isBracedGuid(const std::wstring& id)
{
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
    if (id.size() != 38 || id.front() != L'{' || id.back() != L'}')
        return false;
    for (std::size_t i = 1; i + 1 < id.size(); ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const wchar_t c = id[i];
        if (dash ? c != L'-' : !(std::iswdigit(c) || (c >= L'A' && c <= L'F')))
            return false;
    }
    return true;
}

TEST(AuthSourceRecordsTest, NewRecordsHaveTheirDefaults)
{
    const CActiveDirectoryConfig ad;
    const CLdapDirectoryConfig ldap;
    const CADAdminConfig admin;
    const CQuillmarAuthConfig native(1);
    EXPECT_TRUE(isBracedGuid(ad.getId()));
    EXPECT_TRUE(isBracedGuid(ldap.getId()));
    EXPECT_NE(ad.getId(), ldap.getId());
    EXPECT_EQ(ad.getName(), L"Active Directory");
    EXPECT_EQ(ldap.getName(), L"LDAP");
    EXPECT_EQ(admin.getName(), L"Admin Active Directory Config");
    EXPECT_EQ(native.getName(), L"Quillmar Native");
    EXPECT_EQ(ad.isEnabled(), 0);
    EXPECT_EQ(ldap.isEnabled(), 0);
    EXPECT_EQ(native.isEnabled(), 1);
    EXPECT_EQ(native.getSummary(), L"Quillmar");
    EXPECT_EQ(ldap.getPort(), 389);
    EXPECT_EQ(ldap.getSearchScope(), 1);
    EXPECT_EQ(ldap.getHomeDirectoryPermissions(), 0xFFF3u);
    EXPECT_EQ(ad.getRootDirectoryPermissions(), 0xFFF3u);
    EXPECT_TRUE(ad.getBindOptions().readOnlyServer);
    EXPECT_FALSE(ad.getBindOptions().chaseReferrals);
    // Tags sort the records.
    const CAuthConfig* adminRecord = &admin;
    const CAuthConfig* nativeRecord = &native;
    EXPECT_TRUE(dynamic_cast<const IAuthnPassword*>(adminRecord));
    EXPECT_TRUE(dynamic_cast<const IAdminUsers*>(adminRecord));
    EXPECT_FALSE(dynamic_cast<const IStandardUsers*>(adminRecord));
    EXPECT_TRUE(dynamic_cast<const IStandardUsers*>(nativeRecord));
}

TEST(AuthSourceRecordsTest, SummaryOfLabelAndPlace)
{
    struct Case {
        const wchar_t* label;
        const wchar_t* place;
        const wchar_t* summary;
    };
    for (const Case& c : {Case{L"Corp", L"corp.example", L"Corp (corp.example)"}, Case{L"Corp", L"", L"Corp"},
                          Case{L"", L"corp.example", L"corp.example"}, Case{L"", L"", L""}}) {
        CActiveDirectoryConfig ad;
        ad.setLabel(c.label);
        ad.setAuthenticationDomain(c.place);
        EXPECT_EQ(ad.getSummary(), c.summary);
        CLdapDirectoryConfig ldap;
        ldap.setLabel(c.label);
        ldap.setServer(c.place);
        EXPECT_EQ(ldap.getSummary(), c.summary);
    }
}

TEST(AuthSourceRecordsTest, LegacyKeysAreReadOnlyWhenTheEnablingKeyIsPresent)
{
    CQuillmarConfig config;
    config.setString(L"nt.authenticationDomain", L"corp.example");
    config.setString(L"ldap.server", L"ldap.example");
    CActiveDirectoryConfig ad;
    CLdapDirectoryConfig ldap;
    EXPECT_FALSE(ad.loadFromConfig(config));
    EXPECT_FALSE(ldap.loadFromConfig(config));
    EXPECT_EQ(ad.getAuthenticationDomain(), L"");
    EXPECT_EQ(ldap.getServer(), L"");

    config.setString(L"nt.enableNTAuthentication", L"TRUE");
    config.setString(L"nt.quillmarGroup", L"Staff");
    config.setString(L"nt.userDirectoryMappingMode", L"2");
    config.setString(L"ldap.enabled", L"false");
    config.setString(L"ldap.port", L"636");
    config.setString(L"ldap.userDNPasswordEnc", L"c3RvcmVk");
    config.setString(L"ldap.searchScope", L"2");
    EXPECT_TRUE(ad.loadFromConfig(config));
    EXPECT_EQ(ad.isEnabled(), 1);
    EXPECT_EQ(ad.getAuthenticationDomain(), L"corp.example");
    EXPECT_EQ(ad.getQuillmarGroup(), L"Staff");
    EXPECT_EQ(ad.getUserDirectoryMappingMode(), 2);
    EXPECT_TRUE(ldap.loadFromConfig(config));
    EXPECT_EQ(ldap.isEnabled(), 0);
    EXPECT_EQ(ldap.getServer(), L"ldap.example");
    EXPECT_EQ(ldap.getPort(), 636);
    EXPECT_EQ(ldap.getStoredBindPassword(), L"c3RvcmVk");
    EXPECT_EQ(ldap.getSearchScope(), 2);

    eraseLegacyAdSettings(config);
    EXPECT_FALSE(config.hasValue(L"nt.enableNTAuthentication"));
    EXPECT_FALSE(config.hasValue(L"nt.quillmarGroup"));
    EXPECT_TRUE(config.hasValue(L"ldap.server"));
    eraseLegacyLdapSettings(config);
    EXPECT_FALSE(config.hasValue(L"ldap.server"));
    EXPECT_FALSE(config.hasValue(L"ldap.userDNPasswordEnc"));
}

TEST(AuthSourceRecordsTest, RenamingAGroupChangesValuesInAnyCaseButNeverKeys)
{
    CActiveDirectoryConfig ad;
    (*ad.getUserMappings())[L"staff"] = L"STAFF";
    (*ad.getGroupMappings())[L"Domain Users"] = L"staff";
    (*ad.getGroupMappings())[L"Admins"] = L"Other";
    ad.setQuillmarGroup(L"Staff");
    ad.onGroupRenamed(L"staff", L"Team");
    EXPECT_EQ(ad.getUserMappings()->at(L"staff"), L"Team");
    EXPECT_EQ(ad.getGroupMappings()->at(L"Domain Users"), L"Team");
    EXPECT_EQ(ad.getGroupMappings()->at(L"Admins"), L"Other");
    EXPECT_EQ(ad.getQuillmarGroup(), L"Team");

    CLdapDirectoryConfig ldap;
    (*ldap.getMapping())[L"staff"] = L"Staff";
    ldap.setSelectedGroup(L"sTaFf");
    ldap.onGroupRenamed(L"STAFF", L"Team");
    EXPECT_EQ(ldap.getMapping()->at(L"staff"), L"Team");
    EXPECT_EQ(ldap.getSelectedGroup(), L"Team");
}

TEST(AuthSourceRecordsTest, GroupUseTextsNameEveryReference)
{
    CLdapDirectoryConfig ldap;
    ldap.setServer(L"ldap.example");
    (*ldap.getMapping())[L"jdoe"] = L"Staff";
    (*ldap.getMapping())[L"other"] = L"Guests";
    ldap.setSelectedGroup(L"staff");
    const GroupUseDescription ldapUse = ldap.describeGroupUse(L"Staff");
    EXPECT_TRUE(ldapUse.used);
    EXPECT_EQ(ldapUse.uses, (std::vector<std::wstring>{
                                L"LDAP Config: 'ldap.example' with LDAP user to Quillmar group [jdoe:Staff]",
                                L"LDAP Config: 'ldap.example' with Quillmar default group [staff]"}));

    CActiveDirectoryConfig ad;
    ad.setLabel(L"Corp");
    ad.setQuillmarGroup(L"Staff");
    (*ad.getUserMappings())[L"jdoe"] = L"staff";
    (*ad.getGroupMappings())[L"Users"] = L"Staff";
    const GroupUseDescription adUse = ad.describeGroupUse(L"STAFF");
    EXPECT_EQ(adUse.uses, (std::vector<std::wstring>{
                              L"Active Directory Config: 'Corp' with Quillmar default group [Staff]",
                              L"Active Directory Config: 'Corp' with AD user to Quillmar group [jdoe:staff]",
                              L"Active Directory Config: 'Corp' with AD group to Quillmar group [Users:Staff]"}));
    EXPECT_FALSE(ad.describeGroupUse(L"Nobody").used);

    EXPECT_FALSE(CADAdminConfig().describeGroupUse(L"Staff").used);
    EXPECT_TRUE(CQuillmarAuthConfig(1).describeGroupUse(L"Staff").uses.empty());
}

TEST(AuthSourceRecordsTest, BindPasswordIsKeptOnlyInItsProtectedForm)
{
    ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
    CLdapDirectoryConfig ldap;
    ldap.setBindPassword(L"s3cret-Bind");
    EXPECT_FALSE(ldap.getStoredBindPassword().empty());
    EXPECT_EQ(ldap.getStoredBindPassword().find(L"s3cret"), std::wstring::npos);
    EXPECT_EQ(ldap.getBindPassword(), L"s3cret-Bind");

    ldap.setStoredBindPassword(L"not protected text");
    EXPECT_EQ(ldap.getBindPassword(), L"");
    ldap.setBindPassword(L"");
    EXPECT_EQ(ldap.getStoredBindPassword(), L"");
    EXPECT_EQ(ldap.getBindPassword(), L"");
}

TEST(AuthSourceRecordsTest, AuthenticationListFindsByExactIdAndSharesRecords)
{
    CAuthenticationConfig list;
    auto native = std::make_shared<CQuillmarAuthConfig>(1);
    native->setId(L"{AAAA}");
    list.addAuthenticator(native);
    EXPECT_TRUE(list.getAuthenticationOrder().empty());
    EXPECT_EQ(list.findAuthenticator(L"{AAAA}"), native);
    EXPECT_FALSE(list.findAuthenticator(L"{aaaa}"));
    CAuthenticationConfig copy = list;
    copy.findAuthenticator(L"{AAAA}")->setEnabled(0);
    EXPECT_EQ(native->isEnabled(), 0);
}

} // namespace
