// The file and directory commands driven by a real client: an lftp script
// against a real listener, with lftp's protocol trace read back to see the
// replies the server gave.

#include "tests/Server/Ftp/FtpFileCommandsTestSupport.h"

#include "platform/ProcessSpawn.h"

namespace {

using namespace ftpfiletest;

class FtpFileCommandsLftpTest : public FileCommandsFixture
{
protected:
	// Runs the lftp commands logged in as alice; what lftp printed. The
	// protocol trace goes to the file `trace`.
	std::string lftp(const std::string& commands, const std::filesystem::path& trace)
	{
		const std::string script = "set cmd:fail-exit yes; set net:max-retries 1; set net:timeout 20; "
								   "set ftp:ssl-allow no; debug -o "
			+ trace.string() + " 9; open -u alice," + convert::WideToUtf8(kPassword) + " ftp://127.0.0.1:"
			+ std::to_string(port) + "; " + commands;
		int exitCode = -1;
		std::string output;
		platform::runProgram({"/usr/bin/timeout", "-s", "KILL", "60", "/usr/bin/lftp", "-c", script}, exitCode, &output);
		lastExit = exitCode;
		return output;
	}

	std::string readTrace(const std::filesystem::path& trace) const
	{
		std::ifstream in(trace, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	int lastExit = -1;
};

TEST_F(FtpFileCommandsLftpTest, ScriptCreatesRenamesTimesAndRemoves)
{
	writeFile("full/a.txt", "hello");
	writeFile("full/tree/sub/c.txt", "c");
	startFtp();
	const std::filesystem::path trace = root / "lftp-trace.txt";
	const std::string output = lftp("cd /full; mkdir newdir; mv a.txt newdir/b.txt; quote SIZE newdir/b.txt; "
									"quote MDTM 20240101120000 newdir/b.txt; quote MDTM newdir/b.txt; "
									"quote XCRC newdir/b.txt; quote HASH newdir/b.txt; "
									"quote SITE CHMOD 755 newdir/b.txt; quote SITE UTIME 20230615080000 newdir/b.txt; "
									"quote MDTM newdir/b.txt; rm newdir/b.txt; rmdir newdir; quote RMDA tree; quote PWD",
		trace);
	const std::string log = readTrace(trace);
	EXPECT_EQ(lastExit, 0) << output << log;

	// quote prints the server's replies.
	EXPECT_NE(output.find("213 5"), std::string::npos) << output;
	EXPECT_NE(output.find("213 Date/Time set"), std::string::npos) << output;
	EXPECT_NE(output.find("213 20240101120000"), std::string::npos) << output;
	EXPECT_NE(output.find("250 3610A686"), std::string::npos) << output;
	EXPECT_NE(output.find("213 SHA-1 aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d newdir/b.txt"), std::string::npos)
		<< output;
	EXPECT_NE(output.find("200 Permissions changed"), std::string::npos) << output;
	EXPECT_NE(output.find("200 SITE UTIME command successful"), std::string::npos) << output;
	EXPECT_NE(output.find("213 20230615080000"), std::string::npos) << output;
	EXPECT_NE(output.find("250 Directory successfully removed"), std::string::npos) << output;
	EXPECT_NE(output.find("257 \"/full\" is the current directory"), std::string::npos) << output;

	// The trace holds the replies to lftp's own commands.
	for (const char* reply : {"<--- 250 Change directory ok", "<--- 257 \"/full/newdir\" directory created",
			 "<--- 350 Rename from accepted. Waiting for RNTO", "<--- 250 File renamed",
			 "<--- 250 File successfully deleted", "<--- 250 Directory successfully removed"}) {
		EXPECT_NE(log.find(reply), std::string::npos) << reply << "\n" << log;
	}

	EXPECT_FALSE(exists("full/a.txt"));
	EXPECT_FALSE(exists("full/newdir"));
	EXPECT_FALSE(exists("full/tree"));
}

TEST_F(FtpFileCommandsLftpTest, ScriptStopsAtARefusedCommandWithTheServersReply)
{
	writeFile("readonly/kept.txt", "x");
	startFtp();
	const std::filesystem::path trace = root / "lftp-trace.txt";
	const std::string output = lftp("cd /readonly; rm kept.txt; mkdir never", trace);
	const std::string log = readTrace(trace);
	EXPECT_NE(lastExit, 0) << output << log;
	EXPECT_NE(log.find("<--- 500 User does not have permission"), std::string::npos) << log;
	EXPECT_EQ(log.find("MKD never"), std::string::npos) << log;
	EXPECT_TRUE(exists("readonly/kept.txt"));
	EXPECT_FALSE(exists("readonly/never"));
}

} // namespace
