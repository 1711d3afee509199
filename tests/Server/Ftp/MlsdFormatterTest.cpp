#include "Server/Ftp/MlsdFormatter.h"

#include "ServerAPI/FilePermissions.h"
#include "shared/Common/CharConvert.h"
#include "tests/Server/Ftp/ListingTestSupport.h"
#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace listingtest;
using namespace FilePermission;

namespace {


std::optional<std::wstring> mlsdLine(const CFileInfo& entry, std::uint32_t permissions = kAllRights,
	bool withOwner = false, std::uint32_t options = 0, std::uint32_t facts = mlstfacts::kAllFacts)
{
	CMlsdFormatter formatter(facts);
	return formatter.formatFileData(entry, options, permissions, true, withOwner, kNow);
}

TEST(MlsdFormatterTest, FactLinesOfFilesAndDirectories)
{
	CFileInfo report = fileEntry(L"report.txt", 1234, calendar(2024, 1, 5, 12, 34, 56));
	report.creationTime = fileTime(calendar(2023, 12, 1, 8, 0, 1));
	const CFileInfo big = fileEntry(L"big file.iso", 5000000000ULL, calendar(2024, 7, 1, 0, 0, 0));

	struct Case
	{
		const char* label;
		CFileInfo entry;
		std::uint32_t permissions;
		std::wstring expected;
	};
	const std::vector<Case> cases{
		{"file, every right", report, kAllRights,
			L"type=file;size=1234;modify=20240105123456;create=20231201080001;perm=awrdf; report.txt\r\n"},
		{"file, no right", report, 0,
			L"type=file;size=1234;modify=20240105123456;create=20231201080001;perm=; report.txt\r\n"},
		{"file, upload only", report, Upload,
			L"type=file;size=1234;modify=20240105123456;create=20231201080001;perm=w; report.txt\r\n"},
		{"large file with a blank in its name", big, Download,
			L"type=file;size=5000000000;modify=20240701000000;create=20240701000000;perm=r; big file.iso\r\n"},
		{"subdirectory, every right", directoryEntry(L"docs", calendar(2024, 3, 9, 1, 2, 3)), kAllRights,
			L"type=dir;size=0;modify=20240309010203;create=20240309010203;perm=cmpledf; docs\r\n"},
		{"subdirectory, upload only", directoryEntry(L"docs", calendar(2024, 3, 9, 1, 2, 3)), Upload,
			L"type=dir;size=0;modify=20240309010203;create=20240309010203;perm=le; docs\r\n"},
		{"current directory", directoryEntry(L".", calendar(2024, 3, 9, 1, 2, 3)), kAllRights,
			L"type=cdir;size=0;modify=20240309010203;create=20240309010203;perm=cmpledf; .\r\n"},
		{"parent directory", directoryEntry(L"..", calendar(2024, 3, 9, 1, 2, 3)), kAllRights,
			L"type=pdir;size=0;modify=20240309010203;create=20240309010203;perm=cmpledf; ..\r\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		EXPECT_EQ(mlsdLine(c.entry, c.permissions), std::optional<std::wstring>(c.expected));
	}
}

TEST(MlsdFormatterTest, OptionsChangeNothing)
{
	const CFileInfo file = fileEntry(L"a.txt", 1, calendar(2024, 7, 1));
	const CFileInfo dot = directoryEntry(L".", calendar(2024, 7, 1));
	for (const std::uint32_t options : {0u, 0x01u, 0x02u, 0x08u, 0x2Fu}) {
		EXPECT_EQ(mlsdLine(file, kAllRights, false, options), mlsdLine(file));
		EXPECT_EQ(mlsdLine(dot, kAllRights, false, options), mlsdLine(dot));
	}
	EXPECT_TRUE(mlsdLine(file, kAllRights, false, 0x08u).has_value());
	EXPECT_TRUE(mlsdLine(dot, kAllRights, false, 0x02u).has_value());
}

TEST(MlsdFormatterTest, HiddenEntriesNeedTheDisplayHiddenRight)
{
	CFileInfo hidden = fileEntry(L".secret", 3, calendar(2024, 7, 1));
	hidden.hidden = true;
	EXPECT_FALSE(mlsdLine(hidden, kAllRights & ~static_cast<std::uint32_t>(DisplayHidden)).has_value());
	const auto shown = mlsdLine(hidden, Download | DisplayHidden);
	ASSERT_TRUE(shown.has_value());
	EXPECT_EQ(shown->substr(shown->size() - 10), L" .secret\r\n");
	EXPECT_NE(shown->find(L"perm=r;"), std::wstring::npos);
}

TEST(MlsdFormatterTest, UnconvertibleTimesOnlyDropTheirFacts)
{
	CFileInfo entry = fileEntry(L"odd.bin", 9, calendar(2024, 7, 1));
	entry.lastWriteTime = std::numeric_limits<FileTime>::max();
	EXPECT_EQ(*mlsdLine(entry, Download), L"type=file;size=9;create=20240701000000;perm=r; odd.bin\r\n");
	entry.creationTime = std::numeric_limits<FileTime>::max();
	EXPECT_EQ(*mlsdLine(entry, Download), L"type=file;size=9;perm=r; odd.bin\r\n");
}

TEST(MlsdFormatterTest, OwnerFactsOnlyWhenAskedAndKnown)
{
	logtest::TempDir dir;
	const auto path = dir.path() / "owned.txt";
	logtest::writeFile(path, "abc");
	const auto names = processOwnerAndGroup();
	ASSERT_TRUE(names.has_value());
	auto [owner, groupName] = *names;
	std::replace(owner.begin(), owner.end(), L' ', L'_');
	std::replace(groupName.begin(), groupName.end(), L' ', L'_');

	CFileInfo entry = fileEntry(L"owned.txt", 3, calendar(2024, 7, 1));
	entry.fullPath = convert::Utf8ToWide(path.string());
	EXPECT_EQ(*mlsdLine(entry, Download, true), L"type=file;size=3;modify=20240701000000;create=20240701000000;perm=r;"
		L"UNIX.owner=" + owner + L";UNIX.group=" + groupName + L"; owned.txt\r\n");
	EXPECT_EQ(mlsdLine(entry, Download, false)->find(L"UNIX."), std::wstring::npos);

	entry.fullPath = convert::Utf8ToWide((dir.path() / "missing").string());
	EXPECT_EQ(mlsdLine(entry, Download, true)->find(L"UNIX."), std::wstring::npos);
}

TEST(MlsdFormatterTest, PermFactLetters)
{
	struct Case
	{
		std::uint32_t mask;
		const wchar_t* directory;
		const wchar_t* file;
	};
	const std::vector<Case> cases{
		{kAllRights, L"cmpledf", L"awrdf"},
		{0, L"le", L""},
		{Upload, L"le", L"w"},
		{Upload | RenameDir, L"clef", L"w"},
		{RenameDir, L"lef", L""},
		{CreateDir, L"mle", L""},
		{DeleteDir, L"pled", L""},
		{Upload | DeleteFiles, L"le", L"awd"},
		{DeleteFiles, L"le", L"d"},
		{Download | RenameFiles, L"le", L"rf"},
		{ListDir | ListFiles | DisplayHidden, L"le", L""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.mask);
		EXPECT_EQ(buildPermFact(c.mask, true), c.directory);
		EXPECT_EQ(buildPermFact(c.mask, false), c.file);
	}
}

// Only the selected facts are written, in the fixed order with type first
// whatever the order of selection; with none the line is a space and the
// name, on MLST a space, no facts, a space and the path.
TEST(MlsdFormatterTest, OnlyTheSelectedFactsAreWrittenTypeFirst)
{
	using namespace mlstfacts;
	CFileInfo report = fileEntry(L"report.txt", 1234, calendar(2024, 1, 5, 12, 34, 56));
	report.creationTime = fileTime(calendar(2023, 12, 1, 8, 0, 1));
	struct Case
	{
		std::uint32_t facts;
		const wchar_t* mlsd;
		const wchar_t* mlst;
	};
	const Case cases[] = {
		{Type | Size, L"type=file;size=1234; report.txt\r\n", L" type=file;size=1234; /r\r\n"},
		{Size | Type, L"type=file;size=1234; report.txt\r\n", L" type=file;size=1234; /r\r\n"},
		{Perm | Modify, L"modify=20240105123456;perm=awrdf; report.txt\r\n",
			L" modify=20240105123456;perm=awrdf; /r\r\n"},
		{Create, L"create=20231201080001; report.txt\r\n", L" create=20231201080001; /r\r\n"},
		{Type | UnixOwner | UnixGroup, L"type=file; report.txt\r\n", L" type=file; /r\r\n"},
		{0, L" report.txt\r\n", L"  /r\r\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.facts);
		EXPECT_EQ(mlsdLine(report, kAllRights, false, 0, c.facts), std::optional<std::wstring>(c.mlsd));
		EXPECT_EQ(formatMlstLine(L"/r", report, kAllRights, c.facts), std::optional<std::wstring>(c.mlst));
	}
	// The directory kinds follow the selection too.
	const CFileInfo dot = directoryEntry(L".", calendar(2024, 3, 9, 1, 2, 3));
	EXPECT_EQ(mlsdLine(dot, kAllRights, false, 0, Type), std::optional<std::wstring>(L"type=cdir; .\r\n"));
	EXPECT_EQ(mlsdLine(dot, kAllRights, false, 0, Size), std::optional<std::wstring>(L"size=0; .\r\n"));
	// A hidden entry stays hidden whatever is selected.
	CFileInfo hidden = report;
	hidden.hidden = true;
	EXPECT_FALSE(mlsdLine(hidden, Download, false, 0, 0).has_value());
}

// The MLST line of FEAT, the facts OPTS MLST selects and its reply.
TEST(MlsdFormatterTest, FeatLineOptsListAndReply)
{
	using namespace mlstfacts;
	const std::uint32_t plain = supportedFacts(false);
	const std::uint32_t owners = supportedFacts(true);
	EXPECT_EQ(plain, static_cast<std::uint32_t>(Type | Size | Modify | Create | Perm));
	EXPECT_EQ(owners, kAllFacts);

	EXPECT_EQ(featLine(plain, kAllFacts), L" MLST Type*;Size*;Modify*;Create*;Perm*;\r\n");
	EXPECT_EQ(featLine(owners, kAllFacts), L" MLST Type*;Size*;Modify*;Create*;Perm*;UNIX.owner*;UNIX.group*;\r\n");
	EXPECT_EQ(featLine(plain, Size | UnixOwner), L" MLST Type;Size*;Modify;Create;Perm;\r\n");
	EXPECT_EQ(featLine(owners, 0), L" MLST Type;Size;Modify;Create;Perm;UNIX.owner;UNIX.group;\r\n");

	struct Case
	{
		const wchar_t* list;
		std::uint32_t supported;
		std::uint32_t selected;
		const wchar_t* reply;
	};
	const Case cases[] = {
		{L"type;size;", plain, Type | Size, L"200 MLST OPTS Type;Size;\r\n"},
		{L"SIZE;TYPE;", plain, Type | Size, L"200 MLST OPTS Type;Size;\r\n"},
		{L"lang;type;charset;create;", plain, Type | Create, L"200 MLST OPTS Type;Create;\r\n"},
		{L"unix.OWNER;unix.group;", owners, UnixOwner | UnixGroup, L"200 MLST OPTS UNIX.owner;UNIX.group;\r\n"},
		{L"unix.owner;unix.group;", plain, 0, L"200 MLST OPTS\r\n"},
		{L"modify;perm", plain, Modify | Perm, L"200 MLST OPTS Modify;Perm;\r\n"},
		{L";;size;;", plain, Size, L"200 MLST OPTS Size;\r\n"},
		{L"sizes;typ;", plain, 0, L"200 MLST OPTS\r\n"},
		{L"", plain, 0, L"200 MLST OPTS\r\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << convert::WideToUtf8(c.list));
		EXPECT_EQ(parseFactList(c.list, c.supported), c.selected);
		EXPECT_EQ(optsReply(c.selected), c.reply);
	}
	EXPECT_STREQ(lineName(UnixOwner), L"UNIX.owner");
	EXPECT_STREQ(lineName(Modify), L"modify");
}

TEST(MlsdFormatterTest, MlstLineNamesTheVirtualPath)
{
	const CFileInfo dot = directoryEntry(L".", calendar(2024, 3, 9, 1, 2, 3));
	EXPECT_EQ(formatMlstLine(L"/home/docs", dot, kAllRights),
		std::optional<std::wstring>(
			L" type=dir;size=0;modify=20240309010203;create=20240309010203;perm=cmpledf; /home/docs\r\n"));
	const CFileInfo dotDot = directoryEntry(L"..", calendar(2024, 3, 9, 1, 2, 3));
	EXPECT_EQ(formatMlstLine(L"/x", dotDot, 0)->substr(0, 10), L" type=dir;");

	const CFileInfo file = fileEntry(L"a b.txt", 12, calendar(2024, 3, 9, 1, 2, 3));
	EXPECT_EQ(formatMlstLine(L"/home/a b.txt", file, Download | Upload),
		std::optional<std::wstring>(
			L" type=file;size=12;modify=20240309010203;create=20240309010203;perm=wr; /home/a b.txt\r\n"));

	CFileInfo hidden = file;
	hidden.hidden = true;
	EXPECT_FALSE(formatMlstLine(L"/home/.h", hidden, Download).has_value());
	EXPECT_TRUE(formatMlstLine(L"/home/.h", hidden, Download | DisplayHidden).has_value());
}

} // namespace
