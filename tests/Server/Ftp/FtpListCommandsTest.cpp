// LIST, NLST, MLSD and MLST over a real session with real clients (Python
// ftplib, lftp): listings of real directories and of the virtual root, the
// option letters, hidden files, list permissions, character sets, MODE Z
// and the facts of MLST on the control connection.

#include "tests/Server/Ftp/FtpListingTestSupport.h"

#include "platform/ProcessSpawn.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace {

using namespace ftplisting;
using namespace FilePermission;

// 2024-03-09 01:02:03 UTC and 2023-05-06 07:08:09 UTC.
constexpr std::int64_t kMarch2024 = 1709946123;
constexpr std::int64_t kMay2023 = 1683356889;

void setModified(const std::filesystem::path& path, std::int64_t seconds)
{
	timespec times[2]{};
	times[0].tv_sec = static_cast<time_t>(seconds);
	times[1].tv_sec = static_cast<time_t>(seconds);
	ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string longLine(char type, const std::string& size, const std::string& date, const std::string& name)
{
	const std::string rights = type == 'd' ? "drwxrwxrwx" : "-rw-rw-rw-";
	std::string column = size;
	column.insert(0, 11 - column.size(), ' ');
	return rights + "   1 user     group " + column + " " + date + " " + name + "\r\n";
}

const std::string kDate = "Mar  9  2024";

bool isCompactTime(const std::string& text)
{
	return text.size() == 14
		&& std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The reply with the value of its "create" fact (the file system's own
// creation time) replaced by T; unchanged when that value is no time.
std::string maskCreate(std::string reply)
{
	const std::size_t start = reply.find("create=");
	if (start == std::string::npos)
		return reply;
	const std::size_t end = reply.find(';', start);
	if (end == std::string::npos || !isCompactTime(reply.substr(start + 7, end - start - 7)))
		return reply;
	return reply.replace(start + 7, end - start - 7, "T");
}


class FtpListCommandsTest : public ListingFixture
{
protected:
	// tree/files: a.txt (5 bytes), sub/, .hidden; every time 2024-03-09.
	void makeFiles() {
		writeFile(tree / "files" / "a.txt", "hello");
		writeFile(tree / "files" / ".hidden", "x");
		std::filesystem::create_directories(tree / "files" / "sub");
		for (const char* name : {"files/a.txt", "files/.hidden", "files/sub", "files"})
			setModified(tree / name, kMarch2024);
		setModified(tree, kMarch2024);
	}

	std::string dotLines() const {
		return longLine('d', "0", kDate, ".") + longLine('d', "0", kDate, "..");
	}
	std::string entryLines() const {
		return longLine('-', "5", kDate, "a.txt") + longLine('d', "0", kDate, "sub");
	}
};

TEST_F(FtpListCommandsTest, LongAndShortListingsOfARealDirectory)
{
	makeFiles();
	setDirectories({CRootDir(L"files", folder("files"), kNoHidden)});
	startFtp();
	const auto results = run({"data LIST /files", "data LIST -A /files", "data NLST /files", "data NLST -l /files",
		"data LIST -d /files", "data NLST -d /files", "data LIST -la /files", "data LIST -x /files",
		"data LIST /files/*.txt", "data LIST /files/missing", "data LIST /nothere", "cmd CWD /files",
		"data LIST -l", "data NLST"});

	const std::string full = dotLines() + entryLines();
	const std::vector<std::pair<std::size_t, std::string>> expected{
		{0, full},
		{1, entryLines()},
		{2, "a.txt\r\nsub\r\n"},
		{3, entryLines()},
		{4, dotLines() + longLine('d', "0", kDate, "sub")},
		{5, "sub\r\n"},
		{6, full},
		{7, full},
		{8, longLine('-', "5", kDate, "a.txt")},
		{9, ""},
		{12, full},
		{13, "a.txt\r\nsub\r\n"},
	};
	for (const auto& [index, data] : expected) {
		SCOPED_TRACE(index);
		EXPECT_EQ(dataOf(results[index]), data);
		EXPECT_EQ(replyOf(results[index]), "226 Transfer complete");
	}
	// A path outside the user's tree: the data connection opens, then 550.
	EXPECT_EQ(dataOf(results[10]), "");
	EXPECT_EQ(replyOf(results[10]), "550 List command failed");
}

TEST_F(FtpListCommandsTest, MlsdWithoutFactsGivesEveryFact)
{
	makeFiles();
	setDirectories({CRootDir(L"files", folder("files"), kNoHidden)});
	startFtp();
	const auto results = run({"mlsd /files"});
	ASSERT_TRUE(results[0].contains("entries")) << results[0].dump();

	std::map<std::string, nlohmann::json> entries;
	for (const auto& entry : results[0]["entries"])
		entries[entry[0].get<std::string>()] = entry[1];
	ASSERT_EQ(entries.size(), 4u) << results[0].dump();
	const std::map<std::string, std::pair<std::string, std::string>> typeAndPerm{
		{".", {"cdir", "cmpledf"}}, {"..", {"pdir", "cmpledf"}}, {"sub", {"dir", "cmpledf"}},
		{"a.txt", {"file", "awrdf"}}};
	for (const auto& [name, expected] : typeAndPerm) {
		SCOPED_TRACE(name);
		ASSERT_TRUE(entries.count(name));
		const nlohmann::json& facts = entries[name];
		EXPECT_EQ(facts.size(), 5u) << facts.dump();
		EXPECT_EQ(facts.value("type", ""), expected.first);
		EXPECT_EQ(facts.value("perm", ""), expected.second);
		EXPECT_EQ(facts.value("modify", ""), "20240309010203");
		EXPECT_TRUE(isCompactTime(facts.value("create", ""))) << facts.dump();
	}
	EXPECT_EQ(entries["a.txt"].value("size", ""), "5");
	EXPECT_EQ(entries["sub"].value("size", ""), "0");
}

TEST_F(FtpListCommandsTest, VirtualRootListsTheVirtualDirectories)
{
	std::filesystem::create_directories(tree / "alpha");
	std::filesystem::create_directories(tree / "beta");
	setModified(tree / "alpha", kMarch2024);
	setModified(tree / "beta", kMay2023);
	setDirectories({CRootDir(L"alpha", folder("alpha"), kEveryRight),
		CRootDir(L"gone", folder("gone"), kEveryRight), CRootDir(L"beta", folder("beta"), Download)});
	startFtp();
	logtest::LogCapture capture(L"server.user.ftp");
	const auto results = run({"data LIST /", "data NLST /", "data LIST", "mlsd /", "cmd MLST /"});

	const std::string lines =
		longLine('d', "0", kDate, "alpha") + longLine('d', "0", "May  6  2023", "beta");
	EXPECT_EQ(dataOf(results[0]), lines);
	EXPECT_EQ(replyOf(results[0]), "226 Transfer complete");
	EXPECT_EQ(dataOf(results[1]), "alpha\r\nbeta\r\n");
	EXPECT_EQ(dataOf(results[2]), lines);

	ASSERT_TRUE(results[3].contains("entries")) << results[3].dump();
	const auto& entries = results[3]["entries"];
	ASSERT_EQ(entries.size(), 2u) << results[3].dump();
	EXPECT_EQ(entries[0][0], "alpha");
	EXPECT_EQ(entries[0][1].value("perm", ""), "cmpledf");
	EXPECT_EQ(entries[0][1].value("type", ""), "dir");
	EXPECT_EQ(entries[0][1].value("modify", ""), "20240309010203");
	EXPECT_EQ(entries[1][0], "beta");
	EXPECT_EQ(entries[1][1].value("perm", ""), "le");
	EXPECT_EQ(entries[1][1].value("modify", ""), "20230506070809");

	EXPECT_EQ(replyOf(results[4]), "550 Unable to find requested file");
	EXPECT_TRUE(capture.anyStartsWith(
		L"ERROR Unable to read attributes on virtual directory base path '" + folder("gone") + L"' : "));
}

TEST_F(FtpListCommandsTest, SimpleModeRootListsItsOneDirectoryWithoutDots)
{
	makeFiles();
	setDirectories({CRootDir(L"ignored", folder("files"), kNoHidden)}, true);
	startFtp();
	const auto results = run({"data LIST /", "data NLST", "data LIST /sub"});
	EXPECT_EQ(dataOf(results[0]), entryLines());
	EXPECT_EQ(dataOf(results[1]), "a.txt\r\nsub\r\n");
	// Below the root the dots come back.
	EXPECT_EQ(dataOf(results[2]), dotLines());
}

TEST_F(FtpListCommandsTest, HiddenFilesFollowTheDisplayHiddenRight)
{
	makeFiles();
	setDirectories({CRootDir(L"shown", folder("files"), kEveryRight),
		CRootDir(L"plain", folder("files"), kNoHidden)});
	startFtp();
	const auto results = run({"data NLST /shown", "data NLST /plain", "data LIST -A /shown", "cmd MLST /plain/.hidden",
		"cmd MLST /shown/.hidden", "mlsd /plain", "mlsd /shown"});
	EXPECT_EQ(dataOf(results[0]), ".hidden\r\na.txt\r\nsub\r\n");
	EXPECT_EQ(dataOf(results[1]), "a.txt\r\nsub\r\n");
	EXPECT_EQ(dataOf(results[2]), longLine('-', "1", kDate, ".hidden") + entryLines());
	EXPECT_EQ(replyOf(results[3]), "550 MLST command failed");
	EXPECT_EQ(replyOf(results[4]).substr(0, 4), "250-");
	EXPECT_EQ(results[5]["entries"].dump().find(".hidden"), std::string::npos);
	EXPECT_NE(results[6]["entries"].dump().find(".hidden"), std::string::npos);
}

TEST_F(FtpListCommandsTest, NamesTravelInWindows1252AfterUtf8Off)
{
	writeFile(tree / "files" / "caf\xc3\xa9.txt", "1");
	writeFile(tree / "files" / "\xe6\x97\xa5\xe6\x9c\xac.txt", "2");
	setDirectories({CRootDir(L"files", folder("files"), kEveryRight)});
	startFtp();
	const auto results = run({"data NLST /files", "cmd OPTS UTF8 OFF", "latin1", "data NLST /files"});
	EXPECT_EQ(dataOf(results[0]), "caf\xc3\xa9.txt\r\n\xe6\x97\xa5\xe6\x9c\xac.txt\r\n");
	EXPECT_EQ(replyOf(results[1]), "200 UTF8 support off");
	EXPECT_EQ(dataOf(results[3]), "caf\xe9.txt\r\n??.txt\r\n");
}

TEST_F(FtpListCommandsTest, ModeZListingsInflateToThePlainListing)
{
	makeFiles();
	for (int i = 0; i < 200; ++i)
		writeFile(tree / "files" / ("entry-" + std::to_string(i) + ".dat"), std::string(static_cast<std::size_t>(i), 'z'));
	setDirectories({CRootDir(L"files", folder("files"), kNoHidden), CRootDir(L"other", folder("files"), kNoHidden)});
	startFtp(CInterfaceOpts{}, false, [](CQuillmarConfig& settings) {
		settings.setBool(L"general.ftp.modez.enable", true);
		settings.setBool(L"general.ftp.modez.disableForLocal", false);
	});
	const auto results =
		run({"data LIST /files", "data NLST /", "cmd MODE Z", "zdata LIST /files", "zdata NLST /"});
	const std::string plain = dataOf(results[0]);
	ASSERT_GT(plain.size(), 10000u);
	EXPECT_EQ(replyOf(results[2]), "200 MODE Z ok");
	const std::string compressed = dataOf(results[3]);
	EXPECT_LT(compressed.size(), plain.size() / 2);
	EXPECT_EQ(fromHex(results[3].value("inflated", "")), plain);
	EXPECT_EQ(replyOf(results[3]), "226 Transfer complete");
	EXPECT_NE(dataOf(results[4]), dataOf(results[1]));
	EXPECT_EQ(fromHex(results[4].value("inflated", "")), "files\r\nother\r\n");
}

TEST_F(FtpListCommandsTest, MissingListRightsLeaveEntriesOutAndStillComplete)
{
	makeFiles();
	setDirectories({CRootDir(L"dirsonly", folder("files"), Download | ListDir),
		CRootDir(L"filesonly", folder("files"), Download | ListFiles), CRootDir(L"none", folder("files"), Download),
		CRootDir(L"both", folder("files"), Download | ListDir | ListFiles)});
	startFtp();
	logtest::LogCapture capture(L"server.user.ftp");
	const auto results = run({"data LIST -A /dirsonly", "data NLST /filesonly", "data LIST /none", "data NLST /both",
		"data LIST /dirsonly/sub"});
	EXPECT_EQ(dataOf(results[0]), longLine('d', "0", kDate, "sub"));
	EXPECT_EQ(dataOf(results[1]), "a.txt\r\n");
	EXPECT_EQ(dataOf(results[2]), "");
	EXPECT_EQ(dataOf(results[3]), "a.txt\r\nsub\r\n");
	for (const auto& result : results)
		EXPECT_EQ(replyOf(result), "226 Transfer complete");
	const std::wstring info = L"INFO User does not have full list permission for  '" + folder("files") + L"'";
	EXPECT_EQ(capture.count(info), 3u);
	EXPECT_EQ(capture.count(L"INFO User does not have full list permission for  '" + folder("files/sub") + L"'"), 1u);
}

TEST_F(FtpListCommandsTest, MlstDescribesOneEntryOnTheControlConnection)
{
	makeFiles();
	setDirectories({CRootDir(L"files", folder("files"), kNoHidden), CRootDir(L"more", folder("files/sub"), Download)});
	startFtp();
	auto client = loggedInClient();
	EXPECT_EQ(maskCreate(client->command("MLST /files/a.txt")),
		"250- Listing /files/a.txt\r\n type=file;size=5;modify=20240309010203;create=T;perm=awrdf; /files/a.txt\r\n"
		"250 End\r\n");
	EXPECT_EQ(maskCreate(client->command("MLST files/../files/sub")),
		"250- Listing files/../files/sub\r\n type=dir;size=0;modify=20240309010203;create=T;perm=cmpledf; "
		"/files/sub\r\n250 End\r\n");
	EXPECT_EQ(maskCreate(client->command("MLST /more")),
		"250- Listing /more\r\n type=dir;size=0;modify=20240309010203;create=T;perm=le; /more\r\n250 End\r\n");
	// A pattern describes the first match under the path as given.
	EXPECT_EQ(maskCreate(client->command("MLST /files/*.txt")),
		"250- Listing /files/*.txt\r\n type=file;size=5;modify=20240309010203;create=T;perm=awrdf; /files/*.txt\r\n"
		"250 End\r\n");
	EXPECT_EQ(client->command("MLST /nothere/x"), "550 Invalid path for MLST\r\n");
	EXPECT_EQ(client->command("MLST /files/missing"), "550 Unable to find requested file\r\n");
	EXPECT_EQ(client->command("MLST /"), "550 Unable to find requested file\r\n");
	EXPECT_EQ(client->command("MLST /files/.hidden"), "550 MLST command failed\r\n");
	ASSERT_EQ(client->command("CWD /files").substr(0, 3), "250");
	EXPECT_EQ(maskCreate(client->command("MLST")),
		"250- Listing \r\n type=dir;size=0;modify=20240309010203;create=T;perm=cmpledf; /files\r\n250 End\r\n");
}

// After OPTS MLST the lines carry only the selected facts, type always
// first; with none selected a line is a space and the name (two spaces
// before the path on the control connection). MLSD of a file is refused
// before any data connection is opened.
TEST_F(FtpListCommandsTest, MachineListingsWriteTheSelectedFactsAndListDirectoriesOnly)
{
	makeFiles();
	setDirectories({CRootDir(L"files", folder("files"), kNoHidden)});
	startFtp();
	const auto results = run({"data MLSD /files/a.txt", "cmd OPTS MLST size;type;", "data MLSD /files",
		"cmd MLST /files/a.txt", "cmd OPTS MLST", "data MLSD /files", "cmd MLST /files/a.txt",
		"cmd OPTS MLST perm;modify;", "data MLSD /files/sub/..", "data MLSD /files/missing"});
	EXPECT_EQ(replyOf(results[0]), "501 Path is not a directory");
	EXPECT_FALSE(results[0].contains("data")) << results[0].dump();

	EXPECT_EQ(replyOf(results[1]), "200 MLST OPTS Type;Size;");
	EXPECT_EQ(dataOf(results[2]), "type=cdir;size=0; .\r\ntype=pdir;size=0; ..\r\ntype=file;size=5; a.txt\r\n"
								  "type=dir;size=0; sub\r\n");
	EXPECT_EQ(replyOf(results[2]), "226 Transfer complete");
	EXPECT_EQ(replyOf(results[3]), "250- Listing /files/a.txt\n type=file;size=5; /files/a.txt\n250 End");

	EXPECT_EQ(replyOf(results[4]), "200 MLST OPTS");
	EXPECT_EQ(dataOf(results[5]), " .\r\n ..\r\n a.txt\r\n sub\r\n");
	EXPECT_EQ(replyOf(results[6]), "250- Listing /files/a.txt\n  /files/a.txt\n250 End");

	EXPECT_EQ(replyOf(results[7]), "200 MLST OPTS Modify;Perm;");
	EXPECT_EQ(dataOf(results[8]), "modify=20240309010203;perm=cmpledf; .\r\nmodify=20240309010203;perm=cmpledf; ..\r\n"
								  "modify=20240309010203;perm=awrdf; a.txt\r\nmodify=20240309010203;perm=cmpledf; sub\r\n");
	// A missing path is no file: it lists as before.
	EXPECT_EQ(replyOf(results[9]), "226 Transfer complete");
	EXPECT_EQ(dataOf(results[9]), "");
}

TEST_F(FtpListCommandsTest, ListingCommandsNeedALogin)
{
	makeFiles();
	setDirectories({CRootDir(L"files", folder("files"), kNoHidden)});
	startFtp();
	auto client = connectClient();
	for (const char* line : {"LIST /files", "NLST", "MLSD", "MLST /files"})
		EXPECT_EQ(client->command(line), "530 Not logged in\r\n") << line;
}

TEST_F(FtpListCommandsTest, ResetDataConnectionMidListingGives550)
{
	std::filesystem::create_directories(tree / "big");
	const std::string stem(90, 'n');
	for (int i = 0; i < 30000; ++i) {
		const std::string name = (tree / "big" / (stem + std::to_string(i))).string();
		const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
		ASSERT_GE(fd, 0);
		::close(fd);
	}
	makeFiles();
	setDirectories({CRootDir(L"big", folder("big"), kEveryRight), CRootDir(L"files", folder("files"), kNoHidden)});
	startFtp();
	const auto results = run({"cut LIST /big", "data NLST /files"});
	EXPECT_EQ(replyOf(results[0]), "550 List command failed");
	// The session goes on.
	EXPECT_EQ(dataOf(results[1]), "a.txt\r\nsub\r\n");
	EXPECT_EQ(replyOf(results[1]), "226 Transfer complete");
}

TEST_F(FtpListCommandsTest, LftpReadsTheLongListing)
{
	makeFiles();
	setDirectories({CRootDir(L"files", folder("files"), kNoHidden)});
	startFtp();
	const std::string script = "set ftp:ssl-allow no; set net:max-retries 1; set net:timeout 20; open -u alice,"
		+ convert::WideToUtf8(ftptest::kPassword) + " -p " + std::to_string(port)
		+ " 127.0.0.1; ls /files/";
	int exitCode = -1;
	std::string output;
	platform::runProgram({"/usr/bin/lftp", "-c", script}, exitCode, &output);
	EXPECT_EQ(exitCode, 0) << output;
	// lftp shows the server's lines as they are, one per entry.
	const std::string lines = dotLines() + entryLines();
	std::string shown;
	for (std::size_t start = 0; start < lines.size();) {
		const std::size_t end = lines.find("\r\n", start);
		shown += lines.substr(start, end - start) + "\n";
		start = end + 2;
	}
	EXPECT_EQ(output, shown);
}

TEST_F(FtpListCommandsTest, LftpParsesTheListingIntoItsOwnLongForm)
{
	// What graphical clients do: parse the long listing into entries (name,
	// type, size) rather than show the server's lines.
	makeFiles();
	setDirectories({CRootDir(L"files", folder("files"), kNoHidden)});
	startFtp();
	const std::string script = "set ftp:ssl-allow no; set net:max-retries 1; set net:timeout 20; open -u alice,"
		+ convert::WideToUtf8(ftptest::kPassword) + " -p " + std::to_string(port)
		+ " 127.0.0.1; set ftp:use-mlsd off; cls -l /files/";
	int exitCode = -1;
	std::string output;
	platform::runProgram({"/usr/bin/lftp", "-c", script}, exitCode, &output);
	ASSERT_EQ(exitCode, 0) << output;
	std::vector<std::string> lines;
	for (std::size_t start = 0; start < output.size();) {
		const std::size_t end = output.find('\n', start);
		lines.push_back(output.substr(start, end - start));
		start = end == std::string::npos ? output.size() : end + 1;
	}
	ASSERT_EQ(lines.size(), 2u) << output;
	// The file: a regular entry of five bytes.
	EXPECT_EQ(lines[0].front(), '-') << lines[0];
	EXPECT_NE(lines[0].find(" 5 "), std::string::npos) << lines[0];
	EXPECT_TRUE(lines[0].ends_with("a.txt")) << lines[0];
	// The folder: a directory entry; the hidden file is not there.
	EXPECT_EQ(lines[1].front(), 'd') << lines[1];
	EXPECT_NE(lines[1].find("sub"), std::string::npos) << lines[1];
	EXPECT_EQ(output.find(".hidden"), std::string::npos) << output;
}

} // namespace
