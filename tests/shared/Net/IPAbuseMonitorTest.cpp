#include "shared/Net/IPAbuseMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace {

constexpr std::int64_t kAbuseClock = 1700000000;

struct CountryCase {
    std::int32_t mode;
    const wchar_t* countries;
    const wchar_t* code;
    CountryCheck expected;
};

TEST(IPAbuseMonitorTest, CountryRule) {
    const CountryCase cases[] = {
        {kCountryListDenied, L"DE, fr", L"FR", CountryCheck::Banned},
        {kCountryListDenied, L"DE, fr", L"de", CountryCheck::Banned},
        {kCountryListDenied, L"DE, fr", L"US", CountryCheck::Allowed},
        {kCountryListDenied, L"", L"US", CountryCheck::Allowed},
        {kCountryListAllowed, L"us", L"US", CountryCheck::Allowed},
        {kCountryListAllowed, L"us", L"DE", CountryCheck::NotAllowed},
        {kCountryListAllowed, L"", L"US", CountryCheck::NotAllowed},
        {kCountryListAllowed, L"", L"", CountryCheck::NotAllowed},
    };
    for (const CountryCase& c : cases) {
        CIPAbuseMonitor monitor;
        monitor.setCountryBlockingMode(c.mode);
        monitor.setCountriesText(c.countries);
        EXPECT_EQ(monitor.checkCountry(c.code), c.expected) << c.mode << " " << c.countries << " " << c.code;
        EXPECT_EQ(monitor.isCountryDenied(c.code), c.expected != CountryCheck::Allowed);
        EXPECT_EQ(monitor.isCountryListEmpty(), c.countries[0] == 0);
    }
}

TEST(IPAbuseMonitorTest, BannedUsersTextCollapsesCaseAndTrims) {
    CIPAbuseMonitor monitor;
    EXPECT_FALSE(monitor.isUserBanned(L"root"));
    monitor.setBannedUsersText(L"Admin, root ,,ADMIN,\t guest\r\n");
    EXPECT_EQ(monitor.getBannedUsers().size(), 3u);
    EXPECT_EQ(monitor.getBannedUsersText(), L"Admin, guest, root");
    EXPECT_TRUE(monitor.isUserBanned(L"ROOT"));
    EXPECT_TRUE(monitor.isUserBanned(L"admin"));
    EXPECT_FALSE(monitor.isUserBanned(L"roo"));
    EXPECT_FALSE(monitor.isUserBanned(L""));

    monitor.setCountriesText(L" us,DE ");
    EXPECT_EQ(monitor.getCountriesText(), L"DE, us");
    monitor.setBannedUsersText(L"");
    EXPECT_TRUE(monitor.getBannedUsers().empty());
}

TEST(IPAbuseMonitorTest, DefaultsAndSettings) {
    CIPAbuseMonitor monitor;
    EXPECT_FALSE(monitor.isEnabled());
    EXPECT_FALSE(monitor.isDosEnabled());
    EXPECT_EQ(monitor.getMaxFailedLogins(), 0);
    EXPECT_EQ(monitor.getResetMinutes(), 0);
    EXPECT_EQ(monitor.getBlockTime(), 0);
    EXPECT_EQ(monitor.getGeoServiceFailureMode(), kGeoFailureAllow);
    EXPECT_EQ(monitor.getCountryBlockingMode(), kCountryListDenied);

    monitor.setEnabled(true);
    monitor.setDosEnabled(true);
    monitor.setMaxFailedLogins(3);
    monitor.setResetMinutes(5);
    monitor.setBlockTime(-1);
    monitor.setGeoServiceFailureMode(kGeoFailureDeny);
    monitor.setCountryBlockingMode(kCountryListAllowed);
    EXPECT_TRUE(monitor.isEnabled());
    EXPECT_TRUE(monitor.isDosEnabled());
    EXPECT_EQ(monitor.getMaxFailedLogins(), 3);
    EXPECT_EQ(monitor.getResetMinutes(), 5);
    EXPECT_EQ(monitor.getBlockTime(), -1);
    EXPECT_EQ(monitor.getGeoServiceFailureMode(), kGeoFailureDeny);
    EXPECT_EQ(monitor.getCountryBlockingMode(), kCountryListAllowed);
}

TEST(IPAbuseMonitorTest, WatchItemsSaveGetRemove) {
    CIPAbuseMonitor monitor;
    monitor.saveWatchItem(IpWatchItem(CIPAddress(L"1.1.1.1"), kAbuseClock, 1));
    monitor.saveWatchItem(IpWatchItem(CIPAddress(L"::1"), kAbuseClock, 2));
    monitor.saveWatchItem(IpWatchItem(CIPAddress(L"1.1.1.1"), kAbuseClock + 5, 4));

    std::vector<IpWatchItem> items = monitor.getWatchItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].address.toString(), L"1.1.1.1");
    EXPECT_EQ(items[0].failedLoginAttempts, 4);
    EXPECT_EQ(items[0].lastLoginAttempt, kAbuseClock + 5);

    // One address, whatever its written form.
    IpWatchItem item(CIPAddress(L"9.9.9.9"), 1, 99);
    ASSERT_TRUE(monitor.getWatchItem(CIPAddress(L"0:0::1"), item));
    EXPECT_EQ(item.failedLoginAttempts, 2);
    IpWatchItem untouched(CIPAddress(L"9.9.9.9"), 1, 99);
    EXPECT_FALSE(monitor.getWatchItem(CIPAddress(L"2.2.2.2"), untouched));
    EXPECT_EQ(untouched.failedLoginAttempts, 99);

    monitor.removeWatchItem(CIPAddress(L"::ffff:1.1.1.1"));
    items = monitor.getWatchItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].address.toString(), L"::1");
    monitor.clearWatchItems();
    EXPECT_TRUE(monitor.getWatchItems().empty());

    const std::int64_t before = std::time(nullptr);
    const IpWatchItem fresh(CIPAddress(L"3.3.3.3"));
    EXPECT_GE(fresh.lastLoginAttempt, before);
    EXPECT_EQ(fresh.failedLoginAttempts, 0);
}

TEST(IPAbuseMonitorTest, ResetForgetsItemsOlderThanResetMinutes) {
    CIPAbuseMonitor monitor;
    monitor.setResetMinutes(5);
    monitor.saveWatchItem(IpWatchItem(CIPAddress(L"1.1.1.1"), kAbuseClock, 1));
    monitor.saveWatchItem(IpWatchItem(CIPAddress(L"2.2.2.2"), kAbuseClock + 1, 1));
    monitor.saveWatchItem(IpWatchItem(CIPAddress(L"3.3.3.3"), kAbuseClock - 10, 1));

    monitor.resetExpiredWatchItems(kAbuseClock + 300);
    std::vector<IpWatchItem> items = monitor.getWatchItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].address.toString(), L"1.1.1.1");
    EXPECT_EQ(items[1].address.toString(), L"2.2.2.2");

    monitor.resetExpiredWatchItems(kAbuseClock + 301);
    items = monitor.getWatchItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].address.toString(), L"2.2.2.2");

    monitor.setResetMinutes(0);
    monitor.saveWatchItem(IpWatchItem(CIPAddress(L"4.4.4.4"), kAbuseClock + 400, 1));
    monitor.resetExpiredWatchItems(kAbuseClock + 400);
    EXPECT_EQ(monitor.getWatchItems().size(), 1u);
    monitor.resetExpiredWatchItems(kAbuseClock + 401);
    EXPECT_TRUE(monitor.getWatchItems().empty());
}

TEST(IPAbuseMonitorTest, RecordFailedLoginCountsAndForgetsPastTheLimit) {
    CIPAbuseMonitor monitor;
    monitor.setMaxFailedLogins(2);
    const CIPAddress address(L"192.0.2.7");
    FailedLoginCount first = monitor.recordFailedLogin(address, L"bob", kAbuseClock, false);
    EXPECT_FALSE(first.limitPassed);
    EXPECT_EQ(first.item.failedLoginAttempts, 1);
    EXPECT_EQ(first.item.lastLoginAttempt, kAbuseClock);
    EXPECT_FALSE(monitor.recordFailedLogin(address, L"bob", kAbuseClock + 3, false).limitPassed);
    IpWatchItem stored;
    ASSERT_TRUE(monitor.getWatchItem(address, stored));
    EXPECT_EQ(stored.failedLoginAttempts, 2);
    EXPECT_EQ(stored.lastLoginAttempt, kAbuseClock + 3);

    const FailedLoginCount third = monitor.recordFailedLogin(address, L"bob", kAbuseClock + 4, false);
    EXPECT_TRUE(third.limitPassed);
    EXPECT_EQ(third.item.failedLoginAttempts, 3);
    EXPECT_FALSE(monitor.getWatchItem(address, stored)); // starts again from zero

    // Passing the limit on request (a banned name) counts as the first failure.
    const FailedLoginCount banned = monitor.recordFailedLogin(CIPAddress(L"::1"), L"bob", kAbuseClock, true);
    EXPECT_TRUE(banned.limitPassed);
    EXPECT_EQ(banned.item.failedLoginAttempts, 1);
    EXPECT_TRUE(monitor.getWatchItems().empty());
}

TEST(IPAbuseMonitorTest, RecordFailedLoginCountsEverySimultaneousFailure) {
    CIPAbuseMonitor monitor;
    monitor.setMaxFailedLogins(99);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 250;
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&monitor, &passed, t] {
            for (int i = 0; i < kPerThread; ++i) {
                if (monitor.recordFailedLogin(CIPAddress(L"192.0.2.7"), L"bob", kAbuseClock + i, false).limitPassed)
                    ++passed;
                if (i < 30) // one address in two written forms
                    monitor.recordFailedLogin(CIPAddress(t % 2 == 0 ? L"2001:db8::1" : L"2001:DB8:0::1"), L"bob", kAbuseClock, false);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // 2000 failures with a limit of 99: every hundredth passes it.
    EXPECT_EQ(passed.load(), kThreads * kPerThread / 100);
    EXPECT_FALSE(monitor.getWatchItems().empty());
    IpWatchItem item;
    EXPECT_FALSE(monitor.getWatchItem(CIPAddress(L"192.0.2.7"), item)); // 2000 is a multiple of 100
    ASSERT_TRUE(monitor.getWatchItem(CIPAddress(L"2001:db8::1"), item));
    EXPECT_EQ(item.failedLoginAttempts, kThreads * 30 % 100);
}

TEST(IPAbuseMonitorTest, AssignmentCopiesEverythingAndEqualityComparesIt) {
    CIPAbuseMonitor source;
    source.setEnabled(true);
    source.setMaxFailedLogins(4);
    source.setBlockTime(30);
    source.setBannedUsersText(L"root");
    source.setCountriesText(L"DE");
    source.saveWatchItem(IpWatchItem(CIPAddress(L"1.1.1.1"), kAbuseClock, 2));

    CIPAbuseMonitor target;
    EXPECT_FALSE(target == source);
    target = source;
    EXPECT_TRUE(target == source);
    EXPECT_TRUE(target.isEnabled());
    EXPECT_EQ(target.getMaxFailedLogins(), 4);
    EXPECT_TRUE(target.isUserBanned(L"ROOT"));
    EXPECT_EQ(target.getWatchItems().size(), 1u);

    const CIPAbuseMonitor copy(source);
    EXPECT_TRUE(copy == source);

    target.setResetMinutes(1);
    EXPECT_FALSE(target == source);
    target = source;
    target.saveWatchItem(IpWatchItem(CIPAddress(L"1.1.1.2"), kAbuseClock, 2));
    EXPECT_FALSE(target == source);
    target = source;
    target.setCountriesText(L"DE, FR");
    EXPECT_FALSE(target == source);
}

} // namespace
