// Administrator accounts: the permission labels in plain text and HTML, the
// two kinds' identifiers and passwords, the password history, the
// permission checks and the deep copy of a holder; and the store of the
// custom settings of directory administrators.

#include "ServerAPI/AdminAccount.h"
#include "ServerAPI/AdminCustomSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace adminaccounttest {

CPassword clearPassword(const std::wstring& text)
{
    CPassword password;
    password.setPlainText(text);
    return password;
}

CAdminAccount directoryAdmin()
{
    CMultiFactorAuthenticationSettings mfa;
    mfa.required = true;
    mfa.MFAPolicySSH = kMfaPolicyRequired;
    CAdminAccount account =
        makeDirectoryAdmin(L"{D-1}", L"{AD-SOURCE}", L"group", L"CN=Admins,DC=corp", adminperm::kEvents, mfa);
    account->setName(L"Domain admins");
    account->setDescription(L"Everyone in the admins group");
    CMultiFactorAuthentication twoFactor;
    twoFactor.type = 1;
    twoFactor.status = CMultiFactorAuthentication::Enabled;
    account->setTwoFactorSettings(twoFactor);
    account->setShowSidebar(false);
    return account;
}

TEST(AdminAccount, PermissionNamesInPlainTextAndHtml)
{
    struct Case {
        std::uint32_t mask;
        const wchar_t* plain;
        const wchar_t* html;
    };
    const Case cases[] = {
        {0, L"", L""},
        {adminperm::kUsers | adminperm::kIp | adminperm::kControl, L"Control, Users, IP",
         L"<span class=\"label label-vd\">Control</span>&nbsp;<span class=\"label label-vd\">Users</span>&nbsp;"
         L"<span class=\"label label-vd\">IP</span>"},
        {0xFF, L"Control, Configure, Users, IP, Events, Reports, Localization",
         L"<span class=\"label label-vd\">Control</span>&nbsp;<span class=\"label label-vd\">Configure</span>&nbsp;"
         L"<span class=\"label label-vd\">Users</span>&nbsp;<span class=\"label label-vd\">IP</span>&nbsp;"
         L"<span class=\"label label-vd\">Events</span>&nbsp;<span class=\"label label-vd\">Reports</span>&nbsp;"
         L"<span class=\"label label-vd\">Localization</span>"},
        // Bit 0x40 carries no name.
        {0x40 | adminperm::kReports, L"Reports", L"<span class=\"label label-vd\">Reports</span>"},
        // The primary right alone, whatever else is set.
        {adminperm::kPrimary | adminperm::kControl, L"[Primary Admin with Full Access]",
         L"<span class=\"label label-vd text-teal\">Primary Admin with Full Access</span>"},
        {adminperm::kAll, L"[Primary Admin with Full Access]",
         L"<span class=\"label label-vd text-teal\">Primary Admin with Full Access</span>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const CAdminAccount account = makeNativeAdmin(L"ops", CPassword(), c.mask);
        EXPECT_EQ(getAdminPermissionNames(account.account(), false), c.plain);
        EXPECT_EQ(getAdminPermissionNames(account.account(), true), c.html);
    }
}

TEST(AdminAccount, NewNativeAccountDefaults)
{
    const CAdminAccount account = makeNativeAdmin(L"ops", clearPassword(L"pw"), adminperm::kUsers);
    ASSERT_NE(account.asNative(), nullptr);
    EXPECT_EQ(account->getId().size(), 38u);
    EXPECT_EQ(account->getId().front(), L'{');
    EXPECT_EQ(account->getAuthId(), kNativeAdminAuthId);
    EXPECT_EQ(account->getTypeName(), L"native");
    EXPECT_EQ(account->getTypeDisplayName(), L"Quillmar");
    EXPECT_TRUE(account->getPasswordHistory().empty());
    EXPECT_TRUE(account->getDescription().empty());
    EXPECT_EQ(account->getMfaSettings(), (CMultiFactorAuthenticationSettings{true, false, false, kMfaPolicyIfEnabled}));
    EXPECT_EQ(account->getTwoFactorSettings(), CMultiFactorAuthentication());
    EXPECT_TRUE(account->getShowSidebar());
    EXPECT_EQ(account->getAdminIdentifier(), std::make_pair(std::wstring(kNativeAdminAuthId), std::wstring(L"ops")));
    EXPECT_NE(makeNativeAdmin(L"ops", CPassword(), 0)->getId(), account->getId());
}

TEST(AdminAccount, SettingAPasswordPutsItAtTheFrontOfTheHistory)
{
    CAdminAccount account = makeNativeAdmin(L"ops", CPassword(), 0);
    account->setPassword(clearPassword(L"first"));
    account->setPassword(clearPassword(L"second"));
    const std::vector<CPassword> history = account->getPasswordHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0], clearPassword(L"second"));
    EXPECT_EQ(history[1], clearPassword(L"first"));
    EXPECT_EQ(account->getPassword(), history[0]);
}

TEST(AdminAccount, DirectoryAccountKeepsNoPassword)
{
    CAdminAccount account = directoryAdmin();
    account->setPassword(clearPassword(L"secret"));
    account->setPasswordHistory({clearPassword(L"old")});
    EXPECT_TRUE(account->getPassword().isEmpty());
    EXPECT_EQ(account->getPassword().type, CPassword::plain);
    EXPECT_EQ(account->getPassword().iterations, 1);
    EXPECT_TRUE(account->getPasswordHistory().empty());
    EXPECT_EQ(account->getTypeName(), L"directory");
    EXPECT_EQ(account->getTypeDisplayName(), L"Directory");
    EXPECT_EQ(account->getAdminIdentifier(),
              std::make_pair(std::wstring(L"{AD-SOURCE}"), std::wstring(L"CN=Admins,DC=corp")));
}

TEST(AdminAccount, PermissionChecks)
{
    CAdminAccount account = makeNativeAdmin(L"ops", CPassword(), adminperm::kControl);
    EXPECT_TRUE(account->hasPermissions(0));
    EXPECT_TRUE(account->hasPermissions(adminperm::kControl));
    EXPECT_FALSE(account->hasPermissions(0x3));
    account->setPermission(adminperm::kConfigure | adminperm::kIp, true);
    EXPECT_EQ(account->getPermissions(), 0x7u);
    account->setPermission(adminperm::kControl, false);
    EXPECT_EQ(account->getPermissions(), 0x6u);
    account->clearPermissions();
    EXPECT_EQ(account->getPermissions(), 0u);
    EXPECT_TRUE(account->hasPermissions(0));
}

TEST(AdminAccount, CopiesAreDeepAndKeepTheKind)
{
    const CAdminAccount original = directoryAdmin();
    CAdminAccount copy = original;
    ASSERT_NE(copy.asDirectory(), nullptr);
    const auto* source = original.asDirectory();
    const auto* copied = copy.asDirectory();
    EXPECT_NE(source, copied);
    EXPECT_EQ(copied->getId(), L"{D-1}");
    EXPECT_EQ(copied->getAuthId(), L"{AD-SOURCE}");
    EXPECT_EQ(copied->getDescription(), source->getDescription());
    EXPECT_EQ(copied->getObjectType(), L"group");
    EXPECT_EQ(copied->getObjectDn(), L"CN=Admins,DC=corp");
    EXPECT_EQ(copied->getName(), L"Domain admins");
    EXPECT_EQ(copied->getPermissions(), adminperm::kEvents);
    EXPECT_EQ(copied->getMfaSettings(), source->getMfaSettings());
    EXPECT_EQ(copied->getTwoFactorSettings(), source->getTwoFactorSettings());
    EXPECT_FALSE(copied->getShowSidebar());
    copy->setName(L"changed");
    EXPECT_EQ(original->getName(), L"Domain admins");

    CAdminAccount native = makeNativeAdmin(L"ops", clearPassword(L"a"), 0);
    native->setPassword(clearPassword(L"b"));
    CAdminAccount nativeCopy;
    nativeCopy = native;
    ASSERT_NE(nativeCopy.asNative(), nullptr);
    EXPECT_EQ(nativeCopy->getPasswordHistory().size(), 1u);
    native->setPassword(clearPassword(L"c"));
    EXPECT_EQ(nativeCopy->getPasswordHistory().size(), 1u);

    const CAdminAccount nothing;
    const CAdminAccount nothingCopied = nothing;
    EXPECT_TRUE(nothingCopied.empty());
}

CAdminCustomSetting setting(bool showSidebar, std::int32_t status = CMultiFactorAuthentication::Disabled)
{
    CAdminCustomSetting value;
    value.showSidebar = showSidebar;
    value.twoFactor.status = status;
    return value;
}

TEST(AdminCustomSettings, KeysAreExactAndValuesAreCopies)
{
    CAdminCustomSettings store;
    EXPECT_FALSE(store.getAdminCustomSetting({L"{S}", L"admin"}).has_value());
    EXPECT_TRUE(store.setAdminCustomSetting({L"{S}", L"admin"}, setting(false)));
    EXPECT_TRUE(store.setAdminCustomSetting({L"{S}", L"Admin"}, setting(true, CMultiFactorAuthentication::Enabled)));
    EXPECT_EQ(store.getAdminCustomSetting({L"{S}", L"admin"}), setting(false));
    EXPECT_EQ(store.getAdminCustomSetting({L"{S}", L"Admin"}), setting(true, CMultiFactorAuthentication::Enabled));
    EXPECT_FALSE(store.getAdminCustomSetting({L"{S}", L"ADMIN"}).has_value());
    EXPECT_FALSE(store.getAdminCustomSetting({L"{s}", L"admin"}).has_value());

    EXPECT_TRUE(store.setAdminCustomSetting({L"{S}", L"admin"}, setting(true)));
    EXPECT_EQ(store.getAdminCustomSetting({L"{S}", L"admin"}), setting(true));
    const AdminCustomSettingEntries entries = store.getAdminCustomSettings(L"{S}");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, L"Admin");
    EXPECT_EQ(entries[1].first, L"admin");
    EXPECT_TRUE(store.getAdminCustomSettings(L"{OTHER}").empty());
}

TEST(AdminCustomSettings, RemovingTheLastAdministratorKeepsTheSource)
{
    CAdminCustomSettings store;
    store.setAdminCustomSetting({L"{S}", L"bob"}, setting(false));
    EXPECT_FALSE(store.removeAdminCustomSetting({L"{S}", L"alice"}));
    EXPECT_FALSE(store.removeAdminCustomSetting({L"{T}", L"bob"}));
    EXPECT_TRUE(store.removeAdminCustomSetting({L"{S}", L"bob"}));
    const AdminCustomSettingsBySource all = store.getAllAdminCustomSettings();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all.at(L"{S}").empty());
}

TEST(AdminCustomSettings, ReplacingTheStoreKeepsTheFirstEntryOfAnAdministrator)
{
    CAdminCustomSettings store;
    store.setAdminCustomSetting({L"{OLD}", L"x"}, setting(false));
    store.setAllAdminCustomSettings({{L"{S}", {{L"bob", setting(false)}, {L"bob", setting(true)}, {L"amy", setting(true)}}},
                                     {L"{EMPTY}", {}}});
    const AdminCustomSettingsBySource all = store.getAllAdminCustomSettings();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all.at(L"{EMPTY}").empty());
    EXPECT_EQ(store.getAdminCustomSetting({L"{S}", L"bob"}), setting(false));
    EXPECT_EQ(store.getAdminCustomSetting({L"{S}", L"amy"}), setting(true));
    EXPECT_FALSE(store.getAdminCustomSetting({L"{OLD}", L"x"}).has_value());
}

} // namespace adminaccounttest
