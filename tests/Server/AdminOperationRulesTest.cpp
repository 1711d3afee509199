// The rules of the server's administrative operations: the texts and checks
// on their own, then the account, directory, access-list, DoS, protocol-text
// and log-callback operations on an initialized server, each case with what
// it must leave behind.

#include "Server/AdminOperationRules.h"
#include "Server/Server.h"

#include "ServerAPI/FilePermissions.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/LogMessage.h"
#include "shared/Common/LoggerListener.h"
#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/EventSettings.h"
#include "shared/Net/IPAccessManager.h"
#include "shared/Net/IpAccessEntry.h"
#include "shared/Net/ListenerTypes.h"
#include "tests/e2e/ProgramProcess.h"
#include "tests/Server/InProcessServerFixture.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Its own namespace: names here meet other test units in one unity batch.
namespace adminrulestest {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Texts and checks

TEST(AdminOperationRulesTest, MissingGroupsNameTheUserAndEveryGroup)
{
    EXPECT_EQ(adminrules::missingGroupsMessage(L"bob", {L"staff"}), L"Cannot add 'bob' to missing groups : [ 'staff' ]");
    EXPECT_EQ(adminrules::missingGroupsMessage(L"bob", {L"a", L"b"}),
              L"Cannot add 'bob' to missing groups : [ 'a', 'b' ]");
}

TEST(AdminOperationRulesTest, NewVirtualDirectoriesAreCheckedNameFirst)
{
    const std::wstring characters = L"A directory name cannot contain : / \\ < > ? * |";
    struct Case {
        const wchar_t* name;
        const wchar_t* path;
        const wchar_t* refusal; // null: accepted
    };
    const Case cases[] = {
        {L"", L"", L"A virtual directory name cannot be empty"},
        {L"", L"/srv", L"A virtual directory name cannot be empty"},
        {L"docs", L"", L"A virtual directory path cannot be empty"},
        {L"a:b", L"", L"A virtual directory path cannot be empty"},
        {L"a:b", L"/srv", characters.c_str()},
        {L"a/b", L"/srv", characters.c_str()},
        {L"a\\b", L"/srv", characters.c_str()},
        {L"a<b", L"/srv", characters.c_str()},
        {L"a>b", L"/srv", characters.c_str()},
        {L"a?b", L"/srv", characters.c_str()},
        {L"a*b", L"/srv", characters.c_str()},
        {L"a|b", L"/srv", characters.c_str()},
        {L"a.b c-d_%USER%", L"/srv", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::wstring> refusal = adminrules::checkNewVirtualDirectory(c.name, c.path);
        if (c.refusal == nullptr)
            EXPECT_FALSE(refusal.has_value()) << convert::WideToUtf8(c.name);
        else
            EXPECT_EQ(refusal.value_or(L"(accepted)"), c.refusal) << convert::WideToUtf8(c.name);
    }
}

TEST(AdminOperationRulesTest, RangesAreCheckedByValue)
{
    struct Case {
        IpAccessType type;
        const wchar_t* from;
        const wchar_t* to;
        bool refused;
    };
    const Case cases[] = {
        {IpAccessType::Range, L"10.0.0.9", L"10.0.0.1", true},
        {IpAccessType::Range, L"10.0.0.1", L"10.0.0.1", false},
        {IpAccessType::Range, L"10.0.0.1", L"10.0.0.9", false},
        // By value, not by text: "9" sorts after "10" as text.
        {IpAccessType::Range, L"10.0.0.9", L"10.0.0.10", false},
        {IpAccessType::Range, L"10.0.0.10", L"10.0.0.9", true},
        {IpAccessType::Range, L"2001:db8::9", L"2001:db8::1", true},
        // A single entry has no order to check.
        {IpAccessType::Single, L"10.0.0.9", L"10.0.0.1", false},
    };
    for (const Case& c : cases) {
        const CIpAccessEntry entry(c.type, CIPAddress(c.from), CIPAddress(c.to));
        const std::optional<std::wstring> refusal = adminrules::checkIpRangeOrder(entry);
        EXPECT_EQ(refusal.has_value(), c.refused) << convert::WideToUtf8(c.from) << " " << convert::WideToUtf8(c.to);
        if (refusal) {
            EXPECT_EQ(*refusal, L"When entering a range of IP Addresses, the 'From' address\nhas to be less than or "
                                L"equal to the 'To' address.");
        }
    }
}

TEST(AdminOperationRulesTest, RangeLinesByOutcome)
{
    const CIpAccessEntry range(IpAccessType::Range, CIPAddress(L"10.0.0.1"), CIPAddress(L"10.0.0.5"));
    const CIpAccessEntry single(CIPAddress(L"10.0.0.7"));
    EXPECT_EQ(adminrules::ipRangeAddedLine(range, kIpEntryAdded),
              L"IP range 10.0.0.1 to 10.0.0.5 added to the IP access list");
    EXPECT_EQ(adminrules::ipRangeAddedLine(range, kIpEntryReplaced),
              L"Existing IP range 10.0.0.1 to 10.0.0.5 updated in the IP access list");
    EXPECT_EQ(adminrules::ipRangeAddedLine(single, kIpEntryExists),
              L"Unable to add IP range 10.0.0.7 to the IP access list");
    EXPECT_EQ(adminrules::ipRangeDeletedLine(range),
              L"IP address entry '10.0.0.1 to 10.0.0.5' deleted from the IP access list");
}

TEST(AdminOperationRulesTest, GroupRefusalsListEveryName)
{
    EXPECT_EQ(adminrules::groupMembersMessage({L"carol", L"dave", L"erin"}),
              L"The following accounts are still members of this group: carol, dave, erin");
    EXPECT_EQ(adminrules::groupMappingsMessage({L"LDAP one", L"AD two"}),
              L"The following mappings are using this group: \nLDAP one, AD two");
}

// ---------------------------------------------------------------------------
// Operations on an initialized server

// Counts the log lines a console's callback receives.
class CountingListener : public ILoggerListener {
public:
    void onLogMessage(CLogMessage& message) override
    {
        if (message.msg.find(L"admin-rules-probe") != std::wstring::npos)
            count.fetch_add(1);
    }
    std::atomic<int> count{0};
};

class AdminOperationsTest : public testsupport::InProcessServerTest {
protected:
    static CUserAccount user(const std::wstring& name, const std::wstring& password = L"Tr0ub4dor&3-horse")
    {
        CUserAccount account;
        account.name = name;
        CPassword plain;
        plain.setPlainText(password);
        account.setPassword(plain, false, false);
        return account;
    }
};

TEST_F(AdminOperationsTest, AddUserStoresHashesAndHonoursReplace)
{
    std::wstring message;
    ASSERT_TRUE(server().addUser(user(L"alice"), message, false, false, false));
    const auto [found, stored, why] = server().getUserInformation(L"alice", L"");
    ASSERT_TRUE(found) << convert::WideToUtf8(why);
    EXPECT_NE(stored.getPassword().type, CPassword::plain);
    EXPECT_TRUE(stored.checkPassword(L"Tr0ub4dor&3-horse"));
    const std::int64_t created = stored.getCreateDate();
    ASSERT_NE(created, 0);

    message.clear();
    EXPECT_FALSE(server().addUser(user(L"alice"), message, false, false, false));
    EXPECT_EQ(message, L"A user account with that name already exists");

    // Replaced: the stored creation time survives a value without one; a
    // hashed password is taken as it is.
    CUserAccount again = user(L"alice");
    CPassword hashed;
    hashed.setPassword(L"An0ther-secret!", CPassword::SHA512, 1);
    again.setPassword(hashed, false, false);
    again.setCreateDate(0);
    ASSERT_TRUE(server().addUser(again, message, true, false, false));
    const CUserAccount replaced = std::get<1>(server().getUserInformation(L"alice", L""));
    EXPECT_EQ(replaced.getCreateDate(), created);
    EXPECT_EQ(replaced.getPassword(), hashed);

    // A password the policy refuses is refused with the policy's text.
    message.clear();
    EXPECT_FALSE(server().addUser(user(L"bob", L"x"), message, false, false, false));
    EXPECT_EQ(message, server().getPasswordPolicy().getDescription());
    EXPECT_FALSE(std::get<0>(server().getUserInformation(L"bob", L"")));
}

TEST_F(AdminOperationsTest, AddUserMakesTheMissingFoldersOfItsOwnDirectories)
{
    CUserAccount alice = user(L"alice");
    const fs::path made = fs::path(stateDir()) / "made" / "deep";
    alice.addVirtualDirectory(CRootDir(L"made", made.wstring(), FilePermission::Download),
                              DirectoryAddMode::keepExisting);
    const fs::path blocked = fs::path(stateDir()) / "file-in-the-way";
    e2e::writeFile(blocked, "x");
    alice.addVirtualDirectory(CRootDir(L"blocked", (blocked / "below").wstring(), FilePermission::Download),
                              DirectoryAddMode::keepExisting);
    logtest::LogCapture capture(L"server");
    std::wstring message;
    ASSERT_TRUE(server().addUser(alice, message, false, false, true));
    EXPECT_TRUE(fs::is_directory(made));
    bool logged = false;
    for (const std::wstring& line : capture.formatted())
        logged = logged || line.rfind(L"ERROR Unable to create folder " + (blocked / "below").wstring() +
                                          L" for user account 'alice' during add user operation : ",
                                      0) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(AdminOperationsTest, DeletingAnUnknownUserLeavesTheFileAlone)
{
    std::wstring message;
    ASSERT_TRUE(server().addUser(user(L"alice"), message, false, true, false));
    const std::string before = e2e::readFile(usersFile());
    fs::remove(usersFile());
    EXPECT_FALSE(server().deleteUser(L"nobody"));
    EXPECT_FALSE(fs::exists(usersFile()));
    EXPECT_TRUE(server().deleteUser(L"alice"));
    EXPECT_TRUE(fs::exists(usersFile()));
    EXPECT_NE(e2e::readFile(usersFile()), before);
}

TEST_F(AdminOperationsTest, DirectoryOperationsRefuseInOrder)
{
    std::wstring message;
    ASSERT_TRUE(server().addUser(user(L"alice"), message, false, false, false));
    CGroupAccount staff;
    staff.name = L"staff";
    ASSERT_TRUE(server().addGroup(staff, message, false));
    const CRootDir docs(L"docs", L"/srv/docs", FilePermission::Download);

    struct Case {
        bool group;
        const wchar_t* owner;
        CRootDir directory;
        bool refuseExisting;
        bool result;
        const wchar_t* message;
    };
    const Case cases[] = {
        {false, L"", docs, true, false, L""},
        {false, L"alice", CRootDir(L"", L"", 0), true, false, L"A virtual directory name cannot be empty"},
        {false, L"nobody", docs, true, false, L"Unable to find account 'nobody'"},
        {true, L"nobody", docs, true, false, L"Unable to find group 'nobody'"},
        {false, L"alice", docs, true, true, L""},
        {false, L"alice", docs, true, false, L"A virtual directory with the same name already exists"},
        {false, L"alice", CRootDir(L"DOCS", L"/srv/other", 0), false, true, L""},
        {true, L"staff", docs, true, true, L""},
        {true, L"staff", docs, true, false, L"A virtual directory with the same name already exists"},
    };
    for (const Case& c : cases) {
        std::wstring text;
        const bool result = c.group ? server().addDirectoryToGroup(c.owner, c.directory, false, text, c.refuseExisting)
                                    : server().addDirectoryToUser(c.owner, c.directory, false, text, c.refuseExisting);
        EXPECT_EQ(result, c.result) << convert::WideToUtf8(c.owner) << " " << convert::WideToUtf8(c.directory.name);
        EXPECT_EQ(text, c.message) << convert::WideToUtf8(c.owner) << " " << convert::WideToUtf8(c.directory.name);
    }
    // Without refuseExisting the entry was replaced.
    CRootDir replaced;
    ASSERT_TRUE(std::get<1>(server().getUserInformation(L"alice", L"")).getVirtualDirectory(L"docs", replaced));
    EXPECT_EQ(replaced.path, L"/srv/other");

    struct DeleteCase {
        bool group;
        const wchar_t* owner;
        const wchar_t* name;
        bool result;
        const wchar_t* message;
    };
    const DeleteCase deletions[] = {
        {false, L"", L"docs", false, L"No user name specified"},
        {true, L"", L"docs", false, L"No group name specified"},
        {false, L"alice", L"", false, L"No directory name specified"},
        {false, L"nobody", L"docs", false, L"Unable to find user account"},
        {true, L"nobody", L"docs", false, L"Unable to find group account"},
        {false, L"alice", L"missing", false, L"Unable to find a virtual directory with that name"},
        {false, L"alice", L"docs", true, L""},
        {true, L"staff", L"docs", true, L""},
        {true, L"staff", L"docs", false, L"Unable to find a virtual directory with that name"},
    };
    for (const DeleteCase& c : deletions) {
        std::wstring text;
        const bool result = c.group ? server().deleteDirectoryFromGroup(c.owner, c.name, false, text)
                                    : server().deleteDirectoryFromUser(c.owner, c.name, false, text);
        EXPECT_EQ(result, c.result) << convert::WideToUtf8(c.owner) << " " << convert::WideToUtf8(c.name);
        EXPECT_EQ(text, c.message) << convert::WideToUtf8(c.owner) << " " << convert::WideToUtf8(c.name);
    }
}

TEST_F(AdminOperationsTest, DeletingADirectoryOnDiskNeverFollowsLinksOutOfIt)
{
    const fs::path outside = fs::path(stateDir()) / "outside";
    e2e::writeFile(outside / "keep.txt", "keep");
    const fs::path folder = fs::path(stateDir()) / "shared";
    e2e::writeFile(folder / "sub" / "file.txt", "gone");
    fs::create_directory_symlink(outside, folder / "linked-folder");
    fs::create_symlink(outside / "keep.txt", folder / "sub" / "linked-file");

    std::wstring message;
    ASSERT_TRUE(server().addUser(user(L"alice"), message, false, false, false));
    ASSERT_TRUE(server().addDirectoryToUser(L"alice", CRootDir(L"shared", folder.wstring(), FilePermission::Download),
                                            false, message, true));
    EXPECT_TRUE(server().deleteDirectoryFromUser(L"alice", L"shared", true, message)) << convert::WideToUtf8(message);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_EQ(e2e::readFile(outside / "keep.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(outside));
}

TEST_F(AdminOperationsTest, BlockAddressFollowsTheListMode)
{
    CIPAccessManager& list = m_server->getIpAccessManager();
    const CIpAccessEntry entry{CIPAddress(L"10.1.2.3")};
    server().blockAddress(L"10.1.2.3");
    server().blockAddress(L"10.1.2.3");
    EXPECT_EQ(list.getEntries().size(), 1U);
    EXPECT_TRUE(list.containsEntry(entry));

    // In allow mode the address loses its entry.
    list.setDenyListed(false);
    server().blockAddress(L"10.1.2.3");
    EXPECT_TRUE(list.getEntries().empty());
}

TEST_F(AdminOperationsTest, DosCheckCountsOnlyWhenSwitchedOn)
{
    CIPAbuseMonitor& monitor = m_server->getIpAbuseMonitor();
    const CIPAddress address(L"10.9.9.9");
    monitor.setEnabled(true);
    monitor.setDosEnabled(false);
    monitor.setMaxFailedLogins(1);
    IServerNetServices& services = *m_server;
    EXPECT_FALSE(services.checkDoS(address, L""));
    IpWatchItem item;
    EXPECT_FALSE(monitor.getWatchItem(address, item));

    monitor.setDosEnabled(true);
    logtest::LogCapture capture(L"server");
    bool blocked = false;
    for (int attempt = 0; attempt < 3 && !blocked; ++attempt)
        blocked = services.checkDoS(address, L"");
    EXPECT_TRUE(blocked);
    EXPECT_EQ(capture.count(L"SYSTEM Denial of Service (DoS) rules have triggered"), 1U);
}

TEST_F(AdminOperationsTest, ProtocolTextsByTypeAndKind)
{
    CQuillmarConfig configuration;
    server().getConfiguration(configuration);
    for (const wchar_t* key : {L"message.welcome", L"message.goodbye", L"message.welcomeDenied",
                               L"message.connectionLimit"})
        configuration.setString(key, L"");
    ASSERT_TRUE(server().setConfiguration(configuration));

    struct Case {
        std::int32_t type;
        std::int32_t kind;
        const wchar_t* text;
    };
    const Case cases[] = {
        {LISTENER_FTP, 0, L"220-Welcome to Quillmar FTP Server\r\n220 Created by Tamberly Software\r\n"},
        {LISTENER_FTPS, 1, L"221 Goodbye\r\n"},
        {LISTENER_FTP, 2, L"421 Not currently accepting logins at this address. Try back later.\r\n"},
        {LISTENER_FTP, 3, L"421 Max connections reached. Try again later.\r\n"},
        {LISTENER_FTP, 4, L"unchanged"},
        {LISTENER_SFTP, 0, L""},
        {LISTENER_HTTPS, 3, L""},
        {LISTENER_SFTP, 9, L"unchanged"},
    };
    IServerNetServices& services = *m_server;
    for (const Case& c : cases) {
        std::wstring text = L"unchanged";
        services.getProtocolMessage(c.type, c.kind, text);
        EXPECT_EQ(text, c.text) << c.type << "/" << c.kind;
    }

    configuration.setString(L"message.welcome", L"Hello there");
    ASSERT_TRUE(server().setConfiguration(configuration));
    std::wstring text;
    services.getProtocolMessage(LISTENER_SFTP, 0, text);
    EXPECT_EQ(text, L"Hello there");
    services.getProtocolMessage(LISTENER_FTP, 0, text);
    EXPECT_EQ(text, L"220 Hello there\r\n");
}

TEST_F(AdminOperationsTest, LogCallbackLevels)
{
    struct Case {
        std::int32_t level;
        int passedOfDebugInfoWarn;
    };
    const Case cases[] = {{-1, 3}, {0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {9, 3}};
    const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("admin-rules-probe");
    logger->setLevel(log4cxx::Level::getTrace());
    for (const Case& c : cases) {
        CountingListener listener;
        server().attachLogCallback(&listener, c.level);
        XLOG_DEBUG(logger, L"admin-rules-probe debug");
        XLOG_INFO(logger, L"admin-rules-probe info");
        XLOG_WARN(logger, L"admin-rules-probe warn");
        server().detachLogCallback();
        XLOG_WARN(logger, L"admin-rules-probe after detach");
        EXPECT_EQ(listener.count.load(), c.passedOfDebugInfoWarn) << c.level;
    }
}

TEST_F(AdminOperationsTest, EventRulesArePublishedAndRunNowNeedsTheEngine)
{
    // Before the server starts the engine, nothing can be run at once.
    EXPECT_FALSE(server().runEventNow(L"rule-1"));
    EXPECT_FALSE(server().noOperation());

    const auto rule = std::make_shared<CTimerEventRule>(L"{rule-1}", L"nightly");
    CEventSettings settings;
    settings.emailEventTitle = L"Server events";
    EXPECT_TRUE(server().setEventRules({}, {rule}, settings, false));
    IServer::EventTargetMap targets;
    IServer::EventRuleList rules;
    CEventSettings read;
    EXPECT_TRUE(server().getEventRules(targets, rules, read));
    EXPECT_TRUE(targets.empty());
    ASSERT_EQ(rules.size(), 1U);
    EXPECT_EQ(rules[0], rule); // the same rule object, shared with the agents
    EXPECT_EQ(read, settings);
}

} // namespace adminrulestest
