#include "shared/Net/IPAccessManager.h"

#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr std::int64_t kAccessClock = 1700000000;

CIpAccessEntry range(const wchar_t* from, const wchar_t* to, std::int32_t blockFor) {
    CIpAccessEntry entry(IpAccessType::Range, CIPAddress(from), CIPAddress(to));
    entry.setBlockFor(blockFor);
    return entry;
}

CIpAccessEntry single(const wchar_t* address, std::int32_t blockFor, std::int64_t since = kAccessClock) {
    CIpAccessEntry entry(CIPAddress(address), blockFor);
    entry.setBlockedSince(since);
    return entry;
}

IpAccessCheck check(const CIPAccessManager& list, const wchar_t* address) {
    return list.checkAddress(CIPAddress(address));
}

TEST(IPAccessManagerTest, NewListIsDenyListedAndEmpty) {
    CIPAccessManager list;
    EXPECT_TRUE(list.isDenyListed());
    EXPECT_TRUE(list.getEntries().empty());
    EXPECT_EQ(check(list, L"1.2.3.4"), IpAccessCheck::NotListed);
    list.setDenyListed(false);
    EXPECT_EQ(check(list, L"1.2.3.4"), IpAccessCheck::Denied);
}

TEST(IPAccessManagerTest, DenyListedModeVerdicts) {
    CIPAccessManager list;
    list.addEntry(range(L"10.0.0.0", L"10.0.0.255", CIpAccessEntry::kBlockForever), false);
    list.addEntry(single(L"10.0.0.5", CIpAccessEntry::kNeverBlock), false);
    list.addEntry(single(L"2001:db8::7", CIpAccessEntry::kNeverBlock), false);

    // A matching item that is not "Never Block" denies, whatever the order.
    EXPECT_EQ(check(list, L"10.0.0.5"), IpAccessCheck::Denied);
    EXPECT_EQ(check(list, L"10.0.0.6"), IpAccessCheck::Denied);
    EXPECT_EQ(check(list, L"::ffff:10.0.0.6"), IpAccessCheck::Denied);
    EXPECT_EQ(check(list, L"11.0.0.1"), IpAccessCheck::NotListed);
    // Matches that are all "Never Block" allow explicitly; the address
    // matches in any of its written forms.
    EXPECT_EQ(check(list, L"2001:0db8:0:0::7"), IpAccessCheck::AllowListed);

    CIPAccessManager onlyNeverBlock;
    onlyNeverBlock.addEntry(single(L"10.0.0.5", CIpAccessEntry::kNeverBlock), false);
    EXPECT_EQ(check(onlyNeverBlock, L"10.0.0.5"), IpAccessCheck::AllowListed);
    EXPECT_EQ(check(onlyNeverBlock, L"10.0.0.4"), IpAccessCheck::NotListed);
}

TEST(IPAccessManagerTest, AllowListedModeVerdictsAndTimedBlockExpiry) {
    logtest::LogCapture log(L"server", log4cxx::Level::getDebug());
    CIPAccessManager list;
    list.setDenyListed(false);
    list.addEntry(range(L"10.0.0.0", L"10.0.0.255", CIpAccessEntry::kBlockForever), false);
    list.addEntry(single(L"10.0.0.7", 30, kAccessClock), false);

    EXPECT_EQ(check(list, L"10.0.0.7"), IpAccessCheck::Denied);
    EXPECT_EQ(check(list, L"10.0.0.8"), IpAccessCheck::AllowListed);
    EXPECT_EQ(check(list, L"11.0.0.1"), IpAccessCheck::Denied);
    EXPECT_EQ(check(list, L"::a00:8"), IpAccessCheck::Denied); // another family is not listed

    list.expireEntries(kAccessClock + 30 * 60);
    EXPECT_EQ(check(list, L"10.0.0.7"), IpAccessCheck::Denied);
    EXPECT_EQ(log.size(), 0u);

    list.expireEntries(kAccessClock + 30 * 60 + 1);
    EXPECT_EQ(check(list, L"10.0.0.7"), IpAccessCheck::AllowListed);
    // The item stays as a plain allow entry.
    const std::vector<CIpAccessEntry> entries = list.getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].getAddress().toString(), L"10.0.0.7");
    EXPECT_EQ(entries[1].getBlockFor(), CIpAccessEntry::kBlockForever);
    EXPECT_EQ(entries[1].getBlockedSince(), 0);
    EXPECT_EQ(log.count(L"SYSTEM Block time for '10.0.0.7' has expired - removing from block list"), 1u);
}

TEST(IPAccessManagerTest, DenyListedExpiryRemovesElapsedBlocksOnly) {
    logtest::LogCapture log(L"server", log4cxx::Level::getDebug());
    CIPAccessManager list;
    list.addEntry(single(L"1.1.1.1", 1, kAccessClock), false);
    CIpAccessEntry timedRange = range(L"2.2.2.0", L"2.2.2.9", 2);
    timedRange.setBlockedSince(kAccessClock);
    list.addEntry(timedRange, false);
    list.addEntry(single(L"3.3.3.3", CIpAccessEntry::kBlockForever, 0), false);
    list.addEntry(single(L"4.4.4.4", CIpAccessEntry::kNeverBlock, 0), false);
    list.addEntry(single(L"5.5.5.5", 0, kAccessClock), false);

    list.expireEntries(kAccessClock + 60); // equal to the block time: still blocked
    EXPECT_EQ(list.getEntries().size(), 4u); // the 0-minute block has elapsed
    EXPECT_EQ(check(list, L"1.1.1.1"), IpAccessCheck::Denied);
    EXPECT_EQ(check(list, L"5.5.5.5"), IpAccessCheck::NotListed);

    list.expireEntries(kAccessClock + 121);
    std::vector<std::wstring> left;
    for (const CIpAccessEntry& entry : list.getEntries())
        left.push_back(entry.getAddressText());
    EXPECT_EQ(left, (std::vector<std::wstring>{L"3.3.3.3", L"4.4.4.4"}));
    EXPECT_EQ(log.count(L"SYSTEM Block time for '1.1.1.1' has expired - removing from block list"), 1u);
    EXPECT_EQ(log.count(L"SYSTEM Block time for range '2.2.2.0 - 2.2.2.9' has expired - removing from block list"),
              1u);
}

TEST(IPAccessManagerTest, BlockTimeElapsedTest) {
    CIpAccessEntry entry = single(L"1.2.3.4", 1, kAccessClock);
    EXPECT_FALSE(checkIfBlockTimeElapsed(entry, kAccessClock + 60));
    EXPECT_EQ(entry.getBlockFor(), 1);
    EXPECT_TRUE(checkIfBlockTimeElapsed(entry, kAccessClock + 61));
    EXPECT_EQ(entry.getBlockFor(), CIpAccessEntry::kBlockForever);
    EXPECT_EQ(entry.getBlockedSince(), 0);
    EXPECT_FALSE(checkIfBlockTimeElapsed(entry, kAccessClock * 2));

    CIpAccessEntry neverBlock = single(L"1.2.3.4", CIpAccessEntry::kNeverBlock, 0);
    EXPECT_FALSE(checkIfBlockTimeElapsed(neverBlock, kAccessClock));
}

TEST(IPAccessManagerTest, AddWithAndWithoutReplace) {
    CIPAccessManager list;
    CIpAccessEntry first = single(L"10.0.0.1", 5, 100);
    first.setNote(L"first");
    CIpAccessEntry second = single(L"10.0.0.1", 10, 200);
    second.setNote(L"second");

    EXPECT_EQ(list.addEntry(first, false), kIpEntryAdded);
    EXPECT_EQ(list.addEntry(second, false), kIpEntryExists);
    ASSERT_EQ(list.getEntries().size(), 1u);
    EXPECT_EQ(list.getEntries()[0].getNote(), L"first");

    list.addAddress(CIPAddress(L"10.0.0.9"), false);
    EXPECT_EQ(list.addEntry(CIpAccessEntry(second), true), kIpEntryReplaced);
    const std::vector<CIpAccessEntry> entries = list.getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].getNote(), L"second"); // replaced in place
    EXPECT_EQ(entries[0].getBlockedSince(), 200);
    EXPECT_EQ(entries[0].getBlockFor(), 10);
    EXPECT_EQ(entries[1].getAddress().toString(), L"10.0.0.9");
    EXPECT_EQ(entries[1].getBlockFor(), CIpAccessEntry::kBlockForever);

    // A range with the same first address is another item.
    EXPECT_EQ(list.addRange(CIPAddress(L"10.0.0.1"), CIPAddress(L"10.0.0.3"), IpAccessType::Range, false),
              kIpEntryAdded);
    EXPECT_EQ(list.getEntries().size(), 3u);
}

TEST(IPAccessManagerTest, LookupsRemovalAndMode) {
    CIPAccessManager list;
    list.addEntry(range(L"10.0.0.0", L"10.0.0.255", 7), false);
    list.addEntry(single(L"10.0.0.5", CIpAccessEntry::kNeverBlock), false);
    list.addEntry(single(L"::1", 3), false);

    CIpAccessEntry found = single(L"9.9.9.9", 99);
    ASSERT_TRUE(list.findEntryFor(CIPAddress(L"10.0.0.5"), found));
    EXPECT_TRUE(found.isRange()); // the first match in list order
    EXPECT_EQ(found.getBlockFor(), 7);
    EXPECT_TRUE(list.findEntryFor(CIPAddress(L"0:0::1"), found));
    EXPECT_EQ(found.getBlockFor(), 3);

    CIpAccessEntry untouched = single(L"9.9.9.9", 99);
    EXPECT_FALSE(list.findEntryFor(CIPAddress(L"11.0.0.1"), untouched));
    EXPECT_EQ(untouched.getBlockFor(), 99);

    CIpAccessEntry probe(CIPAddress(L"10.0.0.5"));
    EXPECT_TRUE(list.containsEntry(probe));
    ASSERT_TRUE(list.getEntry(probe));
    EXPECT_EQ(probe.getBlockFor(), CIpAccessEntry::kNeverBlock);
    EXPECT_EQ(probe.getBlockedSince(), kAccessClock);

    EXPECT_FALSE(list.removeEntry(CIpAccessEntry(CIPAddress(L"10.0.0.6"))));
    EXPECT_EQ(list.getEntries().size(), 3u);
    EXPECT_TRUE(list.removeEntry(CIpAccessEntry(CIPAddress(L"10.0.0.5"))));
    ASSERT_EQ(list.getEntries().size(), 2u);
    EXPECT_TRUE(list.getEntries()[0].isRange());
    EXPECT_EQ(list.getEntries()[1].getAddress().toString(), L"::1");

    list.setDenyListed(false);
    EXPECT_EQ(list.getEntries().size(), 2u);
    list.clear();
    EXPECT_TRUE(list.getEntries().empty());
    EXPECT_FALSE(list.isDenyListed());
}

TEST(IPAccessManagerTest, AssignmentAndCopyTakeListAndMode) {
    CIPAccessManager source;
    source.setDenyListed(false);
    source.addEntry(single(L"1.2.3.4", 5), false);

    CIPAccessManager target;
    target.addEntry(single(L"9.9.9.9", 5), false);
    target = source;
    EXPECT_FALSE(target.isDenyListed());
    ASSERT_EQ(target.getEntries().size(), 1u);
    EXPECT_EQ(target.getEntries()[0].getAddress().toString(), L"1.2.3.4");

    // The copy is independent of its source.
    source.clear();
    EXPECT_EQ(target.getEntries().size(), 1u);
    const CIPAccessManager copy(target);
    EXPECT_FALSE(copy.isDenyListed());
    EXPECT_EQ(copy.getEntries().size(), 1u);

    target = target;
    EXPECT_EQ(target.getEntries().size(), 1u);
}

TEST(IPAccessManagerTest, ConcurrentWritersAndReaders) {
    CIPAccessManager list;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&list, t] {
            for (int i = 0; i < kPerThread; ++i) {
                CIPAddress address;
                address.setFromOctets(10, static_cast<unsigned>(t), static_cast<unsigned>(i), 1);
                EXPECT_EQ(list.addAddress(address, false), kIpEntryAdded);
                EXPECT_EQ(list.checkAddress(address), IpAccessCheck::Denied);
                list.addAddress(CIPAddress(L"192.0.2.1"), true);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(list.getEntries().size(), static_cast<std::size_t>(kThreads * kPerThread + 1));
}

} // namespace
