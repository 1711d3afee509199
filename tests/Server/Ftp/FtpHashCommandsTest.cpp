// The hash commands through a real FTP listener and the real login
// pipeline: digests and CRC-32 of real files compared with what Python's
// hashlib and zlib compute on the same files, the refusals for missing
// files, directories, bad paths and folders without download permission,
// the XCRC argument grammar, and sessions that end while a huge file is
// being read.

#include "tests/Server/Ftp/FtpTestSupport.h"

#include "Server/Ftp/FileRangeReader.h"
#include "Server/Ftp/FtpClientCommand.h"
#include "Server/Ftp/FtpXcrcArguments.h"
#include "ServerAPI/FilePermissions.h"
#include "shared/Common/Crc32Static.h"
#include "shared/Common/Utility.h"
#include "shared/Security/SSLUtils.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ftptest;
namespace fs = std::filesystem;

constexpr char kDigestFailed[] =
	"550 Requested action not taken. (File not found, no read permission, SP or EP not correct)\r\n";
constexpr char kFileNotFound[] = "550 Requested action not taken. (File not found)\r\n";

// Prints, for each path argument, one line "md5 sha1 sha256 sha512 crc"
// (digests in lower-case hexadecimal, the CRC as eight upper-case digits).
constexpr char kDigestScript[] = R"(
import hashlib, sys, zlib
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    print(' '.join([hashlib.md5(data).hexdigest(), hashlib.sha1(data).hexdigest(),
                    hashlib.sha256(data).hexdigest(), hashlib.sha512(data).hexdigest(),
                    '%08X' % (zlib.crc32(data) & 0xFFFFFFFF)]))
)";

// Prints the CRC of data[start:end] of the file for each "start:end" argument.
constexpr char kRangeScript[] = R"(
import sys, zlib
data = open(sys.argv[1], 'rb').read()
for item in sys.argv[2:]:
    start, end = (int(x) for x in item.split(':'))
    print('%08X' % (zlib.crc32(data[start:end]) & 0xFFFFFFFF))
)";

struct PythonDigests
{
	std::string md5, sha1, sha256, sha512, crc;
};

std::string upper(std::string text)
{
	for (char& c : text)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	return text;
}

std::vector<std::string> lines(const std::string& text)
{
	std::vector<std::string> out;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		out.push_back(line);
	return out;
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string randomBytes(std::size_t count, unsigned seed)
{
	std::mt19937 engine(seed);
	std::string bytes(count, '\0');
	for (char& c : bytes)
		c = static_cast<char>(engine() & 0xFF);
	return bytes;
}

class FtpHashCommandsTest : public FtpSessionFixture
{
protected:
	void SetUp() override {
		FtpSessionFixture::SetUp();
		home = fs::path(convert::WideToUtf8(stateDir())) / "home";
		locked = fs::path(convert::WideToUtf8(stateDir())) / "locked";
		fs::create_directories(home / "sub");
		fs::create_directories(locked);
		// alice downloads from /home; /locked may be listed but not downloaded.
		CUserAccount user = makeUser(kUser, kPassword);
		user.addVirtualDirectory(CRootDir(L"locked", convert::Utf8ToWide(locked.string()),
			FilePermission::ListFiles | FilePermission::ListDir | FilePermission::Upload), DirectoryAddMode{});
		addUser(user);
		startFtp();
	}

	// Python's digests of the files, in order.
	std::vector<PythonDigests> pythonDigests(const std::vector<fs::path>& files) {
		std::vector<std::string> arguments;
		for (const fs::path& file : files)
			arguments.push_back(file.string());
		std::vector<PythonDigests> digests;
		for (const std::string& line : lines(runPython(kDigestScript, arguments))) {
			PythonDigests d;
			std::istringstream(line) >> d.md5 >> d.sha1 >> d.sha256 >> d.sha512 >> d.crc;
			digests.push_back(d);
		}
		EXPECT_EQ(digests.size(), files.size());
		return digests;
	}

	fs::path home;
	fs::path locked;
};

TEST_F(FtpHashCommandsTest, WholeFileDigestsEqualPythons)
{
	// Empty, short, and long enough to span several read blocks with a
	// partial last one; one name holds blanks.
	const std::vector<std::pair<std::string, std::string>> files{
		{"empty.bin", ""},
		{"hello.txt", "hello, world\n"},
		{"big file.bin", randomBytes(3 * filerange::kBlockSize + 12345, 7)},
	};
	std::vector<fs::path> paths;
	for (const auto& [name, bytes] : files) {
		writeBytes(home / name, bytes);
		paths.push_back(home / name);
	}
	const std::vector<PythonDigests> expected = pythonDigests(paths);
	ASSERT_EQ(expected.size(), files.size());

	auto client = loggedInClient();
	for (std::size_t i = 0; i < files.size(); ++i) {
		const std::string name = files[i].first;
		const std::string quoted = "\"/home/" + name + "\"";
		const PythonDigests& want = expected[i];
		SCOPED_TRACE(name);
		EXPECT_EQ(client->command("XMD5 " + quoted), "250 " + upper(want.md5) + "\r\n");
		EXPECT_EQ(client->command("XSHA1 " + quoted), "250 " + upper(want.sha1) + "\r\n");
		EXPECT_EQ(client->command("XSHA256 " + quoted), "250 " + upper(want.sha256) + "\r\n");
		EXPECT_EQ(client->command("XSHA512 " + quoted), "250 " + upper(want.sha512) + "\r\n");
		EXPECT_EQ(client->command("XCRC " + quoted), "250 " + want.crc + "\r\n");

		// HASH echoes the argument without its quotes, in lower case hex,
		// with the algorithm OPTS HASH chose (SHA-1 until then).
		const std::string echoed = "/home/" + name;
		EXPECT_EQ(client->command("HASH " + quoted), "213 SHA-1 " + want.sha1 + " " + echoed + "\r\n");
		const std::vector<std::tuple<std::string, std::string>> choices{
			{"SHA-256", want.sha256}, {"SHA-512", want.sha512}, {"MD5", want.md5}, {"SHA-1", want.sha1}};
		for (const auto& [algorithm, digest] : choices) {
			EXPECT_EQ(client->command("OPTS HASH " + algorithm), "200 " + algorithm + "\r\n");
			EXPECT_EQ(client->command("HASH " + quoted), "213 " + algorithm + " " + digest + " " + echoed + "\r\n");
		}
	}
	// A relative name is taken below the current directory.
	EXPECT_EQ(client->command("XSHA256 home/hello.txt"), "250 " + upper(expected[1].sha256) + "\r\n");
}

TEST_F(FtpHashCommandsTest, CrcOfByteRangesEqualsPythons)
{
	const std::string bytes = randomBytes(2 * filerange::kBlockSize + 777, 11);
	writeBytes(home / "data.bin", bytes);
	const std::string size = std::to_string(bytes.size());
	// XCRC arguments after the name, with the Python range they stand for.
	const std::vector<std::pair<std::string, std::string>> cases{
		{"", "0:" + size},
		{" 100", "0:100"},
		{" 100 200", "100:200"},
		{" 0 " + size, "0:" + size},
		{" 65000 131000", "65000:131000"},   // across block boundaries
		{" 1 " + size, "1:" + size},
		{" " + size + " " + size, "0:0"},      // an empty range at the end
		{" 5 5", "0:0"},
		{" " + size, "0:" + size},
	};
	std::vector<std::string> ranges{(home / "data.bin").string()};
	for (const auto& item : cases)
		ranges.push_back(item.second);
	const std::vector<std::string> expected = lines(runPython(kRangeScript, ranges));
	ASSERT_EQ(expected.size(), cases.size());

	auto client = loggedInClient();
	for (std::size_t i = 0; i < cases.size(); ++i) {
		SCOPED_TRACE(cases[i].first);
		EXPECT_EQ(client->command("XCRC /home/data.bin" + cases[i].first), "250 " + expected[i] + "\r\n");
		EXPECT_EQ(client->command("XCRC \"/home/data.bin\"" + cases[i].first), "250 " + expected[i] + "\r\n");
	}
}

TEST_F(FtpHashCommandsTest, HashRefusesDirectoriesMissingFilesAndBadPaths)
{
	writeBytes(home / "present.txt", "x");
	auto client = loggedInClient();
	const std::vector<std::pair<std::string, std::string>> cases{
		{"HASH /home/sub", "553 Hashes on directories are not allowed\r\n"},
		{"HASH /home", "553 Hashes on directories are not allowed\r\n"},
		{"HASH /", "553 Hashes on directories are not allowed\r\n"},
		{"HASH /home/missing.txt", "550 File not found\r\n"},
		{"HASH /elsewhere/present.txt", "550 Requested action not taken. (Invalid path)\r\n"},
		{"HASH /../home/present.txt", "550 Requested action not taken. (Invalid path)\r\n"},
		// The file exists but its folder does not allow downloads; a
		// missing file there is still reported as missing.
		{"HASH /locked/present.txt", "550 File not found\r\n"},
	};
	for (const auto& [command, reply] : cases)
		EXPECT_EQ(client->command(command), reply) << command;
}

TEST_F(FtpHashCommandsTest, FixedDigestsRefuseWhatTheyCannotRead)
{
	auto client = loggedInClient();
	for (const std::string verb : {"XMD5", "XSHA1", "XSHA256", "XSHA512"}) {
		SCOPED_TRACE(verb);
		EXPECT_EQ(client->command(verb + " /home/missing.bin"), kDigestFailed);
		EXPECT_EQ(client->command(verb + " /home/sub"), kDigestFailed);
		EXPECT_EQ(client->command(verb + " /elsewhere/file.bin"), kFileNotFound);
		EXPECT_EQ(client->command(verb + " /"), kFileNotFound);
		EXPECT_EQ(client->command(verb + " /../../etc/passwd"), kFileNotFound);
	}
}

TEST_F(FtpHashCommandsTest, NoDigestOfAFileWithoutDownloadPermission)
{
	writeBytes(locked / "secret.bin", "not for download");
	auto client = loggedInClient();
	for (const std::string command : {"HASH /locked/secret.bin", "XMD5 /locked/secret.bin", "XSHA1 /locked/secret.bin",
			 "XSHA256 /locked/secret.bin", "XSHA512 /locked/secret.bin", "XCRC /locked/secret.bin",
			 "XCRC /locked/secret.bin 3 5"})
		EXPECT_EQ(client->command(command), kDigestFailed) << command;
}

TEST_F(FtpHashCommandsTest, XcrcRangeErrorsAreRefusedAndLogged)
{
	writeBytes(home / "ten.bin", "0123456789");
	logtest::LogCapture capture(L"server.user.ftp", log4cxx::Level::getAll());
	auto client = loggedInClient();
	const std::vector<std::pair<std::string, DWORD>> cases{
		{"XCRC /home/ten.bin 11", CCrc32Static::kErrorHandleEof},
		{"XCRC /home/ten.bin 11 12", CCrc32Static::kErrorHandleEof},
		{"XCRC /home/ten.bin 2 11", CCrc32Static::kErrorHandleEof},
		{"XCRC /home/ten.bin 6 5", CCrc32Static::kErrorCrc},
		{"XCRC /home/missing.bin", ERROR_FILE_NOT_FOUND},
		{"XCRC /home/sub", ERROR_ACCESS_DENIED},
	};
	for (const auto& [command, code] : cases) {
		SCOPED_TRACE(command);
		const std::size_t before = capture.size();
		EXPECT_EQ(client->command(command), kDigestFailed);
		EXPECT_TRUE(eventually([&] {
			return capture.count(L"ERROR XCRC command failed: " + getErrorText(code)) >= 1 && capture.size() > before;
		}));
	}
	EXPECT_EQ(client->command("XCRC /elsewhere/ten.bin"), kFileNotFound);
}

TEST_F(FtpHashCommandsTest, XcrcArgumentsThatDoNotParseAreRefused)
{
	writeBytes(home / "ten.bin", "0123456789");
	auto client = loggedInClient();
	const std::string unparsable = "550 Requested action not taken. (Unable to parse XCRC input)\r\n";
	const std::string outOfRange = "550 Requested action not taken. (Offset is out of range)\r\n";
	const std::vector<std::pair<std::string, std::string>> cases{
		{"XCRC", unparsable},
		{"XCRC /home/ten.bin 1 2 3", unparsable},
		{"XCRC /home/ten.bin x", unparsable},
		{"XCRC /home/ten.bin -1", unparsable},
		{"XCRC  /home/ten.bin", unparsable},
		{"XCRC /home/ten.bin  5", outOfRange},
		{"XCRC /home/ten.bin 18446744073709551616", outOfRange},
		{"XCRC /home/ten.bin 1 99999999999999999999999", outOfRange},
	};
	for (const auto& [command, reply] : cases)
		EXPECT_EQ(client->command(command), reply) << command;
}

TEST(FtpXcrcArguments, ParsesNameAndOffsetsAsTheGrammarSays)
{
	constexpr std::uint64_t kMax = 18446744073709551615ull;
	struct Case
	{
		std::wstring argument;
		bool ok;
		std::wstring name;
		std::uint64_t start;
		std::uint64_t end;
		std::wstring error;
	};
	const std::wstring unparsable = L"Unable to parse XCRC input";
	const std::wstring outOfRange = L"Offset is out of range";
	const std::vector<Case> cases{
		{L"file", true, L"file", 0, 0, L""},
		{L"file 100", true, L"file", 0, 100, L""},
		{L"file 100 200", true, L"file", 100, 200, L""},
		{L"file 100 ", true, L"file", 0, 100, L""},
		{L"file ", true, L"file", 0, 0, L""},
		{L"file18", true, L"file18", 0, 0, L""},
		{L"\"a b\" 3 9", true, L"a b", 3, 9, L""},
		{L"\"a b\"7", true, L"a b", 0, 7, L""},
		{L"\"a\"b 4", true, L"a\"b", 0, 4, L""},       // not a quoted name: a run of non-blanks
		{L"\"\" 4", true, L"", 0, 4, L""},              // an empty quoted name trims to nothing
		{L"dir/\t", true, L"dir/", 0, 0, L""},          // a tab is part of the name, then trimmed
		{L"file 18446744073709551615", true, L"file", 0, kMax, L""},
		{L"file  5", false, L"file", 0, 5, outOfRange}, // two blanks: the start group is empty
		{L"file 18446744073709551616", false, L"file", 0, 0, outOfRange},
		{L"file 18446744073709551616 2", false, L"file", 0, 2, outOfRange},
		{L"", false, L"", 0, 0, unparsable},
		{L" file", false, L"", 0, 0, unparsable},
		{L"file 1 2 3", false, L"", 0, 0, unparsable},
		{L"\"a b\" 1 2 3", false, L"", 0, 0, unparsable},
		{L"\"a b", false, L"", 0, 0, unparsable},
		{L"file 1x", false, L"", 0, 0, unparsable},
		{L"file +1", false, L"", 0, 0, unparsable},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(convert::WideToUtf8(c.argument));
		CXcrcArguments parsed;
		parsed.startOffset = 77; // stale values must not survive
		CClientCommand::parseXcrcArguments(c.argument, parsed);
		EXPECT_EQ(parsed.ok, c.ok);
		EXPECT_EQ(parsed.errorText, c.error);
		EXPECT_EQ(parsed.fileName, c.name);
		EXPECT_EQ(parsed.startOffset, c.start);
		EXPECT_EQ(parsed.endOffset, c.end);
	}
}

TEST_F(FtpHashCommandsTest, Md5IsRefusedInFipsMode)
{
	writeBytes(home / "f.bin", "abc");
	auto client = loggedInClient();
	EXPECT_EQ(client->command("OPTS HASH MD5"), "200 MD5\r\n");
	if (!CSSLUtils::enableFIPS_140_2_Mode(true))
		GTEST_SKIP() << "no FIPS provider on this machine";
	logtest::LogCapture capture(L"server.user.ftp", log4cxx::Level::getAll());
	EXPECT_EQ(client->command("XMD5 /home/f.bin"), "550 Requested action not allowed\r\n");
	EXPECT_EQ(client->command("HASH /home/f.bin"), kDigestFailed);
	EXPECT_EQ(client->command("XSHA256 /home/f.bin"),
		"250 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\r\n");
	CSSLUtils::enableFIPS_140_2_Mode(false);
	EXPECT_EQ(capture.count(L"ERROR MD5 is not permitted in FIPS mode"), 2u);
}

// A session told to end while it reads a huge file stops reading: the
// server's shutdown does not wait for the whole file.
TEST_F(FtpHashCommandsTest, EndingSessionsStopReadingHugeFiles)
{
	{
		// 256 GiB of holes: reading it all would take minutes.
		const platform::UniqueFd file(::open((home / "huge.bin").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
		ASSERT_TRUE(file.valid());
		ASSERT_EQ(::ftruncate(file.get(), off_t{256} << 30), 0);
	}
	auto crcClient = loggedInClient();
	auto digestClient = loggedInClient();
	crcClient->send("XCRC /home/huge.bin\r\n");
	digestClient->send("XSHA512 /home/huge.bin\r\n");
	// Both sessions are reading once nothing has come back for a while.
	EXPECT_EQ(crcClient->reply(500ms), "");
	EXPECT_EQ(digestClient->reply(10ms), "");

	const auto start = std::chrono::steady_clock::now();
	rig.stop();
	const auto took = std::chrono::steady_clock::now() - start;
	EXPECT_LT(took, 10s);
	EXPECT_TRUE(crcClient->closedWithin(5s));
	EXPECT_TRUE(digestClient->closedWithin(5s));
}

} // namespace
