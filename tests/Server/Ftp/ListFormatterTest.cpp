#include "Server/Ftp/ListFormatter.h"

#include "ServerAPI/FilePermissions.h"
#include "shared/Common/CharConvert.h"
#include "tests/Server/Ftp/ListingTestSupport.h"
#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace listingtest;

namespace {

constexpr std::uint32_t kNoHidden = kAllRights & ~static_cast<std::uint32_t>(FilePermission::DisplayHidden);

// The listing's clock in every case: 15 July 2024, 10:00 UTC.

std::optional<std::wstring> longLine(const CFileInfo& entry, std::uint32_t options = ListLong,
	std::uint32_t permissions = kAllRights, bool useUtc = true, bool withOwner = false)
{
	CListFormatter formatter;
	return formatter.formatFileData(entry, options, permissions, useUtc, withOwner, kNow);
}

// Sets TZ for the life of the object and restores it afterwards.
class ScopedTimeZone
{
public:
	explicit ScopedTimeZone(const char* zone)
	{
		if (const char* old = std::getenv("TZ"))
			m_old = old;
		::setenv("TZ", zone, 1);
		::tzset();
	}
	~ScopedTimeZone()
	{
		if (m_old)
			::setenv("TZ", m_old->c_str(), 1);
		else
			::unsetenv("TZ");
		::tzset();
	}

private:
	std::optional<std::string> m_old;
};

struct LongLineCase
{
	const char* label;
	CFileInfo entry;
	std::wstring expected;
};

TEST(ListFormatterTest, LongLinesForAFixedNow)
{
	CFileInfo readOnlyFile = fileEntry(L"locked.bin", 7, calendar(2024, 7, 1, 8, 15));
	readOnlyFile.readOnly = true;
	CFileInfo systemFile = fileEntry(L"pagefile.sys", 42, calendar(2024, 7, 1, 8, 15));
	systemFile.system = true;
	CFileInfo readOnlyDirectory = directoryEntry(L"archive", calendar(2019, 11, 30, 17, 45));
	readOnlyDirectory.readOnly = true;

	const std::vector<LongLineCase> cases{
		{"writable file, this half-year", fileEntry(L"report.txt", 1234, calendar(2024, 2, 5, 12, 34)),
			L"-rw-rw-rw-   1 user     group        1234 Feb  5 12:34 report.txt\r\n"},
		// Age 0.5 + 1/365: just past half a year.
		{"14 January shows the year", fileEntry(L"old.txt", 1, calendar(2024, 1, 14, 9, 5)),
			L"-rw-rw-rw-   1 user     group           1 Jan 14  2024 old.txt\r\n"},
		// Age 0.5 - 1/365: still recent.
		{"16 January shows the time", fileEntry(L"new.txt", 1, calendar(2024, 1, 16, 9, 5)),
			L"-rw-rw-rw-   1 user     group           1 Jan 16 09:05 new.txt\r\n"},
		{"yesterday", fileEntry(L"y.txt", 1, calendar(2024, 7, 14, 23, 30)),
			L"-rw-rw-rw-   1 user     group           1 Jul 14 23:30 y.txt\r\n"},
		{"tomorrow is in the future", fileEntry(L"t.txt", 1, calendar(2024, 7, 16, 1, 2)),
			L"-rw-rw-rw-   1 user     group           1 Jul 16  2024 t.txt\r\n"},
		{"last December", fileEntry(L"d.txt", 1, calendar(2023, 12, 31, 1, 2)),
			L"-rw-rw-rw-   1 user     group           1 Dec 31  2023 d.txt\r\n"},
		{"size beyond 32 bits", fileEntry(L"big.iso", 5000000000ULL, calendar(2024, 7, 1, 0, 0)),
			L"-rw-rw-rw-   1 user     group  5000000000 Jul  1 00:00 big.iso\r\n"},
		{"size wider than its column", fileEntry(L"huge", 123456789012345ULL, calendar(2024, 7, 1, 0, 0)),
			L"-rw-rw-rw-   1 user     group 123456789012345 Jul  1 00:00 huge\r\n"},
		{"directory", directoryEntry(L"docs", calendar(2024, 7, 14, 23, 30)),
			L"drwxrwxrwx   1 user     group           0 Jul 14 23:30 docs\r\n"},
		{"read-only directory", readOnlyDirectory,
			L"dr-xr-xr-x   1 user     group           0 Nov 30  2019 archive\r\n"},
		{"read-only file", readOnlyFile, L"-r--r--r--   1 user     group           7 Jul  1 08:15 locked.bin\r\n"},
		{"system file", systemFile, L"-r--r--r--   1 user     group          42 Jul  1 08:15 pagefile.sys\r\n"},
		{"name with spaces", fileEntry(L"my file .txt", 3, calendar(2024, 7, 1, 0, 0)),
			L"-rw-rw-rw-   1 user     group           3 Jul  1 00:00 my file .txt\r\n"},
	};
	for (const LongLineCase& c : cases) {
		SCOPED_TRACE(c.label);
		const auto line = longLine(c.entry);
		ASSERT_TRUE(line.has_value());
		EXPECT_EQ(*line, c.expected);
	}
}

TEST(ListFormatterTest, TimeColumnAgeRule)
{
	// The rule measures age in calendar fields, not in seconds.
	EXPECT_EQ(CListFormatter::formatTimeColumn(calendar(2024, 1, 15, 7, 8), calendar(2024, 7, 15)), L" 2024");
	EXPECT_EQ(CListFormatter::formatTimeColumn(calendar(2024, 1, 16, 7, 8), calendar(2024, 7, 15)), L"07:08");
	EXPECT_EQ(CListFormatter::formatTimeColumn(calendar(2024, 7, 15, 0, 0), calendar(2024, 7, 15)), L"00:00");
	EXPECT_EQ(CListFormatter::formatTimeColumn(calendar(2025, 1, 1, 0, 0), calendar(2024, 12, 31)), L" 2025");
	EXPECT_EQ(CListFormatter::formatTimeColumn(calendar(2024, 12, 31, 22, 59), calendar(2025, 1, 1)), L"22:59");
	// A year of five digits does not fit the five-character column.
	EXPECT_EQ(CListFormatter::formatTimeColumn(calendar(30000, 1, 1), calendar(2024, 7, 15)), L" 3000");
}

TEST(ListFormatterTest, DotsAndDirectoryOnlyOptionsOnLongLines)
{
	const CFileInfo dot = directoryEntry(L".", calendar(2024, 7, 1, 1, 1));
	const CFileInfo dotDot = directoryEntry(L"..", calendar(2024, 7, 1, 1, 1));
	const CFileInfo file = fileEntry(L"a.txt", 1, calendar(2024, 7, 1, 1, 1));
	const CFileInfo directory = directoryEntry(L"sub", calendar(2024, 7, 1, 1, 1));

	EXPECT_TRUE(longLine(dot).has_value());
	EXPECT_TRUE(longLine(dotDot).has_value());
	EXPECT_FALSE(longLine(dot, ListLong | ListNoDots).has_value());
	EXPECT_FALSE(longLine(dotDot, ListLong | ListNoDots).has_value());
	EXPECT_TRUE(longLine(directory, ListLong | ListNoDots).has_value());
	EXPECT_TRUE(longLine(file, ListLong | ListNoDots).has_value());

	EXPECT_FALSE(longLine(file, ListLong | ListDirsOnly).has_value());
	EXPECT_TRUE(longLine(dot, ListLong | ListDirsOnly).has_value());
	EXPECT_TRUE(longLine(directory, ListLong | ListDirsOnly).has_value());
	// "a" and "s" change nothing.
	EXPECT_EQ(longLine(file, ListLong | ListAll | ListSizes), longLine(file));
}

TEST(ListFormatterTest, ShortFormsFollowTheOptions)
{
	const std::vector<CFileInfo> entries{directoryEntry(L".", calendar(2024, 7, 1)),
		directoryEntry(L"..", calendar(2024, 7, 1)), directoryEntry(L"docs", calendar(2024, 7, 1)),
		fileEntry(L"a.txt", 5, calendar(2024, 7, 1))};
	struct Case
	{
		std::uint32_t options;
		std::wstring expected;
	};
	const std::vector<Case> cases{
		{0, L".\r\n..\r\ndocs\r\na.txt\r\n"},
		{ListNoDots, L"docs\r\na.txt\r\n"},
		{ListDirsOnly, L".\r\n..\r\ndocs\r\n"},
		{ListDirsOnly | ListNoDots, L"docs\r\n"},
		{ListAll | ListSizes, L".\r\n..\r\ndocs\r\na.txt\r\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.options);
		CListFormatter formatter;
		std::wstring listing;
		for (const CFileInfo& entry : entries)
			if (const auto line = formatter.formatFileData(entry, c.options, kAllRights, true, false, kNow))
				listing += *line;
		EXPECT_EQ(listing, c.expected);
	}
}

TEST(ListFormatterTest, HiddenEntriesNeedTheDisplayHiddenRight)
{
	CFileInfo hidden = fileEntry(L".profile", 10, calendar(2024, 7, 1, 6, 0));
	hidden.hidden = true;
	CListFormatter formatter;
	for (const std::uint32_t options : {0u, static_cast<std::uint32_t>(ListLong)}) {
		EXPECT_FALSE(formatter.formatFileData(hidden, options, kNoHidden, true, false, kNow).has_value());
		EXPECT_TRUE(formatter.formatFileData(hidden, options, kAllRights, true, false, kNow).has_value());
	}
	EXPECT_EQ(*formatter.formatFileData(hidden, 0, FilePermission::DisplayHidden, true, false, kNow),
		L".profile\r\n");
}

TEST(ListFormatterTest, LongNamesAreCutToTheLineLimit)
{
	const CFileInfo entry = fileEntry(std::wstring(1100, L'n'), 1, calendar(2024, 7, 1));
	const auto line = longLine(entry);
	ASSERT_TRUE(line.has_value());
	ASSERT_EQ(line->size(), CListFormatter::kMaxLineLength + 2);
	EXPECT_EQ(line->substr(line->size() - 3), L"n\r\n");

	// Characters outside the basic plane count twice and are never split.
	const std::wstring prefix = *longLine(fileEntry(L"", 1, calendar(2024, 7, 1)));
	const std::size_t head = prefix.size() - 2; // the columns before the name
	const CFileInfo wide = fileEntry(std::wstring(600, L'\U0001F600'), 1, calendar(2024, 7, 1));
	const auto wideLine = longLine(wide);
	ASSERT_TRUE(wideLine.has_value());
	const std::size_t fitting = (CListFormatter::kMaxLineLength - head) / 2;
	EXPECT_EQ(wideLine->size(), head + fitting + 2);
	EXPECT_EQ(convert::WideToUtf16(wideLine->substr(0, wideLine->size() - 2)).size(), head + 2 * fitting);
}

TEST(ListFormatterTest, UnconvertibleTimeGivesAnEmptyLineAndAnError)
{
	logtest::LogCapture capture(L"server.user.ftp", log4cxx::Level::getAll());
	CFileInfo entry = fileEntry(L"bad.txt", 1, calendar(2024, 7, 1));
	entry.lastWriteTime = std::numeric_limits<FileTime>::max();
	EXPECT_EQ(longLine(entry), std::wstring(L"\r\n"));
	EXPECT_TRUE(capture.anyStartsWith(L"ERROR FileTimeToSystemTime error sending a directory content: "));
	// The short form never reads the time.
	CListFormatter formatter;
	EXPECT_EQ(formatter.formatFileData(entry, 0, kAllRights, true, false, kNow), std::wstring(L"bad.txt\r\n"));
}

TEST(ListFormatterTest, LocalTimeOnlyWhenUtcIsOff)
{
	const ScopedTimeZone zone("EET-2"); // UTC+2 all year
	const CFileInfo entry = fileEntry(L"late.txt", 1, calendar(2024, 7, 13, 23, 30));
	EXPECT_EQ(*longLine(entry, ListLong, kAllRights, true),
		L"-rw-rw-rw-   1 user     group           1 Jul 13 23:30 late.txt\r\n");
	EXPECT_EQ(*longLine(entry, ListLong, kAllRights, false),
		L"-rw-rw-rw-   1 user     group           1 Jul 14 01:30 late.txt\r\n");
}

TEST(ListFormatterTest, RealOwnerAndGroupAreCutToTheirColumns)
{
	logtest::TempDir dir;
	const auto path = dir.path() / "owned.txt";
	logtest::writeFile(path, "abc");

	const auto names = processOwnerAndGroup();
	ASSERT_TRUE(names.has_value());
	auto [owner, groupName] = *names;
	owner = owner.substr(0, 8);
	owner.resize(8, L' ');
	groupName = groupName.substr(0, 5);
	groupName.resize(5, L' ');

	CFileInfo entry = fileEntry(L"owned.txt", 3, calendar(2024, 7, 1, 1, 1));
	entry.fullPath = convert::Utf8ToWide(path.string());
	EXPECT_EQ(*longLine(entry, ListLong, kAllRights, true, true),
		L"-rw-rw-rw-   1 " + owner + L" " + groupName + L"           3 Jul  1 01:01 owned.txt\r\n");

	// A failed lookup leaves both columns blank.
	entry.fullPath = convert::Utf8ToWide((dir.path() / "missing").string());
	EXPECT_EQ(*longLine(entry, ListLong, kAllRights, true, true),
		L"-rw-rw-rw-   1 " + std::wstring(8, L' ') + L" " + std::wstring(5, L' ')
			+ L"           3 Jul  1 01:01 owned.txt\r\n");
}

TEST(ListFormatterTest, FactoryMakesTheFormatterOfEachType)
{
	EXPECT_NE(dynamic_cast<CListFormatter*>(createDirectoryFormatter(ListTypeLIST).get()), nullptr);
	EXPECT_NE(dynamic_cast<CListFormatter*>(createDirectoryFormatter(ListTypeNLST).get()), nullptr);
	EXPECT_EQ(dynamic_cast<CListFormatter*>(createDirectoryFormatter(ListTypeMLSD).get()), nullptr);
	EXPECT_NE(createDirectoryFormatter(ListTypeMLSD), nullptr);
	EXPECT_EQ(createDirectoryFormatter(static_cast<DirectoryListType>(7)), nullptr);
}

} // namespace
