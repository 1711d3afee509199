#include "shared/Net/IpAccessEntry.h"

#include "shared/Common/TimeValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <sstream>

namespace {

struct EntryParseCase {
    const wchar_t* text;
    bool ok;
    IpRangeKind kind;
    const wchar_t* start;
    const wchar_t* end;
    const wchar_t* cidrText;
};

class ParseRangeTest : public ::testing::TestWithParam<EntryParseCase> {};

TEST_P(ParseRangeTest, ParsesTextIntoRange) {
    const EntryParseCase& c = GetParam();
    CIpRange range;
    ASSERT_EQ(CIpAccessEntry::parseRange(range, c.text), c.ok) << c.text;
    if (!c.ok)
        return;
    EXPECT_EQ(range.kind, c.kind);
    EXPECT_EQ(range.start.toString(), c.start);
    EXPECT_EQ(range.end.isEmpty() ? L"" : range.end.toString(), c.end);
    EXPECT_EQ(range.cidrText, c.cidrText);
}

constexpr IpRangeKind S = IpRangeKind::Single;
constexpr IpRangeKind F = IpRangeKind::FromTo;
constexpr IpRangeKind C = IpRangeKind::Cidr;

INSTANTIATE_TEST_SUITE_P(
    Table, ParseRangeTest,
    ::testing::Values(
        EntryParseCase{L"10.0.0.0/8", true, C, L"10.0.0.0", L"10.255.255.255", L"10.0.0.0/8"},
        EntryParseCase{L"10.1.2.3\\8", true, C, L"10.0.0.0", L"10.255.255.255", L"10.1.2.3/8"},
        EntryParseCase{L"192.168.1.7/32", true, C, L"192.168.1.7", L"192.168.1.7", L"192.168.1.7/32"},
        EntryParseCase{L"192.168.1.7/0", true, C, L"0.0.0.0", L"255.255.255.255", L"192.168.1.7/0"},
        EntryParseCase{L"10.0.0.0/008", true, C, L"10.0.0.0", L"10.255.255.255", L"10.0.0.0/8"},
        EntryParseCase{L"172.16.5.4/12", true, C, L"172.16.0.0", L"172.31.255.255", L"172.16.5.4/12"},
        EntryParseCase{L"2001:db8::/32", true, C, L"2001:db8::", L"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff",
                  L"2001:db8::/32"},
        EntryParseCase{L"2001:db8::1/128", true, C, L"2001:db8::1", L"2001:db8::1", L"2001:db8::1/128"},
        EntryParseCase{L"2001:db8::1/0128", true, C, L"2001:db8::1", L"2001:db8::1", L"2001:db8::1/128"},
        EntryParseCase{L"::/0", true, C, L"::", L"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", L"::/0"},
        EntryParseCase{L"fe80::1%3/64", true, C, L"fe80::", L"fe80::ffff:ffff:ffff:ffff", L"fe80::1/64"},
        // An IPv4-mapped block is the IPv4 block.
        EntryParseCase{L"::ffff:10.9.8.7/104", true, C, L"10.0.0.0", L"10.255.255.255", L"10.9.8.7/8"},
        EntryParseCase{L"::ffff:10.9.8.7/128", true, C, L"10.9.8.7", L"10.9.8.7", L"10.9.8.7/32"},
        EntryParseCase{L"1.2.3.4 - 1.2.3.9", true, F, L"1.2.3.4", L"1.2.3.9", L""},
        EntryParseCase{L"::1-::ff", true, F, L"::1", L"::ff", L""},
        EntryParseCase{L"1.2.3.4", true, S, L"1.2.3.4", L"", L""},
        EntryParseCase{L" fe80::7%eth0 ", true, S, L"fe80::7", L"", L""},
        EntryParseCase{L"10.0.0.0/33", false, S, L"", L"", L""},
        EntryParseCase{L"10.0.0.0/123", false, S, L"", L"", L""},
        EntryParseCase{L"10.0.0.0/", false, S, L"", L"", L""},
        EntryParseCase{L"10.0.0.0/8a", false, S, L"", L"", L""},
        EntryParseCase{L"10.0.0.0/+8", false, S, L"", L"", L""},
        EntryParseCase{L"10.0.0.0/-1", false, S, L"", L"", L""},
        EntryParseCase{L"bad/8", false, S, L"", L"", L""},
        EntryParseCase{L"2001:db8::/129", false, S, L"", L"", L""},
        EntryParseCase{L"2001:db8::/1280", false, S, L"", L"", L""},
        EntryParseCase{L"::ffff:10.0.0.0/64", false, S, L"", L"", L""},
        EntryParseCase{L"1.2.3.4-x", false, S, L"", L"", L""},
        EntryParseCase{L"x-1.2.3.4", false, S, L"", L"", L""},
        EntryParseCase{L"1.2.3", false, S, L"", L"", L""},
        EntryParseCase{L"", false, S, L"", L"", L""}));

TEST(IpRangeTest, FailedCidrParseLeavesRangeAsItWas) {
    CIpRange range;
    ASSERT_TRUE(CIpAccessEntry::parseRange(range, L"10.0.0.0/8"));
    const CIpRange before = range;
    for (const wchar_t* bad : {L"10.0.0.0/33", L"10.0.0.0/x", L"nonsense/8"}) {
        EXPECT_FALSE(CIpAccessEntry::parseRange(range, bad)) << bad;
        EXPECT_EQ(range.start.toString(), before.start.toString());
        EXPECT_EQ(range.end.toString(), before.end.toString());
        EXPECT_EQ(range.cidrText, before.cidrText);
        EXPECT_EQ(range.kind, IpRangeKind::Cidr);
    }
}

TEST(IpRangeTest, ReusedRangeKeepsNothingOfAnEarlierParse) {
    CIpRange range;
    ASSERT_TRUE(CIpAccessEntry::parseRange(range, L"10.0.0.0/8"));
    ASSERT_TRUE(CIpAccessEntry::parseRange(range, L"10.0.0.7"));
    EXPECT_TRUE(range.end.isEmpty());
    EXPECT_TRUE(range.cidrText.empty());
    const CIpAccessEntry entry(range);
    EXPECT_EQ(entry.getType(), IpAccessType::Single);
    EXPECT_TRUE(entry.getAddressTo().isEmpty());
    ASSERT_TRUE(CIpAccessEntry::parseRange(range, L"10.0.0.0/8"));
    ASSERT_TRUE(CIpAccessEntry::parseRange(range, L"10.0.0.1-10.0.0.2"));
    EXPECT_TRUE(range.cidrText.empty());
}

TEST(IpRangeTest, TryParseGivesNothingForBadText) {
    EXPECT_FALSE(CIpAccessEntry::tryParseRange(L"300.1.1.1").has_value());
    const std::optional<CIpRange> range = CIpAccessEntry::tryParseRange(L"1.2.3.4-1.2.3.9");
    ASSERT_TRUE(range.has_value());
    EXPECT_TRUE(range->isRange());
}

TEST(IpRangeTest, RangeTextByKind) {
    CIpRange range;
    ASSERT_TRUE(CIpAccessEntry::parseRange(range, L"1.2.3.4 - 1.2.3.9"));
    EXPECT_EQ(CIpAccessEntry::getRangeText(range), L"1.2.3.4-1.2.3.9");
    ASSERT_TRUE(CIpAccessEntry::parseRange(range, L"10.1.2.3/8"));
    EXPECT_EQ(CIpAccessEntry::getRangeText(range), L"10.1.2.3/8");

    CIpRange single;
    ASSERT_TRUE(CIpAccessEntry::parseRange(single, L"::1"));
    EXPECT_EQ(CIpAccessEntry::getRangeText(single), L"::1");

    CIpRange emptyEnds;
    emptyEnds.kind = IpRangeKind::FromTo;
    EXPECT_EQ(CIpAccessEntry::getRangeText(emptyEnds), L"0.0.0.0-0.0.0.0");
}

TEST(IpRangeTest, RangeListSkipsEmptyBadAndRepeatedPieces) {
    const std::vector<CIpRange> ranges =
        CIpAccessEntry::parseRangeList(L"1.1.1.1,,1.1.1.1, 2.2.2.2-2.2.2.9,bad,10.0.0.0/8,10.0.0.0-10.255.255.255", L",");
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(CIpAccessEntry::joinRangeTexts(ranges, L","), L"1.1.1.1,2.2.2.2-2.2.2.9,10.0.0.0/8");
    EXPECT_EQ(CIpAccessEntry::joinRangeTexts(ranges, L"; "), L"1.1.1.1; 2.2.2.2-2.2.2.9; 10.0.0.0/8");

    std::wostringstream out;
    out << ranges;
    EXPECT_EQ(out.str(), L"1.1.1.1,2.2.2.2-2.2.2.9,10.0.0.0/8");

    EXPECT_TRUE(CIpAccessEntry::parseRangeList(L",,,", L",").empty());
}

struct ContainsCase {
    const wchar_t* range;
    const wchar_t* address;
    bool contained;
};

class RangeContainsTest : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(RangeContainsTest, ComparesByFamilyAndValue) {
    const ContainsCase& c = GetParam();
    const std::optional<CIpRange> range = CIpAccessEntry::tryParseRange(c.range);
    ASSERT_TRUE(range.has_value()) << c.range;
    EXPECT_EQ(CIpAccessEntry::rangeContains(*range, CIPAddress(c.address)), c.contained)
        << c.range << " / " << c.address;
    // The entry made from the range gives the same answer.
    EXPECT_EQ(CIpAccessEntry(*range).matches(CIPAddress(c.address)), c.contained) << c.range << " / " << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RangeContainsTest,
    ::testing::Values(ContainsCase{L"10.0.0.0/8", L"10.20.30.40", true},
                      ContainsCase{L"10.0.0.0/8", L"10.0.0.0", true},
                      ContainsCase{L"10.0.0.0/8", L"10.255.255.255", true},
                      ContainsCase{L"10.0.0.0/8", L"9.255.255.255", false},
                      ContainsCase{L"10.0.0.0/8", L"11.0.0.0", false},
                      ContainsCase{L"10.0.0.0/8", L"::ffff:10.0.0.1", true},
                      ContainsCase{L"0.0.0.0/0", L"255.255.255.255", true},
                      ContainsCase{L"0.0.0.0/0", L"::1", false},
                      ContainsCase{L"0.0.0.0-255.255.255.255", L"2001:db8::1", false},
                      ContainsCase{L"::/0", L"1.2.3.4", false},
                      ContainsCase{L"::-::ffff", L"0.0.0.1", false},
                      ContainsCase{L"::-::ffff", L"::1", true},
                      ContainsCase{L"::/0", L"ffff::1", true},
                      ContainsCase{L"2001:db8::/32", L"2001:db8:1::5", true},
                      ContainsCase{L"2001:db8::/32", L"2001:db9::", false},
                      ContainsCase{L"2001:db8::/32", L"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", false},
                      ContainsCase{L"2001:db8::1-2001:db8::9", L"2001:DB8::9", true},
                      ContainsCase{L"1.2.3.4-1.2.3.9", L"1.2.3.10", false},
                      ContainsCase{L"1.2.3.9-1.2.3.4", L"1.2.3.5", false},
                      ContainsCase{L"::1", L"0:0::1", true},
                      ContainsCase{L"1.2.3.4", L"1.2.3.5", false},
                      ContainsCase{L"1.2.3.4", L"::ffff:1.2.3.4", true}));

TEST(IpRangeTest, RangeWithBadTextContainsNothing) {
    CIpRange range;
    range.kind = IpRangeKind::FromTo;
    range.start.setAddress(L"nonsense");
    range.end.setAddress(L"10.0.0.9");
    EXPECT_FALSE(CIpAccessEntry::rangeContains(range, CIPAddress(L"0.0.0.1")));
    CIpRange emptySingle;
    EXPECT_FALSE(CIpAccessEntry::rangeContains(emptySingle, CIPAddress()));
}

struct CidrBlocksCase {
    const wchar_t* range;
    std::vector<std::wstring> blocks;
};

class RangeToCidrBlocksTest : public ::testing::TestWithParam<CidrBlocksCase> {};

TEST_P(RangeToCidrBlocksTest, CoversRangeExactly) {
    const std::optional<CIpRange> range = CIpAccessEntry::tryParseRange(GetParam().range);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(CIpAccessEntry::rangeToCidrBlocks(*range), GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RangeToCidrBlocksTest,
    ::testing::Values(
        CidrBlocksCase{L"10.0.0.1-10.0.0.6", {L"10.0.0.1/32", L"10.0.0.2/31", L"10.0.0.4/31", L"10.0.0.6/32"}},
        CidrBlocksCase{L"10.0.0.0-10.0.0.255", {L"10.0.0.0/24"}},
        CidrBlocksCase{L"10.0.0.9-10.0.0.9", {L"10.0.0.9/32"}},
        CidrBlocksCase{L"10.0.0.9-10.0.0.1", {L"10.0.0.9/32"}},
        CidrBlocksCase{L"0.0.0.0-255.255.255.255", {L"0.0.0.0/0"}},
        CidrBlocksCase{L"255.255.255.254-255.255.255.255", {L"255.255.255.254/31"}},
        CidrBlocksCase{L"10.0.0.255-10.0.1.0", {L"10.0.0.255/32", L"10.0.1.0/32"}},
        CidrBlocksCase{L"2001:db8::1-2001:db8::6",
                       {L"2001:db8::1/128", L"2001:db8::2/127", L"2001:db8::4/127", L"2001:db8::6/128"}},
        CidrBlocksCase{L"::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {L"::/0"}},
        CidrBlocksCase{L"1.2.3.4-::1", {}}));

// Random IPv4 ranges: the blocks are aligned, contiguous and cover exactly
// the range.
TEST(IpRangeTest, CidrBlocksOfRandomRangesAreExactCovers) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::uint32_t> any;
    for (int round = 0; round < 300; ++round) {
        std::uint32_t a = any(random);
        std::uint32_t b = round % 2 == 0 ? a + (any(random) % 5000) : any(random);
        if (b < a)
            std::swap(a, b);
        CIpRange range;
        range.kind = IpRangeKind::FromTo;
        range.start.setFromNumber(a);
        range.end.setFromNumber(b);

        const std::vector<std::wstring> blocks = CIpAccessEntry::rangeToCidrBlocks(range);
        ASSERT_FALSE(blocks.empty());
        std::uint64_t next = a;
        for (const std::wstring& block : blocks) {
            const std::optional<CIpRange> parsed = CIpAccessEntry::tryParseRange(block);
            ASSERT_TRUE(parsed.has_value()) << block;
            EXPECT_EQ(parsed->cidrText, block) << "block not aligned";
            EXPECT_EQ(parsed->start.toIPv4Number(), next) << block;
            next = static_cast<std::uint64_t>(parsed->end.toIPv4Number()) + 1;
        }
        EXPECT_EQ(next, static_cast<std::uint64_t>(b) + 1);
        EXPECT_LE(blocks.size(), 62u);
    }
}

struct PrefixCase {
    const wchar_t* text;
    bool valid;
    unsigned long value;
};

TEST(IpRangeTest, PrefixLengthRule) {
    const PrefixCase cases[] = {
        {L"8", true, 8},     {L"008", true, 8},    {L"0", true, 0},     {L"32", true, 32},  {L"032", true, 32},
        {L"33", false, 33},  {L"123", false, 123}, {L"", false, 0},     {L"8a", false, 0},  {L" 8", false, 0},
        {L"-1", false, 0},
    };
    for (const PrefixCase& c : cases) {
        unsigned long value = 999;
        EXPECT_EQ(CIpAccessEntry::isValidPrefixLength(c.text, value), c.valid) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(IpAccessEntryTest, ConstructorsSetTypeEndsAndDefaults) {
    const std::int64_t before = std::time(nullptr);

    const CIpAccessEntry fromRange(*CIpAccessEntry::tryParseRange(L"10.0.0.0/30"));
    EXPECT_EQ(fromRange.getType(), IpAccessType::Range);
    EXPECT_EQ(fromRange.getAddress().toString(), L"10.0.0.0");
    EXPECT_EQ(fromRange.getAddressTo().toString(), L"10.0.0.3");
    EXPECT_EQ(fromRange.getBlockFor(), CIpAccessEntry::kBlockForever);
    EXPECT_TRUE(fromRange.getNote().empty());
    EXPECT_GE(fromRange.getBlockedSince(), before);
    EXPECT_LE(fromRange.getBlockedSince(), std::time(nullptr));

    const CIpAccessEntry fromSingle(*CIpAccessEntry::tryParseRange(L"10.0.0.7"));
    EXPECT_EQ(fromSingle.getType(), IpAccessType::Single);
    EXPECT_TRUE(fromSingle.getAddressTo().isEmpty());

    const CIpAccessEntry timed(CIPAddress(L"1.2.3.4"), 30);
    EXPECT_EQ(timed.getType(), IpAccessType::Single);
    EXPECT_EQ(timed.getBlockFor(), 30);

    const CIpAccessEntry typed(IpAccessType::Range, CIPAddress(L"1.1.1.1"), CIPAddress(L"1.1.1.9"));
    EXPECT_EQ(typed.getAddressText(), L"1.1.1.1 to 1.1.1.9");
    EXPECT_EQ(timed.getAddressText(), L"1.2.3.4");
    EXPECT_EQ(CIpAccessEntry().getAddressText(), L"0.0.0.0");
}

TEST(IpAccessEntryTest, SameItemNeedsSameTypeAndEnds) {
    const CIpAccessEntry single(CIPAddress(L"10.0.0.1"), 5);
    CIpAccessEntry other(CIPAddress(L"10.0.0.1"));
    other.setNote(L"different note");
    EXPECT_TRUE(single.isSameItem(other));
    EXPECT_FALSE(single.isSameItem(CIpAccessEntry(IpAccessType::Range, CIPAddress(L"10.0.0.1"), CIPAddress())));
    EXPECT_FALSE(single.isSameItem(CIpAccessEntry(CIPAddress(L"10.0.0.2"))));
}

TEST(IpAccessEntryTest, ExpiryText) {
    CIpAccessEntry entry(CIPAddress(L"1.2.3.4"));
    entry.setBlockedSince(1700000000);
    entry.setBlockFor(CIpAccessEntry::kNeverBlock);
    EXPECT_EQ(entry.getExpiryText(true), L"Never");
    EXPECT_EQ(entry.getExpiryText(false), L"Never");
    entry.setBlockFor(CIpAccessEntry::kBlockForever);
    EXPECT_EQ(entry.getExpiryText(true), L"Forever");
    EXPECT_EQ(entry.getExpiryText(false), L"Never");
    entry.setBlockFor(30);
    EXPECT_EQ(entry.getExpiryText(true), formatDateTimeForLocale(1700000000 + 1800, false));
    EXPECT_NE(entry.getExpiryText(true), formatDateTimeForLocale(1700000000, false));
    EXPECT_EQ(entry.getBlockedSinceText(), formatDateTimeForLocale(1700000000, false));
}

CIpAccessEntry makeEntry(const wchar_t* from, const wchar_t* to, std::int64_t since, std::int32_t blockFor,
                         const wchar_t* note) {
    CIpAccessEntry entry(to[0] == 0 ? IpAccessType::Single : IpAccessType::Range, CIPAddress(from), CIPAddress(to));
    entry.setBlockedSince(since);
    entry.setBlockFor(blockFor);
    entry.setNote(note);
    return entry;
}

std::vector<std::wstring> texts(const std::vector<CIpAccessEntry>& entries) {
    std::vector<std::wstring> out;
    for (const CIpAccessEntry& entry : entries)
        out.push_back(entry.getAddressText());
    return out;
}

TEST(IpAccessEntryTest, OrderingsSortByTheirKeys) {
    std::vector<CIpAccessEntry> entries = {
        makeEntry(L"10.0.0.2", L"", 40, 30, L"b"),
        makeEntry(L"10.0.0.10", L"", 10, -1, L"a"),
        makeEntry(L"2001:db8::1", L"", 30, -2, L"a"),
        makeEntry(L"10.0.0.2", L"10.0.0.5", 20, 0, L"c"),
        makeEntry(L"9.0.0.0", L"10.0.0.3", 50, 5, L"b"),
    };

    std::sort(entries.begin(), entries.end(), IpAccessEntryOrder::byAddress);
    EXPECT_EQ(texts(entries), (std::vector<std::wstring>{L"9.0.0.0 to 10.0.0.3", L"10.0.0.2",
                                                         L"10.0.0.2 to 10.0.0.5", L"10.0.0.10", L"2001:db8::1"}));
    std::sort(entries.begin(), entries.end(), IpAccessEntryOrder::byAddressDescending);
    EXPECT_EQ(texts(entries).front(), L"2001:db8::1");
    EXPECT_EQ(texts(entries).back(), L"9.0.0.0 to 10.0.0.3");

    std::sort(entries.begin(), entries.end(), IpAccessEntryOrder::byEndAddress);
    EXPECT_EQ(texts(entries), (std::vector<std::wstring>{L"10.0.0.2", L"10.0.0.10", L"2001:db8::1",
                                                         L"9.0.0.0 to 10.0.0.3", L"10.0.0.2 to 10.0.0.5"}));

    std::sort(entries.begin(), entries.end(), IpAccessEntryOrder::byBlockTime);
    std::vector<std::int32_t> blockTimes;
    for (const CIpAccessEntry& entry : entries)
        blockTimes.push_back(entry.getBlockFor());
    EXPECT_EQ(blockTimes, (std::vector<std::int32_t>{-2, -1, 0, 5, 30}));

    std::sort(entries.begin(), entries.end(), IpAccessEntryOrder::byBlockedSinceDescending);
    EXPECT_EQ(entries.front().getBlockedSince(), 50);
    EXPECT_EQ(entries.back().getBlockedSince(), 10);

    std::sort(entries.begin(), entries.end(), IpAccessEntryOrder::byNote);
    EXPECT_EQ(texts(entries), (std::vector<std::wstring>{L"10.0.0.10", L"2001:db8::1", L"9.0.0.0 to 10.0.0.3",
                                                         L"10.0.0.2", L"10.0.0.2 to 10.0.0.5"}));
    std::sort(entries.begin(), entries.end(), IpAccessEntryOrder::byNoteDescending);
    EXPECT_EQ(texts(entries).front(), L"10.0.0.2 to 10.0.0.5");
}

} // namespace
