#include "shared/Common/TimeValue.h"
#include "shared/Security/PasswordCache.h"
#include "shared/Security/SecurityUtil.h"
#include "ServerAPI/UserAccount.h"
#include "shared/Security/PasswordCache.h"
#include "shared/Security/SSLUtils.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Priority = UserPropertyPriority;

// Every priority of the twelve inheritable settings, in their visiting order.
std::vector<Priority> priorities(const CUserAccount& u) {
    return {u.isAnonymous.priority,       u.isSimpleDirectoryMode.priority, u.isDisabled.priority,
            u.isAllowPasswordChange.priority, u.maxLoginsAllowed.priority, u.requireSecureControl.priority,
            u.requireSecureData.priority,  u.disableAfterTime.priority,     u.maxUploadFilesize.priority,
            u.authenticationSettings.priority, u.protocols.priority,        u.ipAllowedList.priority};
}

bool allPriorities(const CUserAccount& u, Priority p) {
    for (const auto each : priorities(u))
        if (each != p)
            return false;
    return true;
}

CPassword hashed(const std::wstring& text, std::int32_t type, std::int32_t iterations) {
    CPassword password;
    password.setPassword(text, type, iterations);
    return password;
}

class UserAccountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }
};

TEST_F(UserAccountTest, Defaults) {
    const std::int64_t before = unixTimeNow();
    const CUserAccount user;
    EXPECT_EQ(user.maxLoginsAllowed.value, -1);
    EXPECT_EQ(user.protocols.value, 31);
    EXPECT_TRUE(user.isAllowPasswordChange.value);
    EXPECT_FALSE(user.isAnonymous.value || user.isDisabled.value || user.isSimpleDirectoryMode.value);
    EXPECT_FALSE(user.requireSecureControl.value || user.requireSecureData.value);
    EXPECT_EQ(user.disableAfterTime.value, 0);
    EXPECT_EQ(user.maxUploadFilesize.value, 0u);
    EXPECT_TRUE(allPriorities(user, Priority::user));
    EXPECT_EQ(user.getCreateDate(), 0);
    EXPECT_EQ(user.lastLogin, 0);
    EXPECT_GE(user.getPassword().lastChange, before);
    EXPECT_LE(user.getPassword().lastChange, unixTimeNow());
    EXPECT_EQ(user.getPassword().type, CPassword::plain);
    EXPECT_EQ(user.getPassword().iterations, 1);
    EXPECT_FALSE(user.getPassword().noExpire);
    EXPECT_EQ(user.getLastLoginIpText(), L"Unknown");
    EXPECT_EQ(user.getLastLoginText(), L"Unknown");
    EXPECT_EQ(user.getCreateDateText(), L"Unknown");
    EXPECT_NE(user.getPasswordChangedText(), L"Unknown");
    EXPECT_EQ(BN_is_zero(user.getLastLoginAddressNumber().get()), 1);
    EXPECT_FALSE(user.hasGroup());
    EXPECT_FALSE(user.getGroupSource());
}

TEST_F(UserAccountTest, ValueConstructorTakesThePairsAndStampsThePassword) {
    CPassword password = hashed(L"secret", CPassword::SHA256, 1);
    password.lastChange = 1000;
    AccountAuthenticationSettings auth;
    auth.ssh.method = SshAuthMethod::publicKey;
    const CUserAccount user(L"alice", password, {true, Priority::group}, {3, Priority::user},
                            {true, Priority::group}, {false, Priority::user}, {true, Priority::user},
                            {true, Priority::group}, {12345, Priority::user}, {auth, Priority::group},
                            {4, Priority::user}, {99, Priority::group}, {false, Priority::group},
                            {IpAccessList(2), Priority::group});
    EXPECT_EQ(user.name, L"alice");
    EXPECT_TRUE(user.isAnonymous.value);
    EXPECT_EQ(user.isAnonymous.priority, Priority::group);
    EXPECT_EQ(user.maxLoginsAllowed.value, 3);
    EXPECT_TRUE(user.isSimpleDirectoryMode.value);
    EXPECT_TRUE(user.requireSecureControl.value);
    EXPECT_EQ(user.requireSecureData.priority, Priority::group);
    EXPECT_EQ(user.disableAfterTime.value, 12345);
    EXPECT_EQ(user.getSshAuthentication().method, SshAuthMethod::publicKey);
    EXPECT_EQ(user.authenticationSettings.priority, Priority::group);
    EXPECT_EQ(user.protocols.value, 4);
    EXPECT_EQ(user.maxUploadFilesize.value, 99u);
    EXPECT_FALSE(user.isAllowPasswordChange.value);
    EXPECT_EQ(user.ipAllowedList.value.size(), 2u);
    EXPECT_EQ(user.getPassword(), password);
    EXPECT_GE(user.getPassword().lastChange, unixTimeNow() - 5);
    EXPECT_TRUE(user.checkPassword(L"secret"));
}

TEST_F(UserAccountTest, SetGroupAndPriorities) {
    CUserAccount user;
    user.setGroup(L"staff", false);
    EXPECT_EQ(user.getGroupName(), L"staff");
    EXPECT_TRUE(allPriorities(user, Priority::user)); // without the flag nothing changes

    user.setGroup(L"staff", true, L"directly mapped");
    EXPECT_TRUE(allPriorities(user, Priority::group));
    EXPECT_EQ(user.getGroupSource(), std::optional<std::wstring>(L"directly mapped"));

    user.setGroup(L"", true);
    EXPECT_TRUE(allPriorities(user, Priority::user));
    EXPECT_FALSE(user.getGroupSource());

    user.setGroup(L"ops", true);
    user.clearGroup();
    EXPECT_FALSE(user.hasGroup());
    EXPECT_TRUE(allPriorities(user, Priority::user));

    user.setAllPriorities(Priority::group);
    EXPECT_TRUE(allPriorities(user, Priority::group));
}

TEST_F(UserAccountTest, GroupMembership) {
    CUserAccount user;
    user.setGroup(L"staff", true);
    EXPECT_TRUE(user.isMemberOfGroup(L"Staff", false));
    EXPECT_FALSE(user.isMemberOfGroup(L"Sales", true));

    user.addSecondaryGroup(L"Sales", L"directory");
    user.addSecondaryGroup(L"sales");
    user.addSecondaryGroup(L"Sales", L"other source"); // exactly that key exists: kept as it was
    user.addSecondaryGroup(L"");
    ASSERT_EQ(user.getSecondaryGroups().size(), 2u);
    EXPECT_EQ(user.getSecondaryGroups().at(L"Sales"), std::optional<std::wstring>(L"directory"));
    EXPECT_FALSE(user.isMemberOfGroup(L"SALES", false));
    EXPECT_TRUE(user.isMemberOfGroup(L"SALES", true));
    EXPECT_TRUE(user.hasSecondaryGroups());

    EXPECT_TRUE(user.removeSecondaryGroup(L"SALES")); // both spellings go
    EXPECT_FALSE(user.hasSecondaryGroups());
    EXPECT_FALSE(user.removeSecondaryGroup(L"sales"));

    user.addSecondaryGroup(L"b");
    user.addSecondaryGroup(L"a");
    user.addSecondaryGroup(L"B");
    std::vector<std::wstring> order;
    for (const auto& entry : user.getSecondaryGroups())
        order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::wstring>{L"B", L"a", L"b"})); // plain character-code order
    user.clearSecondaryGroups();
    EXPECT_FALSE(user.hasSecondaryGroups());
}

TEST_F(UserAccountTest, FullName) {
    struct Case {
        const wchar_t* full;
        const wchar_t* first;
        const wchar_t* last;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"", L"", L"Smith", L"Smith"},
        {L"", L"Ann", L"Smith", L"Ann Smith"},
        {L"", L"Ann", L"", L"Ann"},
        {L"", L"", L"", L""},
        {L"Dr. Ann Smith", L"Ann", L"Smith", L"Dr. Ann Smith"},
    };
    for (const auto& c : cases) {
        CUserAccount user;
        user.fullName = c.full;
        user.fname = c.first;
        user.sname = c.last;
        EXPECT_EQ(user.getFullName(), c.expected);
    }
}

TEST_F(UserAccountTest, LastLoginAddress) {
    struct Case {
        const wchar_t* text;
        const wchar_t* expectedText;
        const char* expectedHex; // numeric value
    };
    const Case cases[] = {
        {L"::1", L"::1", "01"},
        {L"192.168.1.2", L"192.168.1.2", "C0A80102"},
        {L"2001:db8::ff", L"2001:db8::ff", "20010DB80000000000000000000000FF"},
        {L"not an address", L"", "0"},
        {L"300.1.1.1", L"", "0"},
        {L"", L"", "0"},
    };
    for (const auto& c : cases) {
        CUserAccount user;
        user.setLastLoginIP(L"10.0.0.1");
        user.setLastLoginIP(c.text);
        EXPECT_EQ(user.getLastLoginIP(), c.expectedText) << c.text;
        char* hex = BN_bn2hex(user.getLastLoginAddressNumber().get());
        ASSERT_NE(hex, nullptr);
        EXPECT_STREQ(hex, c.expectedHex) << c.text;
        OPENSSL_free(hex);
    }
    CUserAccount user;
    user.setLastLoginIP(L"garbage");
    EXPECT_EQ(user.getLastLoginIpText(), L"Unknown");
}

TEST_F(UserAccountTest, DatesAsText) {
    CUserAccount user;
    user.lastLogin = -5;
    EXPECT_EQ(user.getLastLoginText(), L"Unknown");
    user.lastLogin = 1700000000;
    user.setCreateDate(1600000000);
    EXPECT_NE(user.getLastLoginText(), L"Unknown");
    EXPECT_FALSE(user.getLastLoginText().empty());
    EXPECT_NE(user.getCreateDateText(), user.getLastLoginText());
}

TEST_F(UserAccountTest, InitializeAsNew) {
    CUserAccount user;
    user.name = L"template";
    user.setPassword(hashed(L"pw", CPassword::SHA256, 1), false, false);
    user.addPasswordToHistory(hashed(L"old", CPassword::SHA256, 1), true);
    user.incrementFailedLogins();
    user.lastLogin = 100;
    user.setLastLoginIP(L"10.1.2.3");
    user.setNotifiedExpiringPassword(true);
    user.addVirtualDirectory(CRootDir(L"home", L"/srv/home", 0x61), DirectoryAddMode::keepExisting);
    user.setGroup(L"staff", true);
    CPassword old = user.getPassword();

    user.initializeAsNew(L"copy");
    EXPECT_EQ(user.name, L"copy");
    EXPECT_FALSE(user.getNotifiedExpiringPassword());
    EXPECT_EQ(user.getFailedLoginCount(), 0);
    EXPECT_EQ(user.getLastFailedLoginTime(), 0);
    EXPECT_TRUE(user.getPasswordHistory(false).empty());
    EXPECT_EQ(user.lastLogin, 0);
    EXPECT_GE(user.getCreateDate(), unixTimeNow() - 5);
    EXPECT_GE(user.getPassword().lastChange, unixTimeNow() - 5);
    EXPECT_TRUE(user.getLastLoginIP().empty());
    EXPECT_EQ(user.getPassword(), old); // same value, new stamp
    EXPECT_EQ(user.getRootList().size(), 1u);
    EXPECT_EQ(user.getGroupName(), L"staff");
}

TEST_F(UserAccountTest, PasswordHistory) {
    CUserAccount user;
    const CPassword first = hashed(L"one", CPassword::SHA256, 1);
    const CPassword second = hashed(L"two", CPassword::SHA256, 1);
    const CPassword third = hashed(L"three", CPassword::SHA256, 1);
    user.setPassword(first, false, false);
    EXPECT_TRUE(user.getPasswordHistory(false).empty());
    user.setPassword(second, true, false);
    user.setPassword(third, true, true);
    auto history = user.getPasswordHistory(false);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0], second); // newest first
    EXPECT_EQ(history[1], first);
    history = user.getPasswordHistory(true);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0], third);

    CPassword stamped = hashed(L"four", CPassword::SHA256, 1);
    stamped.lastChange = 42;
    stamped.noExpire = true;
    user.setPassword(stamped, false, false);
    EXPECT_EQ(user.getPassword().lastChange, 42);
    EXPECT_TRUE(user.getPassword().noExpire);
    user.setPassword(stamped, false, true);
    EXPECT_GE(user.getPassword().lastChange, unixTimeNow() - 5);

    user.addPasswordToHistory(stamped, true);
    user.addPasswordToHistory(first, false);
    history = user.getPasswordHistory(false);
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history.front(), first);
    EXPECT_EQ(history.back(), stamped);
    user.clearPasswordHistory();
    EXPECT_TRUE(user.getPasswordHistory(false).empty());
}

TEST_F(UserAccountTest, CheckPasswordForEveryStorageType) {
    const std::int32_t types[] = {CPassword::plain,  CPassword::MD5,    CPassword::SHA1,
                                  CPassword::SHA256, CPassword::SHA512, CPassword::PBKDF2_HMAC_SHA256,
                                  CPassword::PBKDF2_HMAC_SHA512};
    for (const std::int32_t type : types) {
        CUserAccount user;
        user.name = L"typed" + std::to_wstring(type);
        user.setPassword(hashed(L"Pässwörd ✓", type, 10), false, false);
        EXPECT_TRUE(user.checkPassword(L"Pässwörd ✓")) << type;
        EXPECT_FALSE(user.checkPassword(L"Passwort")) << type;
        EXPECT_FALSE(user.checkPassword(nullptr)) << type;
        EXPECT_FALSE(user.checkPassword(L"")) << type;
    }
    CUserAccount empty; // empty plain password: only the empty text matches, null counts as empty
    EXPECT_FALSE(empty.checkPassword(L"x"));
}

TEST_F(UserAccountTest, PasswordCacheRemembersOnlyCurrentSuccessfulChecks) {
    CUserAccount user;
    user.name = L"cached-user";
    user.setPassword(hashed(L"right", CPassword::PBKDF2_HMAC_SHA256, 1000), false, false);

    const auto rightKey = CPasswordCache::makeKey(user.name, L"right");
    const auto wrongKey = CPasswordCache::makeKey(user.name, L"wrong");
    ASSERT_TRUE(rightKey && wrongKey);
    EXPECT_FALSE(CPasswordCache::findPassword(*rightKey));

    EXPECT_FALSE(user.checkPassword(L"wrong"));
    EXPECT_FALSE(CPasswordCache::findPassword(*wrongKey)); // failures are not cached
    EXPECT_TRUE(user.checkPassword(L"right"));
    const auto entry = CPasswordCache::findPassword(*rightKey);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, user.getPassword());

    // An entry that holds the current stored value answers the check without
    // hashing: plant one for a text that does not hash to it.
    CPasswordCache::addPassword(*wrongKey, user.getPassword());
    EXPECT_TRUE(user.checkPassword(L"wrong"));

    // After a change the old entries no longer match the stored value.
    user.setPassword(hashed(L"new", CPassword::PBKDF2_HMAC_SHA256, 1000), true, true);
    EXPECT_FALSE(user.checkPassword(L"wrong"));
    EXPECT_FALSE(user.checkPassword(L"right"));
    EXPECT_TRUE(user.checkPassword(L"new"));

    // Digest types never reach the cache.
    CUserAccount digest;
    digest.name = L"digest-user";
    digest.setPassword(hashed(L"right", CPassword::SHA512, 1), false, false);
    EXPECT_TRUE(digest.checkPassword(L"right"));
    EXPECT_FALSE(CPasswordCache::findPassword(*CPasswordCache::makeKey(digest.name, L"right")));
}

TEST_F(UserAccountTest, CacheKeysSeparateNameFromPasswordAndAreNoPlainDigest) {
    const auto a = CPasswordCache::makeKey(L"ab", L"c");
    const auto b = CPasswordCache::makeKey(L"a", L"bc");
    const auto c = CPasswordCache::makeKey(L"ab", L"c");
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*a, *c);
    // hashlib.sha256(b"abc"): the bare digest of the joined texts.
    EXPECT_NE(CSecurityUtil::bytesToHex(a->data(), a->size(), false),
              L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(UserAccountTest, Directories) {
    CUserAccount user;
    EXPECT_TRUE(user.addVirtualDirectory(CRootDir(L"docs", L"/srv/docs", 0x1), DirectoryAddMode::keepExisting));
    EXPECT_TRUE(user.addVirtualDirectory(CRootDir(L"Home", L"/srv/home", 0x61), DirectoryAddMode::keepExisting));

    EXPECT_FALSE(user.addVirtualDirectory(CRootDir(L"Docs", L"/elsewhere", 0x2), DirectoryAddMode::keepExisting));
    ASSERT_EQ(user.getRootList().size(), 2u);
    EXPECT_EQ(user.getRootList()[0].name, L"docs");
    EXPECT_EQ(user.getRootList()[0].path, L"/srv/docs");

    EXPECT_TRUE(user.addVirtualDirectory(CRootDir(L"Docs", L"/elsewhere", 0x2), DirectoryAddMode::replaceExisting));
    ASSERT_EQ(user.getRootList().size(), 2u);
    EXPECT_EQ(user.getRootList()[0].name, L"Docs");
    EXPECT_EQ(user.getRootList()[0].path, L"/elsewhere");
    EXPECT_EQ(user.getRootList()[0].permissions, 0x2);

    CRootDir out(L"untouched", L"/u", 7);
    EXPECT_FALSE(user.getVirtualDirectory(L"missing", out));
    EXPECT_EQ(out.name, L"untouched");
    EXPECT_TRUE(user.getVirtualDirectory(L"HOME", out));
    EXPECT_EQ(out.path, L"/srv/home");
    EXPECT_TRUE(user.getVirtualDirectoryByPath(L"/SRV/HOME", out));
    EXPECT_EQ(out.name, L"Home");
    EXPECT_FALSE(user.getVirtualDirectoryByPath(L"/srv", out));

    EXPECT_TRUE(user.removeVirtualDirectory(L"home"));
    EXPECT_FALSE(user.removeVirtualDirectory(L"home"));
    EXPECT_EQ(user.getRootList().size(), 1u);
    user.clearVirtualDirectories();
    EXPECT_TRUE(user.getRootList().empty());
}

TEST_F(UserAccountTest, LegacyDirectoryRecord) {
    LegacyRootDirRecord record{};
    std::strcpy(record.name, "Caf\xC3\xA9");
    std::strcpy(record.path, "/srv/caf\xC3\xA9");
    record.permissions = 0x63;
    CUserAccount user;
    user.addVirtualDirectoryRecord(record);
    ASSERT_EQ(user.getRootList().size(), 1u);
    EXPECT_EQ(user.getRootList()[0].name, L"Café");
    EXPECT_EQ(user.getRootList()[0].path, L"/srv/café");
    EXPECT_EQ(user.getRootList()[0].permissions, 0x63);

    record.permissions = 0x1;
    std::strcpy(record.path, "/other");
    user.addVirtualDirectoryRecord(record); // a name already present: nothing changes
    ASSERT_EQ(user.getRootList().size(), 1u);
    EXPECT_EQ(user.getRootList()[0].permissions, 0x63);

    // A field without a terminator is read to its end and no further.
    LegacyRootDirRecord full{};
    std::memset(full.name, 'n', sizeof full.name);
    std::memset(full.path, 'p', sizeof full.path);
    full.permissions = 1;
    user.addVirtualDirectoryRecord(full);
    ASSERT_EQ(user.getRootList().size(), 2u);
    EXPECT_EQ(user.getRootList()[1].name, std::wstring(260, L'n'));
    EXPECT_EQ(user.getRootList()[1].path, std::wstring(260, L'p'));
}

TEST_F(UserAccountTest, FailedLogins) {
    CUserAccount user;
    EXPECT_EQ(user.incrementFailedLogins(), 1);
    EXPECT_EQ(user.incrementFailedLogins(), 2);
    EXPECT_EQ(user.getFailedLoginCount(), 2);
    EXPECT_GE(user.getLastFailedLoginTime(), unixTimeNow() - 5);
    user.resetFailedLogins();
    EXPECT_EQ(user.getFailedLoginCount(), 0);
    EXPECT_EQ(user.getLastFailedLoginTime(), 0);
}

TEST_F(UserAccountTest, CopiesAreIndependent) {
    CUserAccount original;
    original.name = L"alice";
    original.addVirtualDirectory(CRootDir(L"home", L"/srv/home", 1), DirectoryAddMode::keepExisting);
    original.addSecondaryGroup(L"ops");
    original.setLastLoginIP(L"10.0.0.1");
    original.ipAllowedList.value.resize(1);

    CUserAccount copy = original;
    copy.addVirtualDirectory(CRootDir(L"home", L"/changed", 2), DirectoryAddMode::replaceExisting);
    copy.addSecondaryGroup(L"web");
    copy.setLastLoginIP(L"10.0.0.2");
    copy.ipAllowedList.value.clear();

    EXPECT_EQ(original.getRootList()[0].path, L"/srv/home");
    EXPECT_EQ(original.getSecondaryGroups().size(), 1u);
    EXPECT_EQ(original.getLastLoginIP(), L"10.0.0.1");
    EXPECT_EQ(BN_get_word(original.getLastLoginAddressNumber().get()), 0x0A000001u);
    EXPECT_EQ(BN_get_word(copy.getLastLoginAddressNumber().get()), 0x0A000002u);
    EXPECT_EQ(original.ipAllowedList.value.size(), 1u);

    CUserAccount assigned;
    assigned = original;
    EXPECT_EQ(assigned.getLastLoginIP(), L"10.0.0.1");
    CUserAccount& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.name, L"alice");
    EXPECT_EQ(BN_get_word(assigned.getLastLoginAddressNumber().get()), 0x0A000001u);

    CUserAccount moved = std::move(assigned);
    EXPECT_EQ(moved.name, L"alice");
    EXPECT_EQ(moved.getRootList().size(), 1u);
}

} // namespace
