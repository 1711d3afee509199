#include "Server/Ftp/FtpTextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FtpTextCodecTest, Utf8IsTheDefaultAndBadBytesBecomeReplacementCharacters)
{
	EXPECT_EQ(ftptext::decode("USER j\xC3\xA9r\xC3\xB4me", true), L"USER j\u00e9r\u00f4me");
	EXPECT_EQ(ftptext::encode(L"257 \"/\u20ac\"\r\n", true), "257 \"/\xE2\x82\xAC\"\r\n");
	const std::wstring decoded = ftptext::decode("\xFF\xF4\xFF\xF2" "ABOR", true);
	EXPECT_EQ(decoded.substr(decoded.size() - 4), L"ABOR");
	EXPECT_EQ(decoded.find_first_not_of(L'\uFFFD'), decoded.size() - 4);
}

TEST(FtpTextCodecTest, Windows1252BothWays)
{
	struct Case
	{
		std::string bytes;
		std::wstring text;
	};
	const Case cases[] = {
		{"j\xE9r\xF4me", L"j\u00e9r\u00f4me"},
		{"\x80 5", L"\u20ac 5"},        // the euro sign sits at 0x80
		{"\x93quoted\x94", L"\u201cquoted\u201d"},
		{"plain ASCII\r\n", L"plain ASCII\r\n"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(ftptext::decode(c.bytes, false), c.text) << c.bytes;
		EXPECT_EQ(ftptext::encode(c.text, false), c.bytes) << c.bytes;
	}
	// Characters the set lacks go out as '?', one per character.
	EXPECT_EQ(ftptext::encode(L"a\u4e2d\U0001F600b", false), "a??b");
}

} // namespace
