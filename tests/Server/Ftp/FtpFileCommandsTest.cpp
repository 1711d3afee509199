// The file and directory commands over a real session: current directory,
// create, delete, remove (with and without the tree), rename within and
// across virtual directories, sizes and times, each with and without the
// permission it needs, plus the events they report.

#include "tests/Server/Ftp/FtpFileCommandsTestSupport.h"
#include "tests/shared/File/InotifyWatch.h"

#include <cstdlib>
#include <ctime>

namespace {

using namespace ftpfiletest;

// One command line and the reply it must get.
struct Exchange
{
	std::string command;
	std::string reply;
};

void expectExchanges(FtpClient& client, const std::vector<Exchange>& exchanges)
{
	for (const Exchange& exchange : exchanges) {
		SCOPED_TRACE(exchange.command);
		EXPECT_EQ(client.command(exchange.command), exchange.reply);
	}
}

// 2024-01-01 12:00:00 UTC.
constexpr std::int64_t kNoonNewYear2024 = 1704110400;
// 2024-03-15 00:00:00 UTC.
constexpr std::int64_t kMidnight15March2024 = 1710460800;

class FtpFileCommandsTest : public FileCommandsFixture
{
};

// ---- current directory

TEST_F(FtpFileCommandsTest, CurrentDirectoryMovesOnlyToFoldersAndNeedsNoRight)
{
	std::filesystem::create_directories(at("full/sub\"q/deeper"));
	writeFile("full/file.txt", "x");
	std::filesystem::create_directories(at("readonly/inside"));
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"PWD", "257 \"/\" is the current directory\r\n"},
			{"CWD full", "250 Change directory ok\r\n"},
			{"PWD", "257 \"/full\" is the current directory\r\n"},
			// A quote in the name comes back as it is.
			{"CWD sub\"q", "250 Change directory ok\r\n"},
			{"PWD", "257 \"/full/sub\"q\" is the current directory\r\n"},
			{"XCWD deeper", "250 Change directory ok\r\n"},
			{"XPWD", "257 \"/full/sub\"q/deeper\" is the current directory\r\n"},
			{"CDUP", "250 Change directory ok\r\n"},
			{"PWD", "257 \"/full/sub\"q\" is the current directory\r\n"},
			{"XCUP", "250 Change directory ok\r\n"},
			{"CDUP", "250 Change directory ok\r\n"},
			{"PWD", "257 \"/\" is the current directory\r\n"},
			{"CDUP", "400 You are already at the root\r\n"},
			// Refusals leave the directory where it was.
			{"CWD /full/file.txt", "550 Path is not a directory\r\n"},
			{"CWD /full/missing", "550 No such directory\r\n"},
			{"CWD /nosuch", "550 Path does not exist\r\n"},
			{"CWD ..", "550 Path does not exist\r\n"},
			{"CWD /full/../..", "550 Path does not exist\r\n"},
			{"PWD", "257 \"/\" is the current directory\r\n"},
			// A folder without any right to change still is a place to be.
			{"CWD /readonly/inside", "250 Change directory ok\r\n"},
			{"PWD", "257 \"/readonly/inside\" is the current directory\r\n"},
			{"CWD /", "250 Change directory ok\r\n"},
			{"PWD", "257 \"/\" is the current directory\r\n"},
			// Names of virtual directories match without regard to case;
			// the path is kept as the client wrote it.
			{"CWD FULL", "250 Change directory ok\r\n"},
			{"PWD", "257 \"/FULL\" is the current directory\r\n"},
		});
}

TEST_F(FtpFileCommandsTest, CdupFromAFolderThatWentAwayAnswersPathDoesNotExist)
{
	std::filesystem::create_directories(at("full/a/b"));
	startFtp();
	auto client = loggedInClient();
	ASSERT_EQ(client->command("CWD /full/a/b"), "250 Change directory ok\r\n");
	std::filesystem::remove_all(at("full/a"));
	EXPECT_EQ(client->command("CDUP"), "550 Path does not exist\r\n");
	EXPECT_EQ(client->command("PWD"), "257 \"/full/a/b\" is the current directory\r\n");
}

// ---- MKD

TEST_F(FtpFileCommandsTest, MakeDirectoryCreatesOneLevelWithTheCreateRight)
{
	std::filesystem::create_directories(at("full/exists"));
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"MKD /full/new", "257 \"/full/new\" directory created\r\n"},
			{"MKD /full/exists", "521 \"/full/exists\" Access denied - The directory may already exist\r\n"},
			{"MKD /full/a/b", "521 \"/full/a/b\" Access denied - The directory may already exist\r\n"},
			{"MKD /readonly/new", "500 User does not have permission\r\n"},
			{"MKD /folders/new", "257 \"/folders/new\" directory created\r\n"},
			{"MKD /", "500 Invalid Path\r\n"},
			{"MKD /nosuch", "500 Invalid Path\r\n"},
			{"CWD /full", "250 Change directory ok\r\n"},
			{"XMKD relative", "257 \"/full/relative\" directory created\r\n"},
		});
	EXPECT_TRUE(isFolder("full/new"));
	EXPECT_FALSE(exists("full/a"));
	EXPECT_FALSE(exists("readonly/new"));
	EXPECT_TRUE(isFolder("folders/new"));
	EXPECT_TRUE(isFolder("full/relative"));

	// Every attempt is reported, refusals included, as a created folder.
	const std::vector<FileEvent> events = recorder.events();
	ASSERT_EQ(events.size(), 8u);
	for (const FileEvent& event : events) {
		EXPECT_EQ(event.operation, 3u);
		EXPECT_TRUE(event.isDirectory);
		EXPECT_EQ(event.user, L"alice");
	}
	EXPECT_TRUE(events[0].success);
	EXPECT_EQ(events[0].realPath, wreal("full/new"));
	EXPECT_EQ(events[0].virtualPath, L"/full/new");
	EXPECT_FALSE(events[1].success);
	EXPECT_FALSE(events[3].success);
	EXPECT_EQ(events[3].realPath, wreal("readonly/new"));
	EXPECT_FALSE(events[5].success);
	EXPECT_TRUE(events[5].realPath.empty());
	EXPECT_TRUE(events[7].success);
}

// ---- DELE

TEST_F(FtpFileCommandsTest, DeleteRemovesFilesOnlyWithTheDeleteFilesRight)
{
	writeFile("full/gone.txt", "x");
	writeFile("readonly/kept.txt", "x");
	writeFile("folders/kept.txt", "x");
	std::filesystem::create_directories(at("full/emptydir"));
	std::filesystem::create_directories(at("readonly/dir"));
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"DELE /full/gone.txt", "250 File successfully deleted\r\n"},
			{"DELE /full/gone.txt", "550 No file exists at that path\r\n"},
			{"DELE /readonly/kept.txt", "500 User does not have permission\r\n"},
			{"DELE /folders/kept.txt", "500 User does not have permission\r\n"},
			// A folder the user may not remove is no target for DELE ...
			{"DELE /readonly/dir", "500 Invalid Target\r\n"},
			// ... and one the user may remove still is not a file.
			{"DELE /full/emptydir", "550 Access denied\r\n"},
			{"DELE /", "500 User does not have permission to delete a virtual root directory\r\n"},
			{"DELE /full", "500 User does not have permission to delete a virtual root directory\r\n"},
			{"DELE /nosuch/x", "500 Invalid Path\r\n"},
		});
	EXPECT_FALSE(exists("full/gone.txt"));
	EXPECT_TRUE(exists("readonly/kept.txt"));
	EXPECT_TRUE(exists("folders/kept.txt"));
	EXPECT_TRUE(isFolder("full/emptydir"));
	EXPECT_TRUE(isFolder("readonly/dir"));

	const std::vector<FileEvent> events = recorder.events();
	ASSERT_EQ(events.size(), 9u);
	for (const FileEvent& event : events) {
		EXPECT_EQ(event.operation, 1u);
		EXPECT_FALSE(event.isDirectory);
	}
	EXPECT_TRUE(events[0].success);
	EXPECT_EQ(events[0].realPath, wreal("full/gone.txt"));
	EXPECT_EQ(events[0].virtualPath, L"/full/gone.txt");
	for (std::size_t i = 1; i < events.size(); ++i)
		EXPECT_FALSE(events[i].success) << i;
	EXPECT_TRUE(events[8].realPath.empty());
}

// ---- RMD and RMDA

TEST_F(FtpFileCommandsTest, RemoveDirectoryTakesOnlyEmptyFoldersItMayDelete)
{
	std::filesystem::create_directories(at("full/empty"));
	writeFile("full/full-of-files/a.txt", "x");
	writeFile("full/file.txt", "x");
	std::filesystem::create_directories(at("readonly/dir"));
	writeFile("readonly/file.txt", "x");
	std::filesystem::create_directories(at("folders/emptyfolder"));
	writeFile("folders/withfiles/deep/a.txt", "x");
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"RMD /full/empty", "250 Directory successfully removed\r\n"},
			{"RMD /full/full-of-files", "500 Access denied\r\n"},
			{"RMD /full/empty", "550 No directory exists at that path\r\n"},
			{"RMD /full/file.txt", "500 Access denied\r\n"},
			{"RMD /readonly/dir", "500 User does not have permission\r\n"},
			{"RMD /readonly/file.txt", "500 Invalid Target\r\n"},
			{"XRMD /folders/emptyfolder", "250 Directory successfully removed\r\n"},
			// Delete Directories alone does not reach files below.
			{"RMD /folders/withfiles", "500 User does not have permission\r\n"},
			{"RMD /", "500 User does not have permission to delete a virtual root directory\r\n"},
			{"RMD /other", "500 User does not have permission to delete a virtual root directory\r\n"},
			{"RMD /nosuch/x", "500 Invalid Path\r\n"},
		});
	EXPECT_FALSE(exists("full/empty"));
	EXPECT_TRUE(exists("full/full-of-files/a.txt"));
	EXPECT_TRUE(exists("full/file.txt"));
	EXPECT_TRUE(isFolder("readonly/dir"));
	EXPECT_FALSE(exists("folders/emptyfolder"));
	EXPECT_TRUE(exists("folders/withfiles/deep/a.txt"));

	const std::vector<FileEvent> events = recorder.events();
	ASSERT_EQ(events.size(), 11u);
	for (const FileEvent& event : events) {
		EXPECT_EQ(event.operation, 1u);
		EXPECT_TRUE(event.isDirectory);
	}
	EXPECT_TRUE(events[0].success);
	EXPECT_FALSE(events[1].success);
	EXPECT_TRUE(events[6].success);
	EXPECT_EQ(events[6].virtualPath, L"/folders/emptyfolder");
}

TEST_F(FtpFileCommandsTest, RemoveTreeTakesEverythingBelowWithTheRights)
{
	writeFile("full/tree/a.txt", "x");
	writeFile("full/tree/sub/b.txt", "x");
	writeFile("full/tree/sub/.hidden", "x");
	std::filesystem::create_directories(at("full/tree/sub/empty"));
	writeFile("full/file.txt", "x");
	writeFile("folders/withfiles/a.txt", "x");
	writeFile("folders/loosefile.txt", "x");
	std::filesystem::create_directories(at("folders/onlyfolders/a/b"));
	std::filesystem::create_directories(at("readonly/dir"));
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			// The same folder RMD cannot take goes with RMDA.
			{"RMD /full/tree", "500 Access denied\r\n"},
			{"RMDA /full/tree", "250 Directory successfully removed\r\n"},
			{"RMDA /full/tree", "550 No directory exists at that path\r\n"},
			{"RMDA /folders/withfiles", "500 User does not have permission to delete this directory\r\n"},
			{"RMDA /folders/onlyfolders", "250 Directory successfully removed\r\n"},
			{"RMDA /folders/loosefile.txt", "500 User does not have permission to delete this file\r\n"},
			{"RMDA /readonly/dir", "500 User does not have permission to delete this directory\r\n"},
			{"RMDA /", "500 User does not have permission to delete a virtual root directory\r\n"},
			{"RMDA /full", "500 User does not have permission to delete a virtual root directory\r\n"},
			{"RMDA /nosuch/x", "500 Invalid Path\r\n"},
			// A file is not a tree: it stays and the command fails.
			{"RMDA /full/file.txt", "500 Access denied\r\n"},
		});
	EXPECT_FALSE(exists("full/tree"));
	EXPECT_TRUE(exists("folders/withfiles/a.txt"));
	EXPECT_FALSE(exists("folders/onlyfolders"));
	EXPECT_TRUE(exists("folders/loosefile.txt"));
	EXPECT_TRUE(isFolder("readonly/dir"));
	EXPECT_TRUE(exists("full/file.txt"));

	const std::vector<FileEvent> events = recorder.events();
	ASSERT_EQ(events.size(), 11u);
	EXPECT_TRUE(events[1].success);
	EXPECT_EQ(events[1].realPath, wreal("full/tree"));
	EXPECT_TRUE(events[1].isDirectory);
	EXPECT_FALSE(events[3].success);
	EXPECT_FALSE(events[10].success);
}

TEST_F(FtpFileCommandsTest, RemoveTreeRemovesLinksAndNeverWhatTheyPointTo)
{
	// Targets outside the user's folders, reached through links in the tree.
	const std::filesystem::path outside = root / "outside";
	std::filesystem::create_directories(outside / "folder");
	std::ofstream(outside / "folder" / "precious.txt") << "keep me";
	std::ofstream(outside / "file.txt") << "keep me too";
	writeFile("full/tree/sub/a.txt", "x");
	std::filesystem::create_directory_symlink(outside / "folder", at("full/tree/sub/folderlink"));
	std::filesystem::create_symlink(outside / "file.txt", at("full/tree/filelink"));
	// A link that is itself the command's target.
	std::filesystem::create_directory_symlink(outside / "folder", at("full/toplink"));
	startFtp();
	auto client = loggedInClient();
	EXPECT_EQ(client->command("RMDA /full/tree"), "250 Directory successfully removed\r\n");
	EXPECT_EQ(client->command("RMDA /full/toplink"), "250 Directory successfully removed\r\n");

	EXPECT_FALSE(exists("full/tree"));
	EXPECT_FALSE(exists("full/toplink"));
	EXPECT_TRUE(std::filesystem::is_directory(outside / "folder"));
	EXPECT_EQ(std::filesystem::file_size(outside / "folder" / "precious.txt"), 7u);
	EXPECT_EQ(std::filesystem::file_size(outside / "file.txt"), 11u);
}

// ---- RNFR and RNTO

TEST_F(FtpFileCommandsTest, RenameWithinAndAcrossVirtualDirectories)
{
	writeFile("full/a.txt", "alpha");
	writeFile("full/c.txt", "gamma");
	std::filesystem::create_directories(at("full/dir/inner"));
	writeFile("readonly/r.txt", "x");
	std::filesystem::create_directories(at("readonly/rdir"));
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"RNTO /full/b.txt", "400 RNTO requires a valid previous RNFR\r\n"},
			{"RNFR /full/a.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/b.txt", "250 File renamed\r\n"},
			{"RNTO /full/b2.txt", "400 RNTO requires a valid previous RNFR\r\n"},
			// Folders move with what they hold.
			{"RNFR /full/dir", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/dir2", "250 File renamed\r\n"},
			// The target's rights are those of the folder it lands in.
			{"RNFR /full/c.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /readonly/c.txt", "550 User does not have permission to rename a file\r\n"},
			{"RNTO /other/c.txt", "400 RNTO requires a valid previous RNFR\r\n"},
			{"RNFR /full/c.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"CWD /other", "250 Change directory ok\r\n"},
			{"RNTO moved.txt", "250 File renamed\r\n"},
		});
	EXPECT_FALSE(exists("full/a.txt"));
	EXPECT_EQ(readFile("full/b.txt"), "alpha");
	EXPECT_FALSE(exists("full/b2.txt"));
	EXPECT_TRUE(isFolder("full/dir2/inner"));
	EXPECT_FALSE(exists("full/dir"));
	EXPECT_FALSE(exists("full/c.txt"));
	EXPECT_FALSE(exists("readonly/c.txt"));
	EXPECT_EQ(readFile("other/moved.txt"), "gamma");

	const std::vector<FileEvent> events = recorder.events();
	ASSERT_EQ(events.size(), 7u); // one per RNTO
	for (const FileEvent& event : events) {
		EXPECT_EQ(event.operation, 2u);
		EXPECT_FALSE(event.isDirectory);
	}
	EXPECT_FALSE(events[0].success);
	EXPECT_TRUE(events[0].realPath.empty());
	EXPECT_TRUE(events[1].success);
	EXPECT_EQ(events[1].realPath, wreal("full/a.txt"));
	EXPECT_EQ(events[1].virtualPath, L"/full/a.txt");
	EXPECT_EQ(events[1].targetRealPath, wreal("full/b.txt"));
	EXPECT_EQ(events[1].targetVirtualPath, L"/full/b.txt");
	EXPECT_TRUE(events[3].success);
	EXPECT_EQ(events[3].realPath, wreal("full/dir"));
	EXPECT_FALSE(events[4].success);
	EXPECT_EQ(events[4].realPath, wreal("full/c.txt"));
	EXPECT_TRUE(events[4].targetRealPath.empty());
	EXPECT_FALSE(events[5].success);
	EXPECT_TRUE(events[5].realPath.empty());
	EXPECT_TRUE(events[6].success);
	EXPECT_EQ(events[6].targetRealPath, wreal("other/moved.txt"));
	// The argument as the client sent it.
	EXPECT_EQ(events[6].targetVirtualPath, L"moved.txt");
}

TEST_F(FtpFileCommandsTest, RenameSourceRefusalsKeepAnEarlierPendingRename)
{
	writeFile("full/a.txt", "alpha");
	writeFile("readonly/r.txt", "x");
	std::filesystem::create_directories(at("readonly/rdir"));
	writeFile("folders/f.txt", "x");
	std::filesystem::create_directories(at("folders/dir"));
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"RNFR /full/a.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNFR /full/missing.txt", "550 File does not exist\r\n"},
			{"RNFR /readonly/r.txt", "550 User does not have permission to rename a file\r\n"},
			{"RNFR /readonly/rdir", "550 User does not have permission to rename a folder\r\n"},
			{"RNFR /folders/f.txt", "550 User does not have permission to rename a file\r\n"},
			{"RNFR /", "500 User does not have permission to rename a virtual root directory\r\n"},
			{"RNFR /full", "500 User does not have permission to rename a virtual root directory\r\n"},
			{"RNFR /nosuch/x", "500 Invalid Path\r\n"},
			// The first, accepted source is still the one that moves.
			{"RNTO /full/renamed.txt", "250 File renamed\r\n"},
			{"RNFR /folders/dir", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /folders/dir2", "250 File renamed\r\n"},
		});
	EXPECT_EQ(readFile("full/renamed.txt"), "alpha");
	EXPECT_TRUE(isFolder("folders/dir2"));
	EXPECT_TRUE(exists("readonly/r.txt"));
}

TEST_F(FtpFileCommandsTest, RenameTargetRefusals)
{
	writeFile("full/a.txt", "alpha");
	std::filesystem::create_directories(at("full/dir"));
	startFtp();
	auto client = loggedInClient();
	const auto renameAndExpect = [&client](const std::string& from, const std::string& to, const std::string& reply) {
		SCOPED_TRACE(from + " -> " + to);
		EXPECT_EQ(client->command("RNFR " + from), "350 Rename from accepted. Waiting for RNTO\r\n");
		EXPECT_EQ(client->command("RNTO " + to), reply);
	};
	renameAndExpect("/full/a.txt", "/", "500 User does not have permission to rename to a virtual root directory\r\n");
	renameAndExpect("/full/a.txt", "/other",
		"500 User does not have permission to rename to a virtual root directory\r\n");
	renameAndExpect("/full/a.txt", "/nosuch/a.txt", "500 Invalid Path\r\n");
	renameAndExpect("/full/a.txt", "/full/../../a.txt", "500 Invalid Path\r\n");
	// A folder needs both rename and create rights where it lands.
	renameAndExpect("/full/dir", "/renameonly/dir", "550 User does not have permission to create this directory\r\n");
	renameAndExpect("/full/dir", "/readonly/dir", "550 User does not have permission to rename a folder\r\n");
	renameAndExpect("/full/a.txt", "/folders/a.txt", "550 User does not have permission to rename a file\r\n");
	EXPECT_EQ(readFile("full/a.txt"), "alpha");
	EXPECT_TRUE(isFolder("full/dir"));
	EXPECT_FALSE(exists("renameonly/dir"));
	EXPECT_FALSE(exists("folders/a.txt"));

	// A file moves where renaming alone is allowed.
	renameAndExpect("/full/a.txt", "/renameonly/a.txt", "250 File renamed\r\n");
	EXPECT_EQ(readFile("renameonly/a.txt"), "alpha");
}

TEST_F(FtpFileCommandsTest, RenameOverAnExistingTargetIsRefusedWhenReplacingIsOff)
{
	writeFile("full/a.txt", "alpha");
	writeFile("full/b.txt", "beta");
	std::filesystem::create_directories(at("full/dir"));
	startWithReplace(false);
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"RNFR /full/a.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/b.txt", "550 Renaming on replacement is not allowed\r\n"},
			{"RNFR /full/a.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/dir", "550 Renaming on replacement is not allowed\r\n"},
		});
	EXPECT_EQ(readFile("full/a.txt"), "alpha");
	EXPECT_EQ(readFile("full/b.txt"), "beta");
}

TEST_F(FtpFileCommandsTest, RenameOverAnExistingTargetReplacesItWhenAllowed)
{
	writeFile("full/a.txt", "alpha");
	writeFile("full/b.txt", "beta");
	writeFile("full/c.txt", "gamma");
	std::filesystem::create_directories(at("full/dir"));
	std::filesystem::create_directories(at("full/emptydir"));
	std::filesystem::create_directories(at("full/srcdir/inner"));
	writeFile("renameonly/kept.txt", "kept");
	std::filesystem::create_directories(at("renameonly/keptdir"));
	startWithReplace(true);
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"RNFR /full/a.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/b.txt", "250 File renamed\r\n"},
			// A file never takes the place of a folder, nor the reverse.
			{"RNFR /full/c.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/dir", "553 Renaming to the requested filename is not possible\r\n"},
			{"RNFR /full/dir", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/c.txt", "553 Renaming to the requested filename is not possible\r\n"},
			// Replacing is deleting: it needs the delete right of the kind.
			{"RNFR /full/c.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /renameonly/kept.txt", "550 User does not have permission to delete a file\r\n"},
			{"RNFR /full/srcdir", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /renameonly/keptdir", "550 User requires delete permission to replace the directory\r\n"},
			// An empty folder is replaced by a folder.
			{"RNFR /full/srcdir", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/emptydir", "250 File renamed\r\n"},
		});
	EXPECT_FALSE(exists("full/a.txt"));
	EXPECT_EQ(readFile("full/b.txt"), "alpha");
	EXPECT_EQ(readFile("full/c.txt"), "gamma");
	EXPECT_EQ(readFile("renameonly/kept.txt"), "kept");
	EXPECT_TRUE(isFolder("renameonly/keptdir"));
	EXPECT_TRUE(isFolder("full/emptydir/inner"));
	EXPECT_FALSE(exists("full/srcdir"));
}

TEST_F(FtpFileCommandsTest, RenameToAProhibitedExtensionIsRefused)
{
	writeFile("full/a.txt", "alpha");
	policy.setProhibitedExtensions({L"exe"});
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"RNFR /full/a.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/a.EXE", "553 Renaming to the requested file extension is not allowed\r\n"},
			{"RNFR /full/a.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/a.dat", "250 File renamed\r\n"},
		});
	EXPECT_FALSE(exists("full/a.EXE"));
	EXPECT_EQ(readFile("full/a.dat"), "alpha");
}

// ---- SIZE

TEST_F(FtpFileCommandsTest, SizeAnswersTheStoredByteCountOfFilesOnly)
{
	writeFile("full/ten.txt", "line\r\nend\n");
	writeFile("full/b.txt", "bb");
	writeFile("full/a.txt", "a");
	writeFile("readonly/seven.bin", std::string("\0\1\2\3\4\5\6", 7));
	std::filesystem::create_directories(at("full/dir"));
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			// Line ends count as stored.
			{"SIZE /full/ten.txt", "213 10\r\n"},
			{"SIZE /readonly/seven.bin", "213 7\r\n"},
			// A wildcard selects the first match of the folder search.
			{"SIZE /full/*.txt", "213 1\r\n"},
			{"SIZE /full/dir", "550 Size can only be used on files\r\n"},
			{"SIZE /full", "550 Size can only be used on files\r\n"},
			{"SIZE /", "550 Size can only be used on files\r\n"},
			{"SIZE /full/missing", "550 Size failed: Unable to find file\r\n"},
			{"SIZE /nosuch/x", "550 Size failed: Invalid path\r\n"},
			{"CWD /full", "250 Change directory ok\r\n"},
			{"SIZE b.txt", "213 2\r\n"},
		});
}

// ---- MDTM, MFMT and MFCT

TEST_F(FtpFileCommandsTest, MdtmReadsAndSetsTimesInUtc)
{
	writeFile("full/report.txt", "r");
	writeFile("readonly/old.txt", "o");
	setTimes("readonly/old.txt", 1000000000, 1000000000); // 2001-09-09 01:46:40 UTC
	setTimes("full/report.txt", 1000000000, 1000000000);
	std::filesystem::create_directories(at("full/dir"));
	setTimes("full/dir", 1000000000, 1000000000);
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"MDTM /readonly/old.txt", "213 20010909014640\r\n"},
			{"MDTM /full/dir", "213 20010909014640\r\n"},
			{"CWD /full", "250 Change directory ok\r\n"},
			{"MDTM 20240101120000 report.txt", "213 Date/Time set\r\n"},
			{"MDTM report.txt", "213 20240101120000\r\n"},
			// No right is needed to set a time either.
			{"MDTM 20240101120000 /readonly/old.txt", "213 Date/Time set\r\n"},
			{"MDTM /", "553 Getting or setting date/time on the root not allowed\r\n"},
			{"MDTM 20240101120000 /", "553 Getting or setting date/time on the root not allowed\r\n"},
			{"MDTM /nosuch/x", "550 MDTM failed: Invalid path\r\n"},
			{"MDTM missing.txt", "550 MDTM failed: Unable to find the file\r\n"},
			{"MDTM 20240101120000 missing.txt", "550 MDTM failed: Unable to find the file\r\n"},
			// Ten digits are no time value: the whole argument is a path.
			{"MDTM 2024010112 report.txt", "550 MDTM failed: Unable to find the file\r\n"},
		});
	EXPECT_EQ(modifyTime("full/report.txt").tv_sec, kNoonNewYear2024);
	EXPECT_EQ(modifyTime("readonly/old.txt").tv_sec, kNoonNewYear2024);
	// The access time is left alone by default.
	EXPECT_EQ(accessTime("full/report.txt").tv_sec, 1000000000);
}

TEST_F(FtpFileCommandsTest, MdtmWithADateAndANameReadsAnExistingFileOfThatWholeName)
{
	writeFile("full/20240315 notes.txt", "n");
	setTimes("full/20240315 notes.txt", 1000000000, 1000000000);
	writeFile("full/notes.txt", "n");
	setTimes("full/notes.txt", 1000000000, 1000000000);
	startFtp();
	auto client = loggedInClient();
	ASSERT_EQ(client->command("CWD /full"), "250 Change directory ok\r\n");
	EXPECT_EQ(client->command("MDTM 20240315 notes.txt"), "213 20010909014640\r\n");
	EXPECT_EQ(modifyTime("full/notes.txt").tv_sec, 1000000000);

	std::filesystem::remove(at("full/20240315 notes.txt"));
	EXPECT_EQ(client->command("MDTM 20240315 notes.txt"), "213 Date/Time set\r\n");
	EXPECT_EQ(modifyTime("full/notes.txt").tv_sec, kMidnight15March2024);
}

TEST_F(FtpFileCommandsTest, MdtmSetsTheAccessTimeWhenTheSettingsSaySo)
{
	writeFile("full/a.txt", "a");
	setTimes("full/a.txt", 1000000000, 1000000000);
	startFtp(CInterfaceOpts{}, false, [](CQuillmarConfig& settings) {
		settings.setBool(L"general.mdtmSetAccessTime", true);
		settings.setBool(L"general.mdtmSetModifyTime", false);
	});
	auto client = loggedInClient();
	EXPECT_EQ(client->command("MDTM 20240101120000 /full/a.txt"), "213 Date/Time set\r\n");
	EXPECT_EQ(accessTime("full/a.txt").tv_sec, kNoonNewYear2024);
	EXPECT_EQ(modifyTime("full/a.txt").tv_sec, 1000000000);
}

TEST_F(FtpFileCommandsTest, MdtmUsesLocalTimeWhenUtcIsOff)
{
	const char* previous = std::getenv("TZ");
	const std::string saved = previous != nullptr ? previous : "";
	::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1); // five hours behind UTC in January
	::tzset();
	writeFile("full/a.txt", "a");
	setTimes("full/a.txt", kNoonNewYear2024, kNoonNewYear2024);
	startFtp(CInterfaceOpts{}, false, [](CQuillmarConfig& settings) {
		settings.setBool(L"general.mdtmUsesUTC", false);
	});
	auto client = loggedInClient();
	EXPECT_EQ(client->command("MDTM /full/a.txt"), "213 20240101070000\r\n");
	// A time given is local too: 07:00 local is noon UTC.
	EXPECT_EQ(client->command("MDTM 20240101070000 /full/a.txt"), "213 Date/Time set\r\n");
	EXPECT_EQ(modifyTime("full/a.txt").tv_sec, kNoonNewYear2024);
	// MFMT always speaks UTC.
	EXPECT_EQ(client->command("MFMT 20240101070000 /full/a.txt"), "213 Modify=20240101070000; /full/a.txt\r\n");
	EXPECT_EQ(modifyTime("full/a.txt").tv_sec, kNoonNewYear2024 - 5 * 3600);
	if (previous != nullptr)
		::setenv("TZ", saved.c_str(), 1);
	else
		::unsetenv("TZ");
	::tzset();
}

TEST_F(FtpFileCommandsTest, MfmtSetsTheModificationTimeInUtc)
{
	writeFile("full/a.txt", "a");
	std::filesystem::create_directories(at("full/dir"));
	setTimes("full/a.txt", 1000000000, 1000000000);
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"MFMT 20240101120000 /full/a.txt", "213 Modify=20240101120000; /full/a.txt\r\n"},
			{"MFMT 20240101120000 /full/dir", "213 Modify=20240101120000; /full/dir\r\n"},
			{"MFMT 2024010112 /full/a.txt", "421 MFMT failed: Invalid time string specified\r\n"},
			{"MFMT 20240230120000 /full/a.txt", "421 MFMT failed: Invalid time string specified\r\n"},
			{"MFMT 20240101120000 /full/missing", "550 MFMT failed: Unable to find the file\r\n"},
			{"MFMT 20240101120000 /nosuch/x", "550 MFMT failed: Invalid path\r\n"},
			{"MFMT 20240101120000 /", "553 Setting the date/time on the root not allowed\r\n"},
			{"MFMT /full/a.txt", "421 MFMT failed: Invalid time string specified\r\n"},
			{"MFMT 20240101120000.5 /full/a.txt", "213 Modify=20240101120000.5; /full/a.txt\r\n"},
		});
	EXPECT_EQ(modifyTime("full/a.txt").tv_sec, kNoonNewYear2024);
	EXPECT_EQ(modifyTime("full/a.txt").tv_nsec, 500000000);
	EXPECT_EQ(modifyTime("full/dir").tv_sec, kNoonNewYear2024);
	EXPECT_EQ(accessTime("full/a.txt").tv_sec, 1000000000);
}

TEST_F(FtpFileCommandsTest, MfctCannotSetACreationTimeHereAndSaysSo)
{
	writeFile("full/a.txt", "a");
	setTimes("full/a.txt", 1000000000, 1000000000);
	startFtp();
	auto client = loggedInClient();
	const std::string reply = client->command("MFCT 20240101120000 /full/a.txt");
	EXPECT_EQ(reply.rfind("421 MFCT failed: ", 0), 0u) << reply;
	EXPECT_GT(reply.size(), std::string("421 MFCT failed: \r\n").size()) << reply;
	EXPECT_EQ(modifyTime("full/a.txt").tv_sec, 1000000000);
	expectExchanges(*client,
		{
			{"MFCT 2024 /full/a.txt", "421 MFCT failed: Invalid time string specified\r\n"},
			{"MFCT 20240101120000 /full/missing", "550 MFCT failed: Unable to find the file\r\n"},
			{"MFCT 20240101120000 /nosuch/x", "550 MFCT failed: Invalid path\r\n"},
			{"MFCT 20240101120000 /", "553 Setting the date/time on the root not allowed\r\n"},
		});
}

// ---- one entry by its name; links to another root

// SIZE, MDTM, MFMT, MFCT and MLST look one name up without reading the
// folder that holds it, so a client that asks for every file of a large
// folder costs one lookup per file.
TEST_F(FtpFileCommandsTest, OneEntryIsLookedUpWithoutReadingItsFolder)
{
	for (int i = 0; i < 50; ++i)
		writeFile("full/many/file" + std::to_string(i) + ".txt", "x");
	startFtp();
	auto client = loggedInClient();
	filetest::InotifyWatch watch(IN_ACCESS);
	ASSERT_TRUE(watch.addTree(at("full/many")));
	expectExchanges(*client,
		{
			{"SIZE /full/many/file7.txt", "213 1\r\n"},
			{"MDTM 20240101120000 /full/many/file8.txt", "213 Date/Time set\r\n"},
			{"MDTM /full/many/file8.txt", "213 20240101120000\r\n"},
			{"MFMT 20240101120000 /full/many/file9.txt", "213 Modify=20240101120000; /full/many/file9.txt\r\n"},
			{"SITE UTIME 20240101120000 /full/many/file10.txt", "200 SITE UTIME command successful\r\n"},
		});
	EXPECT_EQ(client->command("MLST /full/many/file11.txt").substr(0, 4), "250-");
	EXPECT_EQ(watch.events(), std::vector<std::string>()) << "the folder was read to find one entry";
}

// Each virtual directory is a root of its own: a link in one that leads
// into another leads out of its root and is refused, while the other
// directory's own path reaches the same file.
TEST_F(FtpFileCommandsTest, ALinkIntoAnotherVirtualDirectoryLeadsOutOfItsRoot)
{
	writeFile("other/target.txt", "other bytes");
	writeFile("full/a.txt", "a");
	std::filesystem::create_directory_symlink("../other", at("full/toOther"));
	startFtp();
	auto client = loggedInClient();
	expectExchanges(*client,
		{
			{"SIZE /full/toOther/target.txt", "550 Size failed: Invalid path\r\n"},
			{"SIZE /other/target.txt", "213 11\r\n"},
			{"CWD /full/toOther", "550 Path does not exist\r\n"},
			{"DELE /full/toOther/target.txt", "500 Invalid Path\r\n"},
			{"MKD /full/toOther/made", "500 Invalid Path\r\n"},
			{"RNFR /full/a.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /full/toOther/a.txt", "500 Invalid Path\r\n"},
			// Between two roots by their own paths, each end beneath its root.
			{"RNFR /full/a.txt", "350 Rename from accepted. Waiting for RNTO\r\n"},
			{"RNTO /other/a.txt", "250 File renamed\r\n"},
		});
	EXPECT_EQ(readFile("other/target.txt"), "other bytes");
	EXPECT_EQ(readFile("other/a.txt"), "a");
	EXPECT_FALSE(exists("other/made"));
}

// ---- session without a login

TEST_F(FtpFileCommandsTest, FileCommandsNeedALogin)
{
	writeFile("full/a.txt", "a");
	startFtp();
	auto client = connectClient();
	for (const char* command : {"PWD", "CWD /full", "MKD /full/x", "DELE /full/a.txt", "RNFR /full/a.txt",
			 "SIZE /full/a.txt", "MDTM /full/a.txt", "RMDA /full"}) {
		SCOPED_TRACE(command);
		EXPECT_EQ(client->command(command), "530 Not logged in\r\n");
	}
	EXPECT_TRUE(exists("full/a.txt"));
	EXPECT_FALSE(exists("full/x"));
	EXPECT_TRUE(recorder.events().empty());
}

} // namespace
