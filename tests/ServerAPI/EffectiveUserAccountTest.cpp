// The effective account: settings taken from the group by priority, the
// protocol rules, "%USER%" replacement and the merged directory list.

#include "ServerAPI/EffectiveUserAccount.h"
#include "ServerAPI/Groups.h"
#include "tests/shared/File/FileTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UserPropertyPriority kGroup = UserPropertyPriority::group;

CGroupAccount makeGroup(const std::wstring& name) {
    CGroupAccount group;
    group.name = name;
    return group;
}

void addGroup(CGroups& groups, const CGroupAccount& group) {
    std::wstring error;
    ASSERT_TRUE(groups.addGroup(group, error)) << std::string(error.begin(), error.end());
}

TEST(EffectiveUserAccountTest, SettingsComeFromTheGroupByPriority) {
    CGroups groups;
    CGroupAccount staff = makeGroup(L"Staff");
    staff.maxLoginsAllowed = 3;
    staff.isDisabled = true;
    staff.protocols = AccountProtocol::SFTP;
    staff.maxUploadFilesize = 1024;
    staff.disableAfterTime = 1000;
    addGroup(groups, staff);

    CUserAccount user;
    user.name = L"alice";
    user.setGroup(L"staff", false);
    user.maxLoginsAllowed = {7, kGroup};
    user.isDisabled = {false, UserPropertyPriority::user};
    user.protocols = {AccountProtocol::All, kGroup};
    user.maxUploadFilesize = {5, UserPropertyPriority::user};
    user.disableAfterTime = {0, kGroup};

    CEffectiveUserAccount account;
    ASSERT_TRUE(account.setAccount(user, &groups, AuthenticationTypeNative));
    ASSERT_NE(account.getGroup(), nullptr);
    int source = -1;
    EXPECT_EQ(account.maxLoginsAllowed(source), 3);
    EXPECT_EQ(source, 1);
    EXPECT_FALSE(account.isDisabled(source));
    EXPECT_EQ(source, 0);
    EXPECT_EQ(account.protocols(), AccountProtocol::SFTP);
    EXPECT_EQ(account.maxUploadFilesize(), 5u);
    EXPECT_EQ(account.disableAfterTime(), 1000);
    EXPECT_EQ(account.getUserAccount().maxLoginsAllowed.value, 7) << "the user's own value stays reachable";

    // Without its group the same account answers with the user's values.
    ASSERT_TRUE(groups.deleteGroup(L"Staff"));
    EXPECT_FALSE(account.setAccount(user, &groups, AuthenticationTypeNative));
    EXPECT_EQ(account.getGroup(), nullptr);
    EXPECT_EQ(account.maxLoginsAllowed(source), 7);
    EXPECT_EQ(source, 0);

    CUserAccount loner;
    loner.name = L"bob";
    EXPECT_TRUE(account.setAccount(loner, &groups, AuthenticationTypeNative));
    EXPECT_EQ(account.maxLoginsAllowed(), -1);
    EXPECT_TRUE(account.isAllowPasswordChange());
}

TEST(EffectiveUserAccountTest, SingleSignOnAccountsGetNoPasswordChangeAndNoSecondFactor) {
    CGroups groups;
    CUserAccount user;
    user.name = L"alice";
    AccountAuthenticationSettings settings;
    settings.mfa.allowed = true;
    settings.mfa.required = true;
    settings.mfa.requiredFTP = true;
    settings.mfa.MFAPolicySSH = 2;
    settings.ssh.keyPath = L"/keys/%USER%.pub";
    user.setAuthenticationSettings({settings, UserPropertyPriority::user});

    CEffectiveUserAccount account;
    ASSERT_TRUE(account.setAccount(user, &groups, AuthenticationTypeSamlSso));
    EXPECT_FALSE(account.isAllowPasswordChange());
    AccountAuthenticationSettings effective = account.getAuthenticationSettings();
    EXPECT_EQ(effective.mfa, CMultiFactorAuthenticationSettings::allOff());
    EXPECT_EQ(effective.ssh.keyPath, L"/keys/alice.pub");

    ASSERT_TRUE(account.setAccount(user, &groups, AuthenticationTypeNative));
    EXPECT_TRUE(account.isAllowPasswordChange());
    effective = account.getAuthenticationSettings();
    EXPECT_EQ(effective.mfa, settings.mfa);

    // A key read from a directory attribute keeps its path unreplaced;
    // getSshKeyPath replaces whatever the source.
    settings.ssh.keySource = SshKeySource::DirectoryAttribute;
    user.setAuthenticationSettings({settings, UserPropertyPriority::user});
    ASSERT_TRUE(account.setAccount(user, &groups, AuthenticationTypeNative));
    EXPECT_EQ(account.getAuthenticationSettings().ssh.keyPath, L"/keys/%USER%.pub");
    EXPECT_EQ(account.getSshKeyPath(), L"/keys/alice.pub");
}

TEST(EffectiveUserAccountTest, UserVariableIsOneSafeComponentThatStaysInItsFolder) {
    CUserAccount user;
    CEffectiveUserAccount account;
    struct Case {
        std::wstring userName;
        std::wstring text;
        std::optional<std::wstring> result;
    };
    const std::vector<Case> cases = {
        {L"alice", L"/home/%USER%", L"/home/alice"},
        {L"alice", L"/home/%USER%/%USER%.d", L"/home/alice/alice.d"},
        {L"alice", L"/home/%user%", L"/home/%user%"}, // exact case only
        {L"alice", L"%USER", L"%USER"},
        {L"%USER%", L"/home/%USER%", L"/home/%USER%"}, // not expanded again
        {L"..", L"/home/%USER%", L"/home/%2E%2E"},
        {L"a/../../etc", L"/home/%USER%", L"/home/a%2F%2E%2E%2F%2E%2E%2Fetc"},
        {L"alice", L"/home/%USER%/../../etc", std::nullopt},
        {L"alice", L"/home/%USER%/..", std::nullopt},
        {L"alice", L"/home/%USER%/x/..", L"/home/alice/x/.."},
        {L"", L"/home/%USER%", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.userName.begin(), c.userName.end()) + " " +
                     std::string(c.text.begin(), c.text.end()));
        user.name = c.userName;
        ASSERT_TRUE(account.setAccount(user, nullptr, AuthenticationTypeNone));
        EXPECT_EQ(account.replaceUserVariable(c.text), c.result);
    }
}

class EffectiveDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGroupAccount staff = makeGroup(L"Staff");
        staff.rootList = {CRootDir(L"Home", dir.wide("home") + L"/%USER%", 0x1),
                          CRootDir(L"Pub", dir.wide("pub"), 0x2)};
        addGroup(groups, staff);
        CGroupAccount extra = makeGroup(L"Extra");
        extra.rootList = {CRootDir(L"Pub", dir.wide("pub"), 0x10), CRootDir(L"Data", dir.wide("data"), 0x20)};
        addGroup(groups, extra);

        user.name = L"alice";
        user.setGroup(L"staff", true, std::wstring(L"default group"));
        user.addSecondaryGroup(L"extra");
        user.addSecondaryGroup(L"missing");
        user.addVirtualDirectory(CRootDir(L"home", dir.wide("home") + L"/%USER%", 0x40),
                                 DirectoryAddMode::replaceExisting);
        user.addVirtualDirectory(CRootDir(L"Own", dir.wide("own"), 0x80), DirectoryAddMode::replaceExisting);
    }

    filetest::TempDir dir;
    CGroups groups;
    CUserAccount user;
};

TEST_F(EffectiveDirectoriesTest, GroupsThenSecondaryGroupsThenOwnEntriesMerged) {
    CEffectiveUserAccount account;
    ASSERT_TRUE(account.setAccount(user, &groups, AuthenticationTypeNative));
    VirtualDirectoryList list;
    ASSERT_TRUE(account.getVirtualDirectories(list, false));

    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, L"Home");
    EXPECT_EQ(list[0].path, dir.wide("home/alice"));
    EXPECT_EQ(list[0].configuredName, L"Home");
    EXPECT_EQ(list[0].permissions, 0x41) << "the user's own Home adds its bits";
    EXPECT_TRUE(list[0].isFirstDirectory);
    EXPECT_TRUE(list[0].isGroupDirectory);
    EXPECT_EQ(list[0].groupNames, (CVirtualDirectory::NameSet{L"Staff", L"default group"}));
    EXPECT_EQ(list[1].name, L"Pub");
    EXPECT_EQ(list[1].permissions, 0x12) << "the secondary group's Pub merges into the group's";
    EXPECT_EQ(list[1].groupNames, (CVirtualDirectory::NameSet{L"Staff", L"default group", L"Extra"}));
    EXPECT_FALSE(list[1].isFirstDirectory);
    EXPECT_EQ(list[2].name, L"Data");
    EXPECT_EQ(list[2].groupNames, CVirtualDirectory::NameSet{L"Extra"});
    EXPECT_EQ(list[3].name, L"Own");
    EXPECT_FALSE(list[3].isGroupDirectory);
    EXPECT_FALSE(list[3].groupNames.has_value());

    EXPECT_FALSE(filetest::pathExists(dir / "home/alice")) << "nothing is created without createPaths";

    CVirtualDirectory single;
    ASSERT_TRUE(account.getVirtualDirectory(L"HOME", single));
    EXPECT_TRUE(single.isGroupDirectory) << "the group's list is searched first";
    EXPECT_EQ(single.path, dir.wide("home/alice"));
    EXPECT_EQ(single.configuredName, L"Home");
    EXPECT_EQ(single.permissions, 0x1);
    ASSERT_TRUE(account.getVirtualDirectory(L"own", single));
    EXPECT_FALSE(single.isGroupDirectory);
    EXPECT_FALSE(account.getVirtualDirectory(L"Data", single)) << "secondary groups are not searched";
}

TEST_F(EffectiveDirectoriesTest, CreatesUserFoldersOnlyWhenAskedAndAllowed) {
    CEffectiveUserAccount account;
    ASSERT_TRUE(account.setAccount(user, &groups, AuthenticationTypeNative));
    VirtualDirectoryList list;

    CEffectiveUserAccount::setCreateVariablePaths(false);
    account.getVirtualDirectories(list, true);
    EXPECT_FALSE(filetest::pathExists(dir / "home/alice"));

    CEffectiveUserAccount::setCreateVariablePaths(true);
    account.getVirtualDirectories(list, true);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "home/alice"));
    EXPECT_FALSE(filetest::pathExists(dir / "pub")) << "only paths that held %USER% are created";
}

TEST_F(EffectiveDirectoriesTest, DirectoryDataAccountsAndCopiesSkipWhatTheyCannotResolve) {
    CUserAccount mapped = user;
    mapped.mappedByDirectory = true;
    CEffectiveUserAccount account;
    ASSERT_TRUE(account.setAccount(mapped, &groups, AuthenticationTypeNative));
    VirtualDirectoryList list;
    account.getVirtualDirectories(list, false);
    std::vector<std::wstring> names;
    for (const CVirtualDirectory& entry : list)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Pub", L"Data", L"home", L"Own"}))
        << "no primary group entries for an account built from directory data";

    ASSERT_TRUE(account.setAccount(user, &groups, AuthenticationTypeNative));
    const CEffectiveUserAccount copy(account);
    EXPECT_EQ(copy.getGroupsService(), nullptr);
    ASSERT_NE(copy.getGroup(), nullptr);
    copy.getVirtualDirectories(list, false);
    names.clear();
    for (const CVirtualDirectory& entry : list)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Home", L"Pub", L"Own"})) << "a copy resolves no secondary groups";

    CEffectiveUserAccount assigned;
    assigned.setAccount(CUserAccount(), &groups, AuthenticationTypeNone);
    assigned = account;
    EXPECT_EQ(assigned.getGroupsService(), &groups) << "assignment keeps the target's store";
    EXPECT_EQ(assigned.getAuthenticationType(), AuthenticationTypeNative);

    CEffectiveUserAccount moved(std::move(assigned));
    EXPECT_NE(moved.getGroup(), nullptr);
    EXPECT_EQ(moved.getGroupsService(), nullptr);
}

TEST_F(EffectiveDirectoriesTest, EntriesThatWouldLeaveTheirFolderAreLeftOut) {
    user.addVirtualDirectory(CRootDir(L"Escape", dir.wide("home") + L"/%USER%/../../../etc", 0xFF),
                             DirectoryAddMode::replaceExisting);
    CEffectiveUserAccount account;
    ASSERT_TRUE(account.setAccount(user, &groups, AuthenticationTypeNative));
    VirtualDirectoryList list;
    account.getVirtualDirectories(list, true);
    for (const CVirtualDirectory& entry : list)
        EXPECT_NE(entry.name, L"Escape");
    CVirtualDirectory single;
    EXPECT_FALSE(account.getVirtualDirectory(L"Escape", single));
}

} // namespace
