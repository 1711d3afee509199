#include "ServerAPI/AccountNameRules.h"
#include "ServerAPI/Groups.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/File/FileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using filetest::TempDir;

CGroupAccount makeGroup(const std::wstring& name, std::int32_t maxLogins = -1) {
    CGroupAccount group;
    group.name = name;
    group.maxLoginsAllowed = maxLogins;
    return group;
}

struct GroupCallbackLog {
    struct Call {
        CGroupAccount previous;
        std::optional<CGroupAccount> next;
    };
    std::vector<Call> calls;
    CGroups::ChangeCallback callback() {
        return [this](const CGroupAccount& previous, const std::optional<CGroupAccount>& next) {
            calls.push_back({previous, next});
        };
    }
};

TEST(GroupNameRules, Messages) {
    const std::wstring tabs = L"The group name cannot contain tab, linefeed or newline characters";
    const std::wstring control = L"The group name cannot contain control characters";
    const std::wstring chars = L"The group name cannot contain backslash, forward slash, colon, asterisk, question "
                               L"mark, quote, angle bracket, or pipe characters";
    const std::wstring spaces = L"The group name cannot start or end with a space character";
    const std::wstring dots = L"The group name cannot be '.' or '..'";
    struct Case {
        std::wstring name;
        std::optional<std::wstring> message;
    };
    const Case cases[] = {
        {L"", std::nullopt},
        {L"staff", std::nullopt},
        {L"Staff Members", std::nullopt},
        {L"a.b", std::nullopt},
        {L"...", std::nullopt},
        {L".hidden", std::nullopt},
        {L"Zürich-Team", std::nullopt},
        {L"a\tb", tabs},
        {L"a\rb", tabs},
        {L"a\nb", tabs},
        {L"a\t:b", tabs}, // the first rule broken wins
        {std::wstring(L"a\0b", 3), control},
        {L"a\x1b" L"b", control},
        {L"a\x7f", control},
        {L"a\x85", control},
        {L"a\\b", chars},
        {L"a/b", chars},
        {L"a:b", chars},
        {L"a*b", chars},
        {L"a?b", chars},
        {L"a\"b", chars},
        {L"a<b", chars},
        {L"a>b", chars},
        {L"a|b", chars},
        {L" staff", spaces},
        {L"staff ", spaces},
        {L"\u00A0staff", spaces},
        {L"staff\u00A0", spaces},
        {L" ", spaces},
        {L".", dots},
        {L"..", dots},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validateGroupName(c.name), c.message) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(validateAccountName(L"a:b", L"username"),
              std::optional<std::wstring>(L"The username cannot contain backslash, forward slash, colon, asterisk, "
                                          L"question mark, quote, angle bracket, or pipe characters"));
}

TEST(GroupKeyFolder, SafeNames) {
    struct Case {
        std::wstring name;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"staff", L"/data/publickeys/groups/staff"},
        {L"staff ", L"/data/publickeys/groups/staff%20"},
        {L".", L"/data/publickeys/groups/%2E"},
        {L"..", L"/data/publickeys/groups/%2E%2E"},
        {L"a/../b", L"/data/publickeys/groups/a%2F%2E%2E%2Fb"},
        {L"a:b*", L"/data/publickeys/groups/a%3Ab%2A"},
        {L"line\nbreak", L"/data/publickeys/groups/line%0Abreak"},
        {std::wstring(L"nul\0x", 5), L"/data/publickeys/groups/nul%00x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getGroupPublicKeyDirectory(L"/data", c.name), c.expected);
    EXPECT_EQ(getGroupPublicKeyDirectory(L"/data/", L"staff"), L"/data/publickeys/groups/staff");
    EXPECT_EQ(getAccountPublicKeyDirectory(L"/data", L"users", L"bob "), L"/data/publickeys/users/bob%20");
}

TEST(Groups, AddRefusesEmptyAndBadNewNames) {
    GroupCallbackLog log;
    CGroups groups(log.callback());
    std::wstring error;
    EXPECT_FALSE(groups.addGroup(makeGroup(L""), error));
    EXPECT_EQ(error, L"Empty group name");
    EXPECT_FALSE(groups.addGroup(makeGroup(L"a\tb"), error));
    EXPECT_EQ(error, L"The group name cannot contain tab, linefeed or newline characters");
    EXPECT_FALSE(groups.addGroup(makeGroup(L".."), error));
    EXPECT_TRUE(groups.getGroupNames().empty());

    // A group that already exists under a name the rules refuse can still be updated.
    GroupMap loaded;
    loaded.emplace(L"a\tb", makeGroup(L"a\tb", 1));
    groups.replaceGroups(std::move(loaded));
    error.clear();
    EXPECT_TRUE(groups.addGroup(makeGroup(L"a\tb", 2), error));
    EXPECT_TRUE(error.empty());
    CGroupAccount out;
    ASSERT_TRUE(groups.getGroup(L"a\tb", out));
    EXPECT_EQ(out.maxLoginsAllowed, 2);
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST(Groups, AddReplacesUnderTheFirstSpellingAndReportsOnlyReplacements) {
    GroupCallbackLog log;
    CGroups groups(log.callback());
    std::wstring error;
    ASSERT_TRUE(groups.addGroup(makeGroup(L"Admins", 1), error));
    EXPECT_TRUE(log.calls.empty()); // a new group is not reported

    ASSERT_TRUE(groups.addGroup(makeGroup(L"ADMINS", 7), error));
    EXPECT_EQ(groups.getGroupNames(), std::vector<std::wstring>{L"Admins"});
    CGroupAccount out;
    ASSERT_TRUE(groups.getGroup(L"admins", out));
    EXPECT_EQ(out.name, L"ADMINS");
    EXPECT_EQ(out.maxLoginsAllowed, 7);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].previous.maxLoginsAllowed, 1);
    ASSERT_TRUE(log.calls[0].next);
    EXPECT_EQ(log.calls[0].next->maxLoginsAllowed, 7);
}

TEST(Groups, CallbackMayCallBackIntoTheStore) {
    CGroups* self = nullptr;
    std::vector<std::wstring> seen;
    CGroups groups([&](const CGroupAccount& previous, const std::optional<CGroupAccount>&) {
        // The lock is released: reads and writes of the same store work here.
        CGroupAccount current;
        if (self->getGroup(previous.name, current))
            seen.push_back(current.name);
        std::wstring error;
        self->renameGroup(L"other", L"renamed", error);
    });
    self = &groups;
    std::wstring error;
    groups.addGroup(makeGroup(L"staff"), error);
    groups.addGroup(makeGroup(L"other"), error);
    groups.addGroup(makeGroup(L"staff", 3), error);
    EXPECT_EQ(seen, std::vector<std::wstring>{L"staff"});
    EXPECT_TRUE(groups.groupExists(L"renamed"));
}

TEST(Groups, DeleteNeverCallsTheCallback) {
    GroupCallbackLog log;
    CGroups groups(log.callback());
    std::wstring error;
    groups.addGroup(makeGroup(L"staff"), error);
    EXPECT_FALSE(groups.deleteGroup(L"missing"));
    EXPECT_TRUE(groups.deleteGroup(L"STAFF"));
    EXPECT_FALSE(groups.groupExists(L"staff"));
    EXPECT_FALSE(groups.deleteGroup(L"staff"));
    EXPECT_TRUE(log.calls.empty());
}

TEST(Groups, Rename) {
    GroupCallbackLog log;
    CGroups groups(log.callback());
    std::wstring error;
    CGroupAccount staff = makeGroup(L"Staff", 4);
    staff.rootList = {CRootDir(L"home", L"/srv/home", 1)};
    groups.addGroup(staff, error);
    groups.addGroup(makeGroup(L"ops"), error);

    struct Case {
        std::wstring from;
        std::wstring to;
        const wchar_t* error;
    };
    const Case refused[] = {
        {L"missing", L"a:b", L"Unable to find group 'missing'"}, // looked up before the new name is checked
        {L"Staff", L"staff", L"A group named 'staff' already exists"},
        {L"Staff", L"OPS", L"A group named 'OPS' already exists"},
        {L"Staff", L"a/b", L"The group name cannot contain backslash, forward slash, colon, asterisk, question mark, "
                           L"quote, angle bracket, or pipe characters"},
        {L"Staff", L"..", L"The group name cannot be '.' or '..'"},
        {L"Staff", L"", L"Empty group name"},
    };
    for (const auto& c : refused) {
        error.clear();
        EXPECT_FALSE(groups.renameGroup(c.from, c.to, error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(groups.getGroupNames(), (std::vector<std::wstring>{L"ops", L"Staff"}));

    ASSERT_TRUE(groups.renameGroup(L"staff", L"Workers", error));
    EXPECT_FALSE(groups.groupExists(L"Staff"));
    CGroupAccount out;
    ASSERT_TRUE(groups.getGroup(L"workers", out));
    EXPECT_EQ(out.name, L"Workers");
    EXPECT_EQ(out.maxLoginsAllowed, 4);
    ASSERT_EQ(out.rootList.size(), 1u);
    EXPECT_EQ(groups.getGroupNames(), (std::vector<std::wstring>{L"ops", L"Workers"}));
    EXPECT_TRUE(log.calls.empty());
}

TEST(Groups, ReadsReturnCopiesInMapOrder) {
    CGroups groups;
    std::wstring error;
    for (const wchar_t* name : {L"delta", L"Alpha", L"charlie", L"Bravo"})
        ASSERT_TRUE(groups.addGroup(makeGroup(name), error));
    EXPECT_EQ(groups.getGroupNames(), (std::vector<std::wstring>{L"Alpha", L"Bravo", L"charlie", L"delta"}));
    const auto list = groups.getGroups();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].name, L"charlie");

    GroupMap copy = groups.getGroupMap();
    copy.begin()->second.maxLoginsAllowed = 99;
    CGroupAccount out = makeGroup(L"untouched", 5);
    EXPECT_FALSE(groups.getGroup(L"missing", out));
    EXPECT_EQ(out.name, L"untouched");
    EXPECT_EQ(out.maxLoginsAllowed, 5);
    ASSERT_TRUE(groups.getGroup(L"ALPHA", out));
    EXPECT_EQ(out.maxLoginsAllowed, -1); // changing the copy left the store alone
}

TEST(Groups, WholeMapOperations) {
    GroupCallbackLog log;
    CGroups groups(log.callback());
    std::wstring error;
    groups.addGroup(makeGroup(L"old"), error);

    GroupMap loaded;
    loaded.emplace(L"First", makeGroup(L"First"));
    loaded.emplace(L"second", makeGroup(L"second"));
    groups.replaceGroups(std::move(loaded));
    EXPECT_EQ(groups.getGroupNames(), (std::vector<std::wstring>{L"First", L"second"}));

    CGroups other;
    other = groups;
    EXPECT_EQ(other.getGroupNames(), groups.getGroupNames());
    other.addGroup(makeGroup(L"third"), error);
    EXPECT_FALSE(groups.groupExists(L"third"));
    CGroups& same = other;
    other = same;
    EXPECT_EQ(other.getGroupNames().size(), 3u);

    groups.clear();
    EXPECT_TRUE(groups.getGroups().empty());
    EXPECT_TRUE(log.calls.empty());

    EXPECT_FALSE(groups.save(L"/nowhere/groups.xml", error));
    EXPECT_FALSE(groups.load(L"/nowhere/groups.xml", error));
}

TEST(Groups, DisableAfterTime) {
    logtest::LogCapture capture(L"server");
    GroupCallbackLog log;
    CGroups groups(log.callback());
    std::wstring error;
    CGroupAccount timed = makeGroup(L"timed");
    timed.disableAfterTime = 1000;
    CGroupAccount already = makeGroup(L"already");
    already.disableAfterTime = 10;
    already.isDisabled = true;
    CGroupAccount open = makeGroup(L"open");
    for (const auto& g : {timed, already, open})
        groups.addGroup(g, error);

    EXPECT_TRUE(groups.checkForDisabledTimeout(1000).empty()); // reached only after the time
    EXPECT_EQ(groups.checkForDisabledTimeout(1001), std::vector<std::wstring>{L"timed"});
    EXPECT_TRUE(groups.checkForDisabledTimeout(5000).empty()); // not reported twice
    CGroupAccount out;
    ASSERT_TRUE(groups.getGroup(L"timed", out));
    EXPECT_TRUE(out.isDisabled);
    ASSERT_TRUE(groups.getGroup(L"open", out));
    EXPECT_FALSE(out.isDisabled);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(capture.texts(log4cxx::XLevel::getSystem()->toInt()),
              std::vector<std::wstring>{L"Disable after time reached for group 'timed'"});
}

TEST(Groups, MigratePublicKeyFiles) {
    TempDir dir;
    const std::wstring data = dir.wide("data");
    filetest::writeFile(dir / "keys/staff.pub", "ssh-ed25519 AAAA staff\n");
    filetest::writeFile(dir / "keys/ops.pub", "ssh-ed25519 AAAA ops\n");
    const std::wstring placed = getGroupPublicKeyDirectory(data, L"placed") + L"/placed.pub";
    filetest::writeFile(std::filesystem::path(placed), "ssh-ed25519 AAAA placed\n");
    const std::wstring staleTarget = getGroupPublicKeyDirectory(data, L"ops") + L"/ops.pub";
    filetest::writeFile(std::filesystem::path(staleTarget), "stale\n");

    CGroups groups;
    std::wstring error;
    auto withKey = [&](const std::wstring& name, const std::wstring& keyPath) {
        CGroupAccount g = makeGroup(name);
        g.sshAuthentication.keyPath = keyPath;
        ASSERT_TRUE(groups.addGroup(g, error));
    };
    withKey(L"staff", dir.wide("keys/staff.pub"));
    withKey(L"ops", dir.wide("keys/ops.pub"));
    withKey(L"placed", placed);
    withKey(L"nokey", L"");
    withKey(L"missing", dir.wide("keys/missing.pub"));
    withKey(L"folder", dir.wide("keys"));

    const auto result = groups.migratePublicKeyFiles(data);
    const std::wstring staffTarget = getGroupPublicKeyDirectory(data, L"staff") + L"/staff.pub";
    EXPECT_EQ(result, (PublicKeyMigrationList{{L"ops", L"ops.pub", staleTarget},
                                              {L"placed", L"placed.pub", placed},
                                              {L"staff", L"staff.pub", staffTarget}}));
    EXPECT_EQ(filetest::readFile(std::filesystem::path(staffTarget)), "ssh-ed25519 AAAA staff\n");
    EXPECT_EQ(filetest::readFile(std::filesystem::path(staleTarget)), "ssh-ed25519 AAAA ops\n");
    EXPECT_TRUE(filetest::pathExists(dir / "keys/staff.pub")); // the source stays
    EXPECT_EQ(filetest::readFile(std::filesystem::path(placed)), "ssh-ed25519 AAAA placed\n");

    CGroupAccount out;
    ASSERT_TRUE(groups.getGroup(L"staff", out));
    EXPECT_EQ(out.sshAuthentication.keyPath, staffTarget);
    ASSERT_TRUE(groups.getGroup(L"missing", out));
    EXPECT_EQ(out.sshAuthentication.keyPath, dir.wide("keys/missing.pub"));

    // A second run finds every key in place and copies nothing.
    const auto again = groups.migratePublicKeyFiles(data);
    EXPECT_EQ(again, result);
}

TEST(Groups, MigrateNeverDestroysAKeyReachedUnderAnotherSpelling) {
    TempDir dir;
    const std::wstring data = dir.wide("data");
    const std::wstring target = getGroupPublicKeyDirectory(data, L"staff") + L"/staff.pub";
    filetest::writeFile(std::filesystem::path(target), "the only copy\n");
    CGroups groups;
    std::wstring error;
    CGroupAccount g = makeGroup(L"staff");
    g.sshAuthentication.keyPath = dir.wide("data/publickeys/./groups/staff/staff.pub");
    ASSERT_TRUE(groups.addGroup(g, error));

    const auto result = groups.migratePublicKeyFiles(data);
    EXPECT_EQ(result, (PublicKeyMigrationList{{L"staff", L"staff.pub", target}}));
    EXPECT_EQ(filetest::readFile(std::filesystem::path(target)), "the only copy\n");
    CGroupAccount out;
    ASSERT_TRUE(groups.getGroup(L"staff", out));
    EXPECT_EQ(out.sshAuthentication.keyPath, target);
}

TEST(Groups, GroupServiceIsUsableThroughTheInterface) {
    CGroups store;
    IGroupsService& service = store;
    std::wstring error;
    ASSERT_TRUE(service.addGroup(makeGroup(L"staff"), error));
    EXPECT_TRUE(service.groupExists(L"STAFF"));
    IFileSerialize& file = store;
    EXPECT_FALSE(file.load(L"x", error));
}

// Many threads add, replace, rename, delete and read at once; every read
// must see whole values (run under ThreadSanitizer to see races).
TEST(Groups, ConcurrentReadsAndWrites) {
    std::atomic<int> callbacks{0};
    CGroups groups([&](const CGroupAccount& previous, const std::optional<CGroupAccount>& next) {
        if (next && next->name.size() == previous.name.size())
            ++callbacks;
    });
    constexpr int kWriters = 4;
    constexpr int kReaders = 4;
    constexpr int kRounds = 300;
    std::atomic<bool> broken{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            std::wstring error;
            const std::wstring base = L"group" + std::to_wstring(w);
            for (int i = 0; i < kRounds; ++i) {
                CGroupAccount g = makeGroup(base, i);
                g.rootList.assign(static_cast<std::size_t>(i % 5), CRootDir(L"d", L"/srv/d", i));
                g.desc = std::wstring(static_cast<std::size_t>(i % 7), L'x');
                groups.addGroup(g, error);
                if (i % 10 == 0) {
                    groups.renameGroup(base, base + L"-renamed", error);
                    groups.deleteGroup(base + L"-renamed");
                }
                if (i % 25 == 0)
                    groups.checkForDisabledTimeout(i);
            }
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            for (int i = 0; i < kRounds; ++i) {
                CGroupAccount out;
                if (groups.getGroup(L"GROUP" + std::to_wstring(r % kWriters), out)) {
                    // A value is whole: its list matches the round it was written in.
                    for (const auto& d : out.rootList)
                        if (d.permissions != out.maxLoginsAllowed)
                            broken = true;
                }
                for (const auto& g : groups.getGroups())
                    if (g.rootList.size() != static_cast<std::size_t>(g.maxLoginsAllowed % 5))
                        broken = true;
                groups.getGroupNames();
                groups.groupExists(L"group0");
                CGroups snapshot;
                snapshot = groups;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(broken);
    EXPECT_GT(callbacks.load(), 0);
    EXPECT_EQ(groups.getGroups().size(), static_cast<std::size_t>(kWriters));
}

} // namespace
