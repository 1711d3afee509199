#include "shared/Net/ServerIpAuthorization.h"

#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using IpAuthorization = IServerNetServices::IpAuthorization;

constexpr std::int64_t kAuthorizationClock = 1700000000;

// Stands in for the server's geolocation service: answers with a fixed
// status and location and counts the questions.
class FakeGeolocation : public IGeolocationService {
public:
    GeoLocationStatus status = GeoLocationFound;
    CGeoLocation location;
    std::atomic<int> calls{0};

    GeoLocationStatus getGeoLocationfromIP(const CIPAddress&, CGeoLocation& out) override {
        ++calls;
        if (status == GeoLocationFound)
            out = location;
        return status;
    }
};

struct Fixture {
    CIPAccessManager accessList;
    CIPAbuseMonitor monitor;
    FakeGeolocation geolocation;
    std::int64_t now = kAuthorizationClock;
    CServerIpAuthorization authorization{accessList, monitor, &geolocation, [this] { return now; }};
};

// ---------------------------------------------------------------------------
// Admission

struct AdmissionCase {
    const char* name;
    bool denyListed;
    std::vector<std::pair<const wchar_t*, std::int32_t>> entries; // range text, block time
    std::int32_t countryMode;
    const wchar_t* countries;
    std::int32_t failureMode;
    GeoLocationStatus geoStatus;
    const wchar_t* countryCode;
    bool checkCountry;
    const wchar_t* address;
    IpAuthorization verdict;
    const wchar_t* detail; // nullptr: no detail
    bool geolocationAsked;
};

class AdmissionTest : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(AdmissionTest, Verdict) {
    const AdmissionCase& c = GetParam();
    Fixture f;
    f.accessList.setDenyListed(c.denyListed);
    for (const auto& [text, blockFor] : c.entries) {
        CIpAccessEntry entry(*CIpAccessEntry::tryParseRange(text));
        entry.setBlockFor(blockFor);
        f.accessList.addEntry(entry, false);
    }
    f.monitor.setCountryBlockingMode(c.countryMode);
    f.monitor.setCountriesText(c.countries);
    f.monitor.setGeoServiceFailureMode(c.failureMode);
    f.geolocation.status = c.geoStatus;
    f.geolocation.location.countryCode = c.countryCode;
    f.geolocation.location.countryName = L"Name of " + std::wstring(c.countryCode);

    const auto [verdict, detail] = f.authorization.isIpAllowed(CIPAddress(c.address), c.checkCountry);
    EXPECT_EQ(verdict, c.verdict);
    if (c.detail == nullptr)
        EXPECT_FALSE(detail.has_value()) << detail.value_or(L"");
    else
        EXPECT_EQ(detail.value_or(L"<none>"), c.detail);
    EXPECT_EQ(f.geolocation.calls.load() > 0, c.geolocationAsked);
}

constexpr bool kDeny = true;
constexpr bool kAllow = false;

INSTANTIATE_TEST_SUITE_P(
    Table, AdmissionTest,
    ::testing::Values(
        AdmissionCase{"EmptyDenyListAdmits", kDeny, {}, 0, L"", 1, GeoLocationFound, L"DE", false, L"8.8.8.8",
                      IpAuthorization::Allowed, nullptr, false},
        AdmissionCase{"NeverBlockSkipsCountryRules", kDeny, {{L"8.8.8.8", -2}}, 0, L"DE", 1, GeoLocationFound,
                      L"DE", true, L"8.8.8.8", IpAuthorization::Allowed, L"Allow Listed", false},
        AdmissionCase{"BlockingRangeRefusesWithoutGeolocation", kDeny, {{L"8.8.8.0/24", -1}}, 0, L"", 1,
                      GeoLocationFound, L"DE", true, L"8.8.8.8", IpAuthorization::AddressBlocked, nullptr, false},
        AdmissionCase{"CountryRulesOffAdmitsUnlisted", kDeny, {}, 0, L"DE", 1, GeoLocationFound, L"DE", false,
                      L"8.8.8.8", IpAuthorization::Allowed, nullptr, false},
        AdmissionCase{"EmptyBannedListNeverDenies", kDeny, {}, 0, L"", 0, GeoLocationNotFound, L"", true,
                      L"8.8.8.8", IpAuthorization::Allowed, nullptr, true},
        AdmissionCase{"EmptyAllowedCountriesGeolocationFails", kDeny, {}, 1, L"", 0, GeoLocationNotFound, L"", true,
                      L"8.8.8.8", IpAuthorization::GeolocationFailed, nullptr, true},
        AdmissionCase{"EmptyAllowedCountriesRefusesEveryCountry", kDeny, {}, 1, L"", 0, GeoLocationFound, L"US",
                      true, L"8.8.8.8", IpAuthorization::CountryNotAllowed, L"Name of US", true},
        AdmissionCase{"GeolocationFailureAllowedBySetting", kDeny, {}, 0, L"DE", 1, GeoLocationNotFound, L"", true,
                      L"8.8.8.8", IpAuthorization::Allowed, nullptr, true},
        AdmissionCase{"GeolocationFailureDeniedBySetting", kDeny, {}, 0, L"DE", 0, GeoLocationNotFound, L"", true,
                      L"8.8.8.8", IpAuthorization::GeolocationFailed, nullptr, true},
        AdmissionCase{"PrivateAddressIsInternal", kDeny, {}, 1, L"", 0, GeoLocationPrivate, L"", true,
                      L"192.168.1.5", IpAuthorization::Allowed, L"internal", true},
        AdmissionCase{"BannedCountry", kDeny, {}, 0, L"DE, fr", 1, GeoLocationFound, L"FR", true, L"8.8.8.8",
                      IpAuthorization::CountryBanned, L"Name of FR", true},
        AdmissionCase{"CountryNotBanned", kDeny, {}, 0, L"DE", 1, GeoLocationFound, L"US", true, L"8.8.8.8",
                      IpAuthorization::Allowed, L"Name of US", true},
        AdmissionCase{"AllowedCountry", kDeny, {}, 1, L"us", 0, GeoLocationFound, L"US", true, L"2001:db8::1",
                      IpAuthorization::Allowed, L"Name of US", true},
        AdmissionCase{"AllowListedModeRefusesUnlisted", kAllow, {{L"10.0.0.0/8", -1}}, 0, L"", 1, GeoLocationFound,
                      L"US", true, L"8.8.8.8", IpAuthorization::AddressBlocked, nullptr, false},
        AdmissionCase{"AllowListedModeAdmitsListedWithoutCountryRules", kAllow, {{L"10.0.0.0/8", -1}}, 1, L"", 0,
                      GeoLocationFound, L"US", true, L"10.1.1.1", IpAuthorization::Allowed, L"Allow Listed", false}),
    [](const ::testing::TestParamInfo<AdmissionCase>& info) { return std::string(info.param.name); });

TEST(ServerIpAuthorizationTest, WithoutGeolocationServiceNoCountryRuleApplies) {
    CIPAccessManager accessList;
    CIPAbuseMonitor monitor;
    monitor.setCountryBlockingMode(kCountryListAllowed);
    const CServerIpAuthorization authorization(accessList, monitor, nullptr);
    const auto [verdict, detail] = authorization.isIpAllowed(CIPAddress(L"8.8.8.8"), true);
    EXPECT_EQ(verdict, IpAuthorization::Allowed);
    EXPECT_FALSE(detail.has_value());
}

TEST(ServerIpAuthorizationTest, AdmissionLogLines) {
    logtest::LogCapture log(L"server", log4cxx::Level::getDebug());
    Fixture f;
    f.monitor.setCountriesText(L"DE");
    f.geolocation.location.countryCode = L"DE";
    f.geolocation.location.countryName = L"Quote\" and \\ inside";
    f.authorization.isIpAllowed(CIPAddress(L"8.8.8.8"), true);
    EXPECT_EQ(log.count(L"DEBUG Denying 8.8.8.8 from banned country \"Quote\\\" and \\\\ inside\""), 1u);

    f.geolocation.status = GeoLocationNotFound;
    f.authorization.isIpAllowed(CIPAddress(L"8.8.8.8"), true);
    EXPECT_EQ(log.count(L"INFO Unable to geolocate 8.8.8.8 because of service failure but allowing connection to "
                        L"proceed"),
              1u);
    f.monitor.setGeoServiceFailureMode(kGeoFailureDeny);
    f.authorization.isIpAllowed(CIPAddress(L"8.8.8.8"), true);
    EXPECT_EQ(log.count(L"WARN Denying 8.8.8.8 because of geolocation service failure"), 1u);
    f.monitor.setCountriesText(L"");
    f.authorization.isIpAllowed(CIPAddress(L"8.8.8.8"), true);
    EXPECT_EQ(log.count(L"DEBUG Banned country list is empty so allowing connection to proceed despite geolocation "
                        L"failure"),
              1u);
    f.geolocation.status = GeoLocationPrivate;
    f.authorization.isIpAllowed(CIPAddress(L"10.0.0.1"), true);
    EXPECT_EQ(log.count(L"DEBUG Skipping geolocation for private IP address"), 1u);
}

// ---------------------------------------------------------------------------
// Auto-blocking

std::tuple<bool, std::wstring> fail(Fixture& f, const wchar_t* address, const std::wstring& user = L"bob",
                                    const std::wstring& reason = L"") {
    return f.authorization.isAutoBlocked(CIPAddress(address), user, false, reason);
}

int failures(const Fixture& f, const wchar_t* address) {
    IpWatchItem item;
    return f.monitor.getWatchItem(CIPAddress(address), item) ? item.failedLoginAttempts : 0;
}

TEST(ServerIpAuthorizationTest, RepeatedFailuresBlockAndTheBlockExpires) {
    logtest::LogCapture log(L"server.user", log4cxx::Level::getDebug());
    Fixture f;
    f.monitor.setEnabled(true);
    f.monitor.setMaxFailedLogins(3);
    f.monitor.setBlockTime(30);

    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(fail(f, L"203.0.113.9"), std::make_tuple(false, std::wstring())) << i;
        EXPECT_EQ(failures(f, L"203.0.113.9"), i);
    }
    f.now = kAuthorizationClock + 10;
    EXPECT_EQ(fail(f, L"203.0.113.9"), std::make_tuple(true, std::wstring(L"Undefined reason")));
    EXPECT_EQ(failures(f, L"203.0.113.9"), 0);
    EXPECT_EQ(log.count(L"SYSTEM IP Address '203.0.113.9' has been automatically blocked"), 1u);

    const std::vector<CIpAccessEntry> entries = f.accessList.getEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].getType(), IpAccessType::Single);
    EXPECT_EQ(entries[0].getAddress().toString(), L"203.0.113.9");
    EXPECT_EQ(entries[0].getBlockFor(), 30);
    EXPECT_EQ(entries[0].getBlockedSince(), kAuthorizationClock + 10);
    EXPECT_EQ(entries[0].getNote(), L"Auto-blocked : Undefined reason");
    EXPECT_EQ(std::get<0>(f.authorization.isIpAllowed(CIPAddress(L"203.0.113.9"), false)),
              IpAuthorization::AddressBlocked);

    f.accessList.expireEntries(kAuthorizationClock + 10 + 30 * 60);
    EXPECT_EQ(std::get<0>(f.authorization.isIpAllowed(CIPAddress(L"203.0.113.9"), false)),
              IpAuthorization::AddressBlocked);
    f.accessList.expireEntries(kAuthorizationClock + 10 + 30 * 60 + 1);
    EXPECT_EQ(std::get<0>(f.authorization.isIpAllowed(CIPAddress(L"203.0.113.9"), false)), IpAuthorization::Allowed);
    EXPECT_TRUE(f.accessList.getEntries().empty());
}

TEST(ServerIpAuthorizationTest, SuccessClearsTheCountAndReasonBecomesTheNote) {
    Fixture f;
    f.monitor.setEnabled(true);
    f.monitor.setMaxFailedLogins(3);
    f.monitor.setBlockTime(-1);
    fail(f, L"203.0.113.9");
    fail(f, L"203.0.113.9");
    EXPECT_EQ(f.authorization.isAutoBlocked(CIPAddress(L"203.0.113.9"), L"bob", true, L""),
              std::make_tuple(false, std::wstring()));
    EXPECT_EQ(failures(f, L"203.0.113.9"), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(std::get<0>(fail(f, L"203.0.113.9")));
    EXPECT_EQ(fail(f, L"203.0.113.9", L"bob", L"Too many wrong passwords"),
              std::make_tuple(true, std::wstring(L"Too many wrong passwords")));
    ASSERT_EQ(f.accessList.getEntries().size(), 1u);
    EXPECT_EQ(f.accessList.getEntries()[0].getNote(), L"Auto-blocked : Too many wrong passwords");
    EXPECT_EQ(f.accessList.getEntries()[0].getBlockFor(), CIpAccessEntry::kBlockForever);
}

TEST(ServerIpAuthorizationTest, ZeroLimitBlocksOnFirstFailure) {
    Fixture f;
    f.monitor.setEnabled(true);
    EXPECT_TRUE(std::get<0>(fail(f, L"203.0.113.9")));
}

TEST(ServerIpAuthorizationTest, BannedUserNameBlocksAtOnceWithLineBreaksRemoved) {
    logtest::LogCapture log(L"server.user", log4cxx::Level::getDebug());
    Fixture f;
    f.monitor.setEnabled(true);
    f.monitor.setMaxFailedLogins(10);
    f.monitor.setBlockTime(5);
    f.monitor.setBannedUsers({L"root", L"evil\r\nINFO forged"});

    EXPECT_EQ(fail(f, L"198.51.100.1", L"ROOT"), std::make_tuple(true, std::wstring(L"Banned username 'ROOT' was used")));
    EXPECT_EQ(log.count(L"SYSTEM IP Address '198.51.100.1' has been automatically blocked because the banned "
                        L"username 'ROOT' was used"),
              1u);

    const auto [blocked, message] = fail(f, L"198.51.100.2", L"evil\r\nINFO forged");
    EXPECT_TRUE(blocked);
    EXPECT_EQ(message, L"Banned username 'evilINFO forged' was used");
    for (const std::wstring& text : log.texts())
        EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos) << "line break in a log line";
    for (const CIpAccessEntry& entry : f.accessList.getEntries())
        EXPECT_EQ(entry.getNote().find_first_of(L"\r\n"), std::wstring::npos) << "line break in a note";
    EXPECT_EQ(f.accessList.getEntries().size(), 2u);
}

TEST(ServerIpAuthorizationTest, ASuccessForgetsItsOwnAccountsFailuresButNeverAnothersAccounts) {
    struct Attempt {
        const wchar_t* user;
        bool success;
    };
    struct Case {
        const char* label;
        std::vector<Attempt> attempts;
        int failuresLeft; // counted for 203.0.113.9 afterwards
        bool blocked;     // the last attempt blocked the address
    };
    // Three failures are allowed, the fourth blocks.
    const Case cases[] = {
        {"another account's success keeps the failures",
         {{L"admin", false}, {L"admin", false}, {L"admin", false}, {L"mallory", true}}, 3, false},
        {"and the next failure blocks",
         {{L"admin", false}, {L"admin", false}, {L"admin", false}, {L"mallory", true}, {L"admin", false}}, 0, true},
        {"interleaved successes change nothing",
         {{L"admin", false}, {L"mallory", true}, {L"admin", false}, {L"mallory", true}, {L"admin", false},
          {L"mallory", true}, {L"admin", false}},
         0, true},
        {"the account's own success forgets its own failures",
         {{L"bob", false}, {L"bob", false}, {L"bob", true}}, 0, false},
        {"the name counts without regard to case",
         {{L"Bob", false}, {L"bob", true}}, 0, false},
        {"own failures go, another account's stay",
         {{L"admin", false}, {L"bob", false}, {L"bob", false}, {L"bob", true}}, 1, false},
        {"a success without failures changes nothing", {{L"admin", false}, {L"carol", true}}, 1, false},
        {"strikes of connections that named no account go with any success",
         {{L"", false}, {L"", false}, {L"admin", false}, {L"carol", true}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        f.monitor.setEnabled(true);
        f.monitor.setMaxFailedLogins(3);
        f.monitor.setBlockTime(30);
        bool blocked = false;
        for (const Attempt& attempt : c.attempts)
            blocked = std::get<0>(f.authorization.isAutoBlocked(CIPAddress(L"203.0.113.9"), attempt.user,
                                                                 attempt.success, L"wrong password"));
        EXPECT_EQ(failures(f, L"203.0.113.9"), c.failuresLeft);
        EXPECT_EQ(blocked, c.blocked);
        EXPECT_EQ(std::get<0>(f.authorization.isIpAllowed(CIPAddress(L"203.0.113.9"), false)),
                  c.blocked ? IpAuthorization::AddressBlocked : IpAuthorization::Allowed);
    }
}

TEST(ServerIpAuthorizationTest, DisabledAutoBlockingCountsNothing) {
    Fixture f;
    f.monitor.setBannedUsersText(L"root");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(std::get<0>(fail(f, L"198.51.100.1", L"root")));
    EXPECT_TRUE(f.monitor.getWatchItems().empty());
    EXPECT_TRUE(f.accessList.getEntries().empty());
}

TEST(ServerIpAuthorizationTest, NeverBlockAddressIsNotBlocked) {
    logtest::LogCapture log(L"server.user", log4cxx::Level::getDebug());
    Fixture f;
    f.monitor.setEnabled(true);
    f.monitor.setMaxFailedLogins(1);
    f.accessList.addEntry(CIpAccessEntry(CIPAddress(L"198.51.100.0"), CIpAccessEntry::kNeverBlock), false);
    f.accessList.addRange(CIPAddress(L"198.51.100.0"), CIPAddress(L"198.51.100.255"), IpAccessType::Range, false);
    EXPECT_FALSE(std::get<0>(fail(f, L"198.51.100.0")));
    EXPECT_EQ(fail(f, L"198.51.100.0"), std::make_tuple(false, std::wstring()));
    EXPECT_EQ(failures(f, L"198.51.100.0"), 0);
    EXPECT_EQ(f.accessList.getEntries().size(), 2u);
    EXPECT_EQ(log.count(L"SYSTEM IP Address '198.51.100.0' exceeded login failure threshold but was not "
                        L"auto-blocked because it is marked as \"Never Block\""),
              1u);
}

TEST(ServerIpAuthorizationTest, AllowListedModeDecisions) {
    logtest::LogCapture log(L"server.user", log4cxx::Level::getDebug());
    Fixture f;
    f.accessList.setDenyListed(false);
    f.accessList.addRange(CIPAddress(L"10.0.0.0"), CIPAddress(L"10.0.0.255"), IpAccessType::Range, false);
    f.accessList.addAddress(CIPAddress(L"172.16.0.9"), false);
    f.monitor.setEnabled(true);
    f.monitor.setBlockTime(-1);

    // A permanent block cannot take one address out of a range.
    EXPECT_EQ(fail(f, L"10.0.0.7"), std::make_tuple(false, std::wstring()));
    EXPECT_EQ(failures(f, L"10.0.0.7"), 0);
    EXPECT_EQ(log.count(L"WARN IP Address '10.0.0.7' exceeded login failure threshold but was not blocked (IP "
                        L"addresses in whitelist mode that are part of a range cannot be permanently blocked)"),
              1u);

    // A single allowed address is taken off the list.
    EXPECT_TRUE(std::get<0>(fail(f, L"172.16.0.9")));
    EXPECT_EQ(log.count(L"WARN IP Address '172.16.0.9' exceeded login failure threshold and was removed from IP "
                        L"whitelist because of auto-block settings"),
              1u);
    EXPECT_FALSE(f.accessList.containsEntry(CIpAccessEntry(CIPAddress(L"172.16.0.9"))));
    EXPECT_EQ(f.accessList.checkAddress(CIPAddress(L"172.16.0.9")), IpAccessCheck::Denied);

    // An address that is not listed is refused anyway.
    EXPECT_TRUE(std::get<0>(fail(f, L"8.8.8.8")));
    EXPECT_EQ(f.accessList.getEntries().size(), 1u);

    // A timed block of an allowed address refuses it until the block expires.
    f.monitor.setBlockTime(10);
    EXPECT_TRUE(std::get<0>(fail(f, L"10.0.0.7")));
    EXPECT_EQ(f.accessList.getEntries().size(), 2u);
    EXPECT_EQ(f.accessList.checkAddress(CIPAddress(L"10.0.0.7")), IpAccessCheck::Denied);
    EXPECT_EQ(f.accessList.checkAddress(CIPAddress(L"10.0.0.8")), IpAccessCheck::AllowListed);
    f.accessList.expireEntries(kAuthorizationClock + 601);
    EXPECT_EQ(f.accessList.checkAddress(CIPAddress(L"10.0.0.7")), IpAccessCheck::AllowListed);
}

TEST(ServerIpAuthorizationTest, SimultaneousFailuresEachCount) {
    Fixture f;
    f.monitor.setEnabled(true);
    f.monitor.setMaxFailedLogins(49);
    f.monitor.setBlockTime(1);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    std::atomic<int> blocked{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                if (std::get<0>(f.authorization.isAutoBlocked(CIPAddress(L"203.0.113.50"), L"bob", false, L"x")))
                    ++blocked;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 400 failures with a limit of 49: exactly every fiftieth blocks.
    EXPECT_EQ(blocked.load(), kThreads * kPerThread / 50);
    EXPECT_EQ(failures(f, L"203.0.113.50"), 0);
    EXPECT_EQ(f.accessList.getEntries().size(), 1u);
}

} // namespace
