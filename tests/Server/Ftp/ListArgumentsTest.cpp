#include "Server/Ftp/ListArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ListArgumentsTest, OptionLettersAndPath)
{
	struct Case
	{
		std::wstring argument;
		std::uint32_t options;
		std::wstring path;
	};
	const std::vector<Case> cases{
		{L"", 0, L""},
		{L"/docs", 0, L"/docs"},
		{L"-l", ListLong, L""},
		{L"-L /docs", ListLong, L"/docs"},
		{L"-la", ListLong | ListAll, L""},
		{L"-A", ListNoDots, L""},
		{L"-d sub", ListDirsOnly, L"sub"},
		{L"-s", ListSizes, L""},
		{L"-lAds x", ListLong | ListNoDots | ListDirsOnly | ListSizes, L"x"},
		{L"-x /docs", 0, L"/docs"},
		{L"my -file", 0, L"my -file"},
		{L"-l my dir/with  spaces ", ListLong, L"my dir/with  spaces "},
		{L"-l  two", ListLong, L" two"},
		{L"- /docs", 0, L"/docs"},
		{L"-", 0, L""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.argument.begin(), c.argument.end()));
		const CListArguments parsed = parseListArguments(c.argument);
		EXPECT_EQ(parsed.options, c.options);
		EXPECT_EQ(parsed.path, c.path);
	}
}

TEST(ListArgumentsTest, ForcedOptionsByTypeAndRoot)
{
	EXPECT_EQ(forcedListOptions(ListTypeLIST, false), static_cast<std::uint32_t>(ListLong));
	EXPECT_EQ(forcedListOptions(ListTypeLIST, true), static_cast<std::uint32_t>(ListLong | ListNoDots));
	EXPECT_EQ(forcedListOptions(ListTypeNLST, false), static_cast<std::uint32_t>(ListNoDots));
	EXPECT_EQ(forcedListOptions(ListTypeNLST, true), static_cast<std::uint32_t>(ListNoDots));
	EXPECT_EQ(forcedListOptions(ListTypeMLSD, false), static_cast<std::uint32_t>(ListNoDots));
}

} // namespace
