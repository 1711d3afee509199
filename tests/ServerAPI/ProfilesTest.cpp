// The user store: insert, replace, rename and delete rules with their texts,
// the change callback, failed-login bookkeeping, the timed account check,
// key-file migration and many threads reading and writing at once.

#include "ServerAPI/Groups.h"
#include "ServerAPI/Profiles.h"
#include "shared/Common/TimeValue.h"
#include "shared/Net/IPAddress.h"
#include "shared/Security/SSLUtils.h"
#include "tests/shared/File/FileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kDay = 86400;

CUserAccount makeUser(const std::wstring& name) {
    CUserAccount user;
    user.name = name;
    return user;
}

CPassword plainPassword(const std::wstring& text) {
    CPassword password;
    password.setPlainText(text);
    return password;
}

// Records every callback call.
struct ProfileCallbackLog {
    std::vector<std::pair<CUserAccount, std::optional<CUserAccount>>> calls;
    CProfiles::ChangeCallback callback() {
        return [this](const CUserAccount& before, const std::optional<CUserAccount>& after) {
            calls.emplace_back(before, after);
        };
    }
};

TEST(ProfilesTest, InsertRefusesDuplicatesAndBadNamesWithTheirTexts) {
    CProfiles store;
    std::wstring error;
    EXPECT_FALSE(store.insertUser(makeUser(L""), error, false));
    EXPECT_EQ(error, L"The username cannot be empty");

    struct Case {
        std::wstring name;
        std::wstring message;
    };
    const std::vector<Case> refused = {
        {L"a\tb", L"The username cannot contain tab, linefeed or newline characters"},
        {L"a\nb", L"The username cannot contain tab, linefeed or newline characters"},
        {L"a/b", L"The username cannot contain backslash, forward slash, colon, asterisk, question mark, quote, "
                 L"angle bracket, or pipe characters"},
        {L"a:b", L"The username cannot contain backslash, forward slash, colon, asterisk, question mark, quote, "
                 L"angle bracket, or pipe characters"},
        {L" alice", L"The username cannot start or end with a space character"},
        {L"alice\u00a0", L"The username cannot start or end with a space character"},
        {L".", L"The username cannot be '.' or '..'"},
        {L"..", L"The username cannot be '.' or '..'"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        error.clear();
        EXPECT_FALSE(store.insertUser(makeUser(c.name), error, false));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(validateUserName(c.name), c.message);
    }
    EXPECT_FALSE(store.insertUser(makeUser(L"a\x01z"), error, false)) << "control characters are refused";
    EXPECT_TRUE(store.getUserNames().empty());

    ASSERT_TRUE(store.insertUser(makeUser(L"Alice"), error, false));
    EXPECT_FALSE(store.insertUser(makeUser(L"alice"), error, false));
    EXPECT_EQ(error, L"A user account with that name already exists");
    EXPECT_FALSE(store.addUser(makeUser(L"ALICE"), false));
    EXPECT_EQ(store.getUserNames(), std::vector<std::wstring>{L"Alice"});
}

TEST(ProfilesTest, NewUsersAreStampedAndReplacementsKeepDatesAndCallBack) {
    ProfileCallbackLog log;
    CProfiles store(log.callback());

    const std::int64_t before = unixTimeNow();
    ASSERT_TRUE(store.addUser(makeUser(L"Alice"), false));
    CUserAccount stored;
    ASSERT_TRUE(store.getUser(L"alice", stored));
    EXPECT_GE(stored.getCreateDate(), before);
    EXPECT_LE(stored.getCreateDate(), unixTimeNow());
    EXPECT_TRUE(log.calls.empty()) << "a new user calls nothing";

    store.recordLogin(L"ALICE", CIPAddress(L"192.0.2.7"));
    ASSERT_TRUE(store.getUser(L"alice", stored));
    const std::int64_t created = stored.getCreateDate();
    const std::int64_t lastLogin = stored.lastLogin;
    EXPECT_GT(lastLogin, 0);

    CUserAccount replacement = makeUser(L"alice");
    replacement.email = L"alice@example.com";
    ASSERT_TRUE(store.addUser(replacement, true));
    ASSERT_TRUE(store.getUser(L"Alice", stored));
    EXPECT_EQ(store.getUserNames(), std::vector<std::wstring>{L"Alice"}) << "the key keeps its first spelling";
    EXPECT_EQ(stored.name, L"alice");
    EXPECT_EQ(stored.email, L"alice@example.com");
    EXPECT_EQ(stored.getCreateDate(), created);
    EXPECT_EQ(stored.lastLogin, lastLogin);
    EXPECT_EQ(stored.getLastLoginIpText(), L"192.0.2.7");

    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first.email, L"");
    ASSERT_TRUE(log.calls[0].second.has_value());
    EXPECT_EQ(log.calls[0].second->email, L"alice@example.com");
    EXPECT_EQ(log.calls[0].second->lastLogin, 0) << "the callback sees the value as passed in";

    ASSERT_TRUE(store.deleteUser(L"ALICE"));
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].first.email, L"alice@example.com");
    EXPECT_FALSE(log.calls[1].second.has_value());
    EXPECT_FALSE(store.deleteUser(L"alice"));
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST(ProfilesTest, RenameRules) {
    CProfiles store;
    ASSERT_TRUE(store.addUser(makeUser(L"alice"), false));
    ASSERT_TRUE(store.addUser(makeUser(L"bob"), false));

    struct Case {
        std::wstring from;
        std::wstring to;
        std::wstring error;
    };
    const std::vector<Case> refused = {
        {L"carol", L"dave", L"Unable to find user 'carol'"},
        {L"alice", L"ALICE", L"A user named 'ALICE' already exists"},
        {L"alice", L"Bob", L"A user named 'Bob' already exists"},
        {L"alice", L"a|b", L"The username cannot contain backslash, forward slash, colon, asterisk, question mark, "
                           L"quote, angle bracket, or pipe characters"},
        {L"alice", L"..", L"The username cannot be '.' or '..'"},
        {L"alice", L"", L"The username cannot be empty"},
    };
    for (const Case& c : refused) {
        std::wstring error;
        EXPECT_FALSE(store.renameUser(c.from, c.to, error));
        EXPECT_EQ(error, c.error);
    }

    std::wstring error;
    ASSERT_TRUE(store.renameUser(L"ALICE", L"Carol", error));
    CUserAccount carol;
    ASSERT_TRUE(store.getUser(L"carol", carol));
    EXPECT_EQ(carol.name, L"Carol");
    EXPECT_FALSE(store.userExists(L"alice"));
    EXPECT_EQ(store.getUserNames(), (std::vector<std::wstring>{L"bob", L"Carol"}));
    EXPECT_EQ(store.getUserNameSet(), (std::set<std::wstring>{L"Carol", L"bob"}));
}

TEST(ProfilesTest, GroupMembershipQueriesAndGroupRename) {
    CProfiles store;
    CUserAccount alice = makeUser(L"alice");
    alice.setGroup(L"Staff", false);
    alice.addSecondaryGroup(L"Extra", std::wstring(L"directly mapped"));
    CUserAccount bob = makeUser(L"bob");
    bob.addSecondaryGroup(L"staff");
    bob.email = L"shared@example.com";
    alice.email = L"shared@example.com";
    ASSERT_TRUE(store.addUser(alice, false));
    ASSERT_TRUE(store.addUser(bob, false));
    ASSERT_TRUE(store.addUser(makeUser(L"carol"), false));

    EXPECT_TRUE(store.isGroupInUse(L"STAFF"));
    EXPECT_FALSE(store.isGroupInUse(L"Extra")) << "secondary groups do not count";
    EXPECT_FALSE(CProfiles().isGroupInUse(L"Staff"));
    EXPECT_EQ(store.getUsersInGroup(L"staff"), (std::vector<std::wstring>{L"alice", L"bob"}));
    EXPECT_EQ(store.getUserNamesByEmail(L"shared@example.com"), (std::vector<std::wstring>{L"alice", L"bob"}));
    EXPECT_TRUE(store.getUserNamesByEmail(L"SHARED@example.com").empty());
    std::wstring groupName;
    ASSERT_TRUE(store.getUserGroupName(L"Alice", groupName));
    EXPECT_EQ(groupName, L"Staff");
    EXPECT_FALSE(store.getUserGroupName(L"nobody", groupName));

    ASSERT_TRUE(store.renameGroupInUsers(L"staff", L"Team"));
    CUserAccount renamed;
    ASSERT_TRUE(store.getUser(L"alice", renamed));
    EXPECT_EQ(renamed.getGroupName(), L"Team");
    EXPECT_EQ(renamed.isDisabled.priority, UserPropertyPriority::group) << "priorities follow the group";
    ASSERT_TRUE(store.getUser(L"bob", renamed));
    EXPECT_EQ(renamed.getSecondaryGroups().count(L"Team"), 1u);
    EXPECT_EQ(renamed.getSecondaryGroups().count(L"staff"), 0u);

    ASSERT_TRUE(store.renameGroupInUsers(L"extra", L"More"));
    ASSERT_TRUE(store.getUser(L"alice", renamed));
    ASSERT_EQ(renamed.getSecondaryGroups().count(L"More"), 1u);
    EXPECT_EQ(renamed.getSecondaryGroups().at(L"More"), std::optional<std::wstring>(L"directly mapped"));
    EXPECT_FALSE(store.renameGroupInUsers(L"nosuch", L"x"));
}

TEST(ProfilesTest, FailedLoginBookkeepingAndDisable) {
    ProfileCallbackLog log;
    CProfiles store(log.callback());
    ASSERT_TRUE(store.addUser(makeUser(L"alice"), false));

    EXPECT_EQ(store.incrementFailedLogins(L"nobody"), 0u);
    EXPECT_EQ(store.incrementFailedLogins(L"alice"), 1u);
    EXPECT_EQ(store.incrementFailedLogins(L"ALICE"), 2u);
    EXPECT_EQ(store.getFailedLoginCount(L"alice"), 2);
    EXPECT_GE(store.getLastFailedLoginTime(L"alice"), unixTimeNow() - 5);
    EXPECT_EQ(store.getFailedLoginCount(L"nobody"), 0);
    EXPECT_EQ(store.getLastFailedLoginTime(L"nobody"), 0);
    EXPECT_TRUE(log.calls.empty());

    EXPECT_FALSE(store.disableAfterFailedLogins(L"nobody"));
    ASSERT_TRUE(store.disableAfterFailedLogins(L"alice"));
    EXPECT_EQ(store.getFailedLoginCount(L"alice"), 0);
    EXPECT_EQ(store.getLastFailedLoginTime(L"alice"), 0);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_FALSE(log.calls[0].first.isDisabled.value);
    ASSERT_TRUE(log.calls[0].second.has_value());
    EXPECT_TRUE(log.calls[0].second->isDisabled.value);
    EXPECT_EQ(log.calls[0].second->isDisabled.priority, UserPropertyPriority::user);

    store.incrementFailedLogins(L"alice");
    store.recordLogin(L"alice", CIPAddress(L"::1"));
    CUserAccount stored;
    ASSERT_TRUE(store.getUser(L"alice", stored));
    EXPECT_EQ(stored.getFailedLoginCount(), 0);
    EXPECT_EQ(stored.getLastLoginIpText(), L"::1");
    store.recordLogin(L"nobody", CIPAddress(L"::1")); // ignored
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST(ProfilesTest, CheckPasswordCopiesTheAccountEitherWay) {
    ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
    CProfiles store;
    CUserAccount alice = makeUser(L"alice");
    CPassword password;
    password.setPassword(L"s3cret!", CPassword::PBKDF2_HMAC_SHA256, 1000);
    alice.setPassword(password, false, true);
    alice.email = L"a@example.com";
    ASSERT_TRUE(store.addUser(alice, false));

    CUserAccount out;
    EXPECT_TRUE(store.checkUserPassword(L"ALICE", L"s3cret!", out));
    EXPECT_EQ(out.email, L"a@example.com");
    out = CUserAccount();
    EXPECT_FALSE(store.checkUserPassword(L"alice", L"wrong", out));
    EXPECT_EQ(out.email, L"a@example.com") << "a known user is copied out even on a wrong password";
    out = CUserAccount();
    EXPECT_FALSE(store.checkUserPassword(L"nobody", L"s3cret!", out));
    EXPECT_TRUE(out.email.empty());
    EXPECT_FALSE(store.checkUserPassword(L"alice", nullptr, out));
    EXPECT_FALSE(store.checkUserPassword(nullptr, L"s3cret!", out));
}

TEST(ProfilesTest, TimedCheckTable) {
    const std::int64_t t = unixTimeNow();
    CGroups groups;
    CGroupAccount staff;
    staff.name = L"staff";
    staff.disableAfterTime = t - 10; // the group's own check handles this
    std::wstring error;
    ASSERT_TRUE(groups.addGroup(staff, error));

    CProfiles store;
    auto add = [&](CUserAccount user) { ASSERT_TRUE(store.addUser(user, false)); };

    CUserAccount expired = makeUser(L"expired");
    expired.disableAfterTime.value = t - 1;
    add(expired);

    CUserAccount notYet = makeUser(L"notYet");
    notYet.disableAfterTime.value = t + 100;
    add(notYet);

    CUserAccount groupTimed = makeUser(L"groupTimed");
    groupTimed.setGroup(L"staff", false);
    groupTimed.disableAfterTime = {t - 1, UserPropertyPriority::group};
    add(groupTimed);

    CUserAccount inactive = makeUser(L"inactive");
    inactive.setCreateDate(t - 40 * kDay);
    add(inactive);

    CUserAccount neverSeen = makeUser(L"neverSeen");
    add(neverSeen);
    // The store stamps a new user's creation date; set it back to "not set".
    UserMap map = store.getUserMap();
    map.at(L"neverSeen").setCreateDate(0);
    map.at(L"neverSeen").lastLogin = 0;
    store.replaceUsers(map);

    CUserAccount orphan = makeUser(L"orphan");
    orphan.setGroup(L"missing", true);
    orphan.disableAfterTime.value = t - 1;
    add(orphan);

    const std::vector<DisabledCheckResult> result = store.checkForDisabledTimeout(t, 30, 0, 7, &groups);
    std::vector<std::pair<DisabledCheckStatus, std::wstring>> names;
    for (const DisabledCheckResult& entry : result)
        names.emplace_back(entry.first, entry.second.name);
    const std::vector<std::pair<DisabledCheckStatus, std::wstring>> expected = {
        {DisabledCheckStatus::DisabledAfterTime, L"expired"},
        {DisabledCheckStatus::DisabledForInactivity, L"inactive"},
    };
    EXPECT_EQ(names, expected) << "no expiry policy (0 days) warns nobody";

    CUserAccount stored;
    ASSERT_TRUE(store.getUser(L"expired", stored));
    EXPECT_TRUE(stored.isDisabled.value);
    ASSERT_TRUE(store.getUser(L"groupTimed", stored));
    EXPECT_FALSE(stored.isDisabled.value);
    ASSERT_TRUE(store.getUser(L"orphan", stored));
    EXPECT_FALSE(stored.isDisabled.value) << "a user whose group is missing is skipped";
    ASSERT_TRUE(store.getUser(L"neverSeen", stored));
    EXPECT_FALSE(stored.isDisabled.value);

    EXPECT_TRUE(store.checkForDisabledTimeout(t, 30, 0, 7, &groups).empty()) << "disabled users are not reported again";
}

TEST(ProfilesTest, PasswordExpiryWarnings) {
    const std::int64_t t = unixTimeNow();
    CGroups groups;
    CProfiles store;

    auto userWithPassword = [&](const std::wstring& name, std::int64_t changedDaysAgo) {
        CUserAccount user = makeUser(name);
        CPassword password = plainPassword(L"pw");
        password.lastChange = t - changedDaysAgo * kDay;
        user.setPassword(password, false, false);
        return user;
    };
    ASSERT_TRUE(store.addUser(userWithPassword(L"soon", 25), false));      // 5 days left
    ASSERT_TRUE(store.addUser(userWithPassword(L"later", 10), false));     // 20 days left
    ASSERT_TRUE(store.addUser(userWithPassword(L"past", 40), false));      // already expired
    CUserAccount noExpire = userWithPassword(L"noExpire", 25);
    CPassword password = noExpire.getPassword();
    password.noExpire = true;
    noExpire.setPassword(password, false, false);
    ASSERT_TRUE(store.addUser(noExpire, false));
    CUserAccount keyOnly = userWithPassword(L"keyOnly", 25);
    AccountAuthenticationSettings settings;
    settings.ssh.method = SshAuthMethod::publicKey;
    keyOnly.setAuthenticationSettings({settings, UserPropertyPriority::user});
    keyOnly.protocols.value = AccountProtocol::SFTP;
    ASSERT_TRUE(store.addUser(keyOnly, false));
    CUserAccount anonymous = userWithPassword(L"anonymous", 25);
    anonymous.isAnonymous.value = true;
    ASSERT_TRUE(store.addUser(anonymous, false));

    std::vector<std::wstring> warned;
    for (const DisabledCheckResult& entry : store.checkForDisabledTimeout(t, 0, 30, 7, &groups)) {
        EXPECT_EQ(entry.first, DisabledCheckStatus::PasswordExpiring);
        EXPECT_TRUE(entry.second.getNotifiedExpiringPassword());
        warned.push_back(entry.second.name);
    }
    EXPECT_EQ(warned, (std::vector<std::wstring>{L"past", L"soon"}));
    EXPECT_TRUE(store.checkForDisabledTimeout(t, 0, 30, 7, &groups).empty()) << "a warned user is not warned again";
}

TEST(ProfilesTest, KeyFilesMoveIntoTheUsersKeyFolders) {
    filetest::TempDir dir;
    filetest::writeFile(dir / "keys/alice.pub", "ssh-ed25519 AAAA alice");
    filetest::writeFile(dir / "data/publickeys/users/bob/bob.pub", "ssh-ed25519 AAAA bob");
    const std::wstring data = dir.wide("data");

    CProfiles store;
    auto withKey = [](const std::wstring& name, const std::wstring& path, SshKeySource source) {
        CUserAccount user = makeUser(name);
        AccountAuthenticationSettings settings;
        settings.ssh.keyPath = path;
        settings.ssh.keySource = source;
        user.setAuthenticationSettings({settings, UserPropertyPriority::user});
        return user;
    };
    ASSERT_TRUE(store.addUser(withKey(L"alice", dir.wide("keys/alice.pub"), SshKeySource::FilePath), false));
    // Already in place, reached through a second spelling of the same folder.
    ASSERT_TRUE(store.addUser(
        withKey(L"bob", dir.wide("data") + L"//publickeys/users/bob/bob.pub", SshKeySource::FilePath), false));
    ASSERT_TRUE(store.addUser(withKey(L"carol", dir.wide("keys/missing.pub"), SshKeySource::FilePath), false));
    ASSERT_TRUE(store.addUser(withKey(L"dave", dir.wide("keys/alice.pub"), SshKeySource::DirectoryAttribute), false));

    const PublicKeyMigrationList migrated = store.migratePublicKeyFiles(data);
    const PublicKeyMigrationList expected = {
        {L"alice", L"alice.pub", data + L"/publickeys/users/alice/alice.pub"},
        {L"bob", L"bob.pub", data + L"/publickeys/users/bob/bob.pub"},
    };
    EXPECT_EQ(migrated, expected);
    EXPECT_EQ(filetest::readFile(dir / "data/publickeys/users/alice/alice.pub"), "ssh-ed25519 AAAA alice");
    EXPECT_TRUE(filetest::pathExists(dir / "keys/alice.pub")) << "the source stays";
    EXPECT_EQ(filetest::readFile(dir / "data/publickeys/users/bob/bob.pub"), "ssh-ed25519 AAAA bob")
        << "a key already in place is never deleted";

    CUserAccount stored;
    ASSERT_TRUE(store.getUser(L"alice", stored));
    EXPECT_EQ(stored.getSshAuthentication().keyPath, data + L"/publickeys/users/alice/alice.pub");
    ASSERT_TRUE(store.getUser(L"dave", stored));
    EXPECT_EQ(stored.getSshAuthentication().keyPath, dir.wide("keys/alice.pub"));

    const std::wstring folder = getUserPublicKeyDirectory(L"/data", L"trailing ");
    EXPECT_EQ(folder, L"/data/publickeys/users/trailing%20");
}

TEST(ProfilesTest, AssignmentCopiesUsersOnly) {
    ProfileCallbackLog log;
    CProfiles source;
    ASSERT_TRUE(source.addUser(makeUser(L"alice"), false));
    CProfiles target(log.callback());
    target.setPasswordHistoryCount(5);
    ASSERT_TRUE(target.addUser(makeUser(L"old"), false));
    target = source;
    EXPECT_EQ(target.getUserNames(), std::vector<std::wstring>{L"alice"});
    EXPECT_EQ(target.getPasswordHistoryCount(), 5);
    EXPECT_EQ(CProfiles().getPasswordHistoryCount(), 20);
    ASSERT_TRUE(target.deleteUser(L"alice"));
    EXPECT_EQ(log.calls.size(), 1u) << "the target keeps its own callback";
    target.clearUsers();
    EXPECT_TRUE(target.getUsers().empty());
    std::wstring error;
    EXPECT_FALSE(target.save(L"/nonexistent", error));
    EXPECT_FALSE(target.load(L"/nonexistent", error));
}

// Many threads add, replace, read, count failures, record logins, check
// passwords, rename and delete at once, while the change callback reads the
// store back. Run under ThreadSanitizer to see the locking hold.
TEST(ProfilesTest, ConcurrentReadersAndWriters) {
    CProfiles* storePointer = nullptr;
    std::atomic<int> callbacks{0};
    CProfiles store([&](const CUserAccount& before, const std::optional<CUserAccount>&) {
        // The lock is released before the callback: reading back must not block.
        CUserAccount copy;
        storePointer->getUser(before.name, copy);
        callbacks.fetch_add(1);
    });
    storePointer = &store;

    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&store, t] {
            const std::wstring own = L"user" + std::to_wstring(t);
            const std::wstring shared = L"shared";
            for (int i = 0; i < kRounds; ++i) {
                CUserAccount user = makeUser(own);
                user.setPassword(plainPassword(L"pw"), false, false);
                user.desc = std::to_wstring(i);
                store.addUser(user, true);
                store.addUser(makeUser(shared), (i % 2) == 0);
                store.incrementFailedLogins(shared);
                store.recordLogin(own, CIPAddress(L"10.0.0.1"));
                CUserAccount out;
                store.checkUserPassword(own.c_str(), L"pw", out);
                store.getUsers();
                store.getUserMap();
                store.isGroupInUse(L"none");
                store.getFailedLoginCount(shared);
                std::wstring error;
                const std::wstring renamed = own + L"-renamed";
                if (store.renameUser(own, renamed, error))
                    store.renameUser(renamed, own, error);
                if (i % 10 == 0)
                    store.deleteUser(shared);
                if (i % 25 == 0)
                    store.disableAfterFailedLogins(shared);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        CUserAccount user;
        ASSERT_TRUE(store.getUser(L"user" + std::to_wstring(t), user));
        EXPECT_EQ(user.desc, std::to_wstring(kRounds - 1));
        EXPECT_TRUE(user.checkPassword(L"pw"));
    }
    EXPECT_GT(callbacks.load(), 0);
}

} // namespace
