#include "shared/Net/IPAddress.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct AddressParseCase
{
	const wchar_t* input;
	const wchar_t* stored; // text kept after a wide-string set; empty when cleared
	bool valid;
	bool ipv6;
	bool loopback;
	bool priv;
};

// Parsing, normal form and the derived tests, one row per input.
const std::vector<AddressParseCase> kParseCases = {
	{L"10.0.0.1", L"10.0.0.1", true, false, false, true},
	{L" \t10.0.0.1\r\n", L"10.0.0.1", true, false, false, true},
	{L"8.8.8.8", L"8.8.8.8", true, false, false, false},
	{L"172.31.255.255", L"172.31.255.255", true, false, false, true},
	{L"172.32.0.1", L"172.32.0.1", true, false, false, false},
	{L"172.15.0.1", L"172.15.0.1", true, false, false, false},
	{L"169.254.1.1", L"169.254.1.1", true, false, false, true},
	{L"192.168.4.4", L"192.168.4.4", true, false, false, true},
	{L"127.1.2.3", L"127.1.2.3", true, false, true, true},
	{L"0.0.0.0", L"0.0.0.0", true, false, false, false},
	{L"fe80::1%12", L"fe80::1", true, true, false, true},
	{L"fe80::1%eth0", L"fe80::1", true, true, false, true},
	{L"2001:db8::1", L"2001:db8::1", true, true, false, false},
	{L"2001:DB8::1", L"2001:DB8::1", true, true, false, false},
	{L"fd00::1", L"fd00::1", true, true, false, true},
	{L"ff02::1", L"ff02::1", true, true, false, true},
	{L"::1", L"::1", true, true, true, true},
	{L"::", L"::", true, true, false, true},
	// An IPv4-mapped address is the IPv4 address.
	{L"::ffff:8.8.8.8", L"8.8.8.8", true, false, false, false},
	{L"::FFFF:127.0.0.1", L"127.0.0.1", true, false, true, true},
	{L"::ffff:0a00:0001", L"10.0.0.1", true, false, false, true},
	{L"::ffff:10.0.0.1%3", L"10.0.0.1", true, false, false, true},
	// Not addresses.
	{L"abc", L"", false, false, false, false},
	{L"", L"", false, false, false, false},
	{L"1.2.3", L"", false, false, false, false},
	{L"1.2.3.4.5", L"", false, false, false, false},
	{L"256.1.1.1", L"", false, false, false, false},
	{L"1234.1.1.1", L"", false, false, false, false},
	{L"1.2.3.4 x", L"", false, false, false, false},
	{L"1:2:3:4:5:6:7:8:9", L"", false, false, false, false},
	{L"gggg::1", L"", false, false, false, false},
	{L"::1::2", L"", false, false, false, false},
	{L"1.2.3.\u0664", L"", false, false, false, false},
};

TEST(IPAddressTest, ParsesNormalisesAndClassifies) {
	for (const AddressParseCase& c : kParseCases) {
		SCOPED_TRACE(testing::Message() << "input '" << std::string(c.input, c.input + wcslen(c.input)) << "'");
		CIPAddress address;
		EXPECT_EQ(address.setAddress(std::wstring(c.input)), c.valid);
		EXPECT_EQ(address.isValid(), c.valid);
		EXPECT_EQ(address.isEmpty(), std::wstring(c.stored).empty());
		EXPECT_EQ(address.toString(), *c.stored ? std::wstring(c.stored) : std::wstring(L"0.0.0.0"));
		if (c.valid) {
			EXPECT_EQ(address.isIPv6(), c.ipv6);
			EXPECT_EQ(address.isLoopback(), c.loopback);
			EXPECT_EQ(address.isPrivate(), c.priv);
		}
		// Narrow text (UTF-8) gives the same result.
		CIPAddress narrow;
		EXPECT_EQ(narrow.setAddress(std::string(c.input, c.input + wcslen(c.input))), c.valid);
		EXPECT_EQ(narrow.toString(), address.toString());
	}
}

TEST(IPAddressTest, SetterFormsDifferOnInvalidText) {
	CIPAddress address(L"10.1.1.1");
	EXPECT_FALSE(address.setAddress(std::wstring(L"abc")));
	EXPECT_TRUE(address.isEmpty());

	// The wide C string form keeps the normalised invalid text.
	EXPECT_FALSE(address.setAddress(L" abc "));
	EXPECT_EQ(address.toString(), L"abc");
	EXPECT_FALSE(address.isValid());

	// A null wide pointer changes nothing; a null narrow pointer clears.
	address.setAddress(L"10.1.1.1");
	EXPECT_FALSE(address.setAddress(static_cast<const wchar_t*>(nullptr)));
	EXPECT_EQ(address.toString(), L"10.1.1.1");
	EXPECT_FALSE(address.setAddress(static_cast<const char*>(nullptr)));
	EXPECT_TRUE(address.isEmpty());

	// A NUL inside the text does not let a prefix pass as the address.
	EXPECT_FALSE(address.setAddress(std::wstring(L"1.2.3.4\0junk", 12)));
	EXPECT_FALSE(address.setAddress(std::string("::1\0x", 5)));
}

TEST(IPAddressTest, EmptyAddress) {
	CIPAddress empty;
	EXPECT_EQ(empty.toString(), L"0.0.0.0");
	EXPECT_EQ(empty.toNarrowString(), "0.0.0.0");
	EXPECT_FALSE(empty.isValid());
	EXPECT_FALSE(empty.isUnspecified());
	EXPECT_TRUE(CIPAddress(L"0.0.0.0").isUnspecified());
	EXPECT_FALSE(CIPAddress(L"::").isUnspecified());
	EXPECT_TRUE(empty == CIPAddress());
	EXPECT_FALSE(empty == CIPAddress(L"0.0.0.0"));
	// No address orders below every address.
	EXPECT_LT(empty, CIPAddress(L"0.0.0.0"));
	EXPECT_LT(empty, CIPAddress(L"::"));
}

TEST(IPAddressTest, ComparesByFamilyAndValue) {
	// Equal pairs: same family and bytes, whatever the text.
	const std::vector<std::pair<const wchar_t*, const wchar_t*>> equal = {
		{L"::1", L"0:0::1"},
		{L"2001:db8::1", L"2001:DB8:0:0:0:0:0:1"},
		{L"1.2.3.4", L"::ffff:1.2.3.4"},
		{L"fe80::1%1", L"fe80::1%2"},
	};
	for (const auto& [a, b] : equal) {
		const CIPAddress x(a), y(b);
		EXPECT_TRUE(x == y) << x.toNarrowString() << " " << y.toNarrowString();
		EXPECT_FALSE(x < y);
		EXPECT_FALSE(y < x);
		EXPECT_TRUE(x <= y && x >= y);
	}
	// Strictly ascending: IPv4 numerically, then IPv6 numerically.
	const std::vector<const wchar_t*> ascending = {
		L"0.0.0.0", L"1.2.3.4", L"9.255.255.255", L"10.0.0.1", L"10.0.0.2", L"200.0.0.1",
		L"255.255.255.255", L"::", L"::1", L"::1.2.3.4", L"::fffe:ffff:ffff", L"1::", L"2001:db8::1", L"fe80::1",
		L"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"};
	for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
		const CIPAddress low(ascending[i]), high(ascending[i + 1]);
		EXPECT_TRUE(low < high) << low.toNarrowString() << " < " << high.toNarrowString();
		EXPECT_TRUE(high > low);
		EXPECT_FALSE(low == high);
		EXPECT_TRUE(low <= high && !(low >= high));
	}
	std::set<CIPAddress> set;
	for (const wchar_t* text : {L"10.0.0.2", L"::1", L"10.0.0.1", L"0:0::1", L"::ffff:10.0.0.2"})
		set.insert(CIPAddress(text));
	ASSERT_EQ(set.size(), 3u);
	EXPECT_EQ(set.begin()->toString(), L"10.0.0.1");
	EXPECT_EQ(set.rbegin()->toString(), L"::1");
}

TEST(IPAddressTest, ComparesWithIPv4Numbers) {
	const std::uint32_t ten001 = CIPAddress::numberFromOctets(10, 0, 0, 1);
	EXPECT_TRUE(CIPAddress(L"10.0.0.2") > ten001);
	EXPECT_TRUE(CIPAddress(L"200.0.0.1") > ten001); // unsigned
	EXPECT_TRUE(CIPAddress(L"9.0.0.1") < ten001);
	EXPECT_TRUE(CIPAddress(L"10.0.0.1") <= ten001);
	EXPECT_TRUE(CIPAddress(L"10.0.0.1") >= ten001);
}

TEST(IPAddressTest, IPv4Numbers) {
	struct Case { const wchar_t* text; std::uint32_t number; };
	const std::vector<Case> cases = {
		{L"10.0.0.1", 0x0A000001u}, {L"255.255.255.255", 0xFFFFFFFFu}, {L"1.2.3", 0},
		{L"1234.1.1.1", 0}, {L"1.2.3.4", 0x01020304u}, {L"::ffff:1.2.3.4", 0x01020304u}, {L"", 0}};
	for (const Case& c : cases) {
		CIPAddress address;
		address.setAddress(c.text);
		EXPECT_EQ(address.toIPv4Number(), c.number) << address.toNarrowString();
		if (std::wstring(c.text).find(L':') == std::wstring::npos) {
			EXPECT_EQ(CIPAddress::textToIPv4Number(c.text), c.number);
		}
	}
	EXPECT_EQ(CIPAddress::textToIPv4Number(nullptr), 0u);

	const std::uint32_t n = CIPAddress::numberFromOctets(192, 168, 1, 0x1FE);
	EXPECT_EQ(n, 0xC0A801FEu);
	EXPECT_EQ(CIPAddress::octet1(n), 192u);
	EXPECT_EQ(CIPAddress::octet2(n), 168u);
	EXPECT_EQ(CIPAddress::octet3(n), 1u);
	EXPECT_EQ(CIPAddress::octet4(n), 254u);
	EXPECT_EQ(CIPAddress::numberToString(n), L"192.168.1.254");
	EXPECT_EQ(CIPAddress::numberToNarrowString(n), "192.168.1.254");

	CIPAddress fromNumber;
	fromNumber.setFromNumber(n);
	EXPECT_EQ(fromNumber.toString(), L"192.168.1.254");
	fromNumber.setFromOctets(0x10A, 2, 3, 4);
	EXPECT_EQ(fromNumber.toString(), L"10.2.3.4");

	EXPECT_TRUE(CIPAddress::isPrivateNumber(CIPAddress::numberFromOctets(172, 16, 0, 0)));
	EXPECT_FALSE(CIPAddress::isPrivateNumber(CIPAddress::numberFromOctets(172, 32, 0, 0)));
	EXPECT_TRUE(CIPAddress::isValidIPv4(L"1.2.3.4"));
	EXPECT_FALSE(CIPAddress::isValidIPv4(L"::1"));
	EXPECT_FALSE(CIPAddress::isValidIPv4(L"1.2.3"));
	EXPECT_FALSE(CIPAddress::isValidIPv4(nullptr));
}

TEST(IPAddressTest, BufferCopiesTruncateAndTerminate) {
	const CIPAddress address(L"192.168.100.200");
	wchar_t wide[8];
	address.copyTo(wide, std::size(wide));
	EXPECT_EQ(std::wstring(wide), L"192.168");
	char narrow[32];
	address.copyToNarrow(narrow, sizeof narrow);
	EXPECT_EQ(std::string(narrow), "192.168.100.200");
	CIPAddress().copyToNarrow(narrow, sizeof narrow);
	EXPECT_EQ(std::string(narrow), "0.0.0.0");
	char small[4];
	CIPAddress::formatNumberNarrow(small, sizeof small, 0x01020304u);
	EXPECT_EQ(std::string(small), "1.2");
	wchar_t wsmall[5];
	CIPAddress::formatNumber(wsmall, std::size(wsmall), 0x01020304u);
	EXPECT_EQ(std::wstring(wsmall), L"1.2.");
}

TEST(IPAddressTest, BigNumbers) {
	struct Case { const wchar_t* text; const char* hex; };
	const std::vector<Case> cases = {
		{L"10.0.0.1", "0A000001"}, {L"::1", "01"}, {L"2001:db8::1", "20010DB8000000000000000000000001"},
		{L"::ffff:1.2.3.4", "01020304"}, {L"abc", "0"}, {L"", "0"}};
	for (const Case& c : cases) {
		CIPAddress address;
		address.setAddress(c.text);
		const CIPAddress::BigNumPtr number = address.toBigNum();
		ASSERT_TRUE(number);
		char* hex = BN_bn2hex(number.get());
		EXPECT_STREQ(hex, c.hex) << address.toNarrowString();
		OPENSSL_free(hex);
	}
}

} // namespace
