#include "Server/ServerSettingsRules.h"

#include "shared/Common/QuillmarConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace serverrules;

namespace {

CInterface listener(std::int32_t id, const std::wstring& address, std::uint32_t port) {
    CInterface record;
    record.listenerType = 1;
    record.id = id;
    record.ipAddress = address;
    record.options.port = port;
    return record;
}

std::vector<std::int32_t> idsOf(const std::vector<CInterface>& listeners) {
    std::vector<std::int32_t> ids;
    for (const CInterface& one : listeners)
        ids.push_back(one.id);
    return ids;
}

} // namespace

TEST(ServerSettingsRules, ExtensionListSkipsEmptyPiecesStripsDotsAndIgnoresCase) {
    const ExtensionSet set = parseExtensionList(L",.exe,,..bat.");
    EXPECT_EQ(set, (ExtensionSet{L"bat", L"exe"}));
    EXPECT_EQ(set.count(L"EXE"), 1u);

    // Spaces stay part of a piece; a piece of dots only names nothing.
    EXPECT_EQ(parseExtensionList(L" doc,...,tmp "), (ExtensionSet{L" doc", L"tmp "}));
    EXPECT_TRUE(parseExtensionList(L"").empty());
    EXPECT_TRUE(parseExtensionList(L",,,").empty());
    // Case-insensitive duplicates are one entry.
    EXPECT_EQ(parseExtensionList(L"Zip,zip,ZIP").size(), 1u);
}

TEST(ServerSettingsRules, SwitchTexts) {
    struct Case {
        const wchar_t* text; // null: key absent
        bool unlessFalse;
        bool trueIgnoringCase;
    };
    const Case cases[] = {
        {nullptr, false, false}, {L"", false, false},     {L"0", false, false},
        {L"false", false, false}, {L"FALSE", true, false}, {L"1", true, false},
        {L"true", true, true},    {L"TRUE", true, true},   {L"yes", true, false},
    };
    for (const Case& c : cases) {
        const std::wstring text = c.text ? c.text : L"";
        SCOPED_TRACE(c.text ? std::string(text.begin(), text.end()) : std::string("<absent>"));
        EXPECT_EQ(isSwitchOnUnlessFalse(c.text ? &text : nullptr), c.unlessFalse);
        EXPECT_EQ(isTrueIgnoringCase(text), c.trueIgnoringCase);
    }
}

TEST(ServerSettingsRules, UpdateCheckPeriodsAndDueRule) {
    EXPECT_EQ(updateCheckPeriod(L"Daily"), 864'000'000'000LL);
    EXPECT_EQ(updateCheckPeriod(L"Weekly"), 6'048'000'000'000LL);
    EXPECT_EQ(updateCheckPeriod(L"Monthly"), 25'920'000'000'000LL);
    EXPECT_FALSE(updateCheckPeriod(L"weekly").has_value());

    const std::int64_t nowSeconds = 1'700'000'000;
    const std::int64_t now = nowSeconds * kTicksPerSecond;
    // Daily, last check 23 h ago: not due; 25 h ago: due; exactly 24 h: not due.
    EXPECT_FALSE(isUpdateCheckDue(true, L"Daily", nowSeconds - 23 * 3600, now));
    EXPECT_TRUE(isUpdateCheckDue(true, L"Daily", nowSeconds - 25 * 3600, now));
    EXPECT_FALSE(isUpdateCheckDue(true, L"Daily", nowSeconds - 24 * 3600, now));
    // A frequency in the wrong case has no period: due at every daily check.
    EXPECT_TRUE(isUpdateCheckDue(true, L"weekly", nowSeconds - 60, now));
    EXPECT_FALSE(isUpdateCheckDue(false, L"weekly", 0, now));
}

TEST(ServerSettingsRules, PasswordDaysLeftTruncatesTowardZero) {
    const std::int64_t now = 1'700'000'000;
    const std::int64_t day = kSecondsPerDay;
    EXPECT_EQ(passwordDaysLeft(30, now - 27 * day, now), 3);
    EXPECT_EQ(passwordDaysLeft(30, now - 27 * day - 1, now), 2);     // 2.99 days
    EXPECT_EQ(passwordDaysLeft(30, now - 30 * day, now), 0);
    EXPECT_EQ(passwordDaysLeft(30, now - 30 * day - 3600, now), 0);  // -1 h: toward zero
    EXPECT_EQ(passwordDaysLeft(30, now - 32 * day, now), -2);
}

TEST(ServerSettingsRules, SiteAddressOfThePasswordMail) {
    EXPECT_EQ(siteAddressFor(L"ftp.example.com", L"https://other"), L"https://ftp.example.com");
    EXPECT_EQ(siteAddressFor(L"http://ftp.example.com", L""), L"http://ftp.example.com");
    EXPECT_EQ(siteAddressFor(L"", L"files.example.com/request"), L"https://files.example.com/request");
    EXPECT_EQ(siteAddressFor(L"", L"http://x"), L"http://x");
    EXPECT_EQ(siteAddressFor(L"", L""), L"");
}

TEST(ServerSettingsRules, ProcessorLine) {
    struct Case {
        std::uint32_t packages, cores, logical;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {1, 8, 8, L"CPU with 1 Processor, 8 Cores"},
        {1, 1, 1, L"CPU with 1 Processor, 1 Core"},
        {2, 8, 16, L"CPU with 2 Processors, 8 Cores (16 Threads)"},
        {1, 0, 0, L"CPU with 1 Processor"},
        {1, 1, 2, L"CPU with 1 Processor, 1 Core (2 Threads)"},
        {1, 2, 1, L"CPU with 1 Processor, 2 Cores (1 Thread)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatProcessorLine(L"CPU", c.packages, c.cores, c.logical), c.expected);
}

TEST(ServerSettingsRules, SyslogSettingsComeFromTheirFourKeys) {
    CQuillmarConfig config;
    config.setString(L"log.logger.syslog.enable", L"TRUE");
    config.setString(L"log.logger.syslog.host", L"logs.example.com:514");
    config.setString(L"log.logger.syslog.facility", L"LOCAL3");
    config.setString(L"log.logger.syslog.threshold", L"2");
    const SyslogSettings read = SyslogSettings::fromConfig(config);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.host, L"logs.example.com:514");
    EXPECT_EQ(read.facility, L"LOCAL3");
    EXPECT_EQ(read.threshold, 2);

    CQuillmarConfig changed = config;
    changed.setString(L"log.logger.syslog.threshold", L"3");
    EXPECT_FALSE(SyslogSettings::fromConfig(changed) == read);
}

TEST(ServerSettingsRules, ListenerPlanMatchesByAddressPortAndId) {
    std::vector<CInterface> running = {
        listener(1, L"10.0.0.1", 21),  // unchanged
        listener(2, L"10.0.0.1", 22),  // changed options
        listener(3, L"10.0.0.2", 990), // missing from the new list
        listener(4, L"0.0.0.0", 80),   // all addresses, missing: left alone
        listener(5, L"", 443),         // all addresses, missing: left alone
        listener(6, L"10.0.0.3", 2121),// port changed in the new list: no match
    };
    std::vector<CInterface> wanted = {
        listener(1, L"10.0.0.1", 21),
        listener(2, L"10.0.0.1", 22),
        listener(-1, L"10.0.0.9", 8080),
        listener(6, L"10.0.0.3", 2122),
    };
    wanted[1].options.connectionLimit = 7;

    const ListenerChanges plan = planListenerChanges(running, wanted);
    EXPECT_EQ(idsOf(plan.modify), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(plan.modify.front().options.connectionLimit, 7);
    EXPECT_EQ(idsOf(plan.remove), (std::vector<std::int32_t>{3, 6}));
    ASSERT_EQ(plan.add.size(), 1u);
    EXPECT_EQ(plan.add.front().ipAddress, L"10.0.0.9");
}

TEST(ServerSettingsRules, DhMinimumAndRootLevel) {
    EXPECT_EQ(effectiveDhParamBits(1024), 2048);
    EXPECT_EQ(effectiveDhParamBits(3072), 3072);
    EXPECT_EQ(rootLogLevelIndex(0), 0);
    EXPECT_EQ(rootLogLevelIndex(4), 4);
    EXPECT_FALSE(rootLogLevelIndex(7).has_value());
    EXPECT_FALSE(rootLogLevelIndex(-1).has_value());
}

TEST(ServerSettingsRules, AccountCheckActionsAsATable) {
    const std::int64_t now = 1'700'000'000;
    const std::int64_t day = kSecondsPerDay;
    struct Case {
        const char* what;
        std::int32_t status;
        std::int64_t changedAt;
        bool mailing;
        bool hasEmail;
        bool logoff;
        bool expired;
        bool mail;
        std::int64_t daysLeft;
        const wchar_t* event;
    };
    const Case cases[] = {
        {"disabled after its date", 0, now - 5 * day, true, true, true, false, false, 0, L"User Account Disabled"},
        {"disabled for inactivity", 1, now - 5 * day, true, true, true, false, false, 0, L"User Account Disabled"},
        {"expiring in 3 days", 2, now - 27 * day, true, true, false, false, true, 3, L"User Account Password Expiring"},
        {"expiring in half a day", 2, now - 30 * day + day / 2, true, true, false, false, true, 0,
         L"User Account Password Expiring"},
        {"expired just now", 2, now - 30 * day, true, true, true, true, true, 0, L"User Account Password Expiring"},
        {"expired 2 days ago", 2, now - 32 * day, true, false, true, true, false, -2, L"User Account Password Expiring"},
        {"expiring, mail off", 2, now - 28 * day, false, true, false, false, false, 2, L"User Account Password Expiring"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AccountCheckAction action = decideAccountCheckAction(c.status, c.changedAt, 30, now, c.mailing, c.hasEmail);
        EXPECT_EQ(action.logoff, c.logoff);
        EXPECT_EQ(action.expired, c.expired);
        EXPECT_EQ(action.mail, c.mail);
        EXPECT_EQ(std::wstring(action.event), c.event);
        EXPECT_EQ(action.eventKind, c.status == 2 ? 16 : 4);
        if (c.status == 2) {
            EXPECT_EQ(action.daysLeft, c.daysLeft);
        }
    }
}
