// The file-operation sink on a scratch folder: copies and moves with and
// without replacing, folders, deletion, zip and unzip, symbolic links left
// alone, paths filled from the event, and the lines it logs.

#include "shared/Events/EventTargets.h"
#include "shared/Events/FileOpEventSink.h"
#include "shared/Events/SystemEvent.h"

#include "tests/TestFiles.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;

class FileOpEventSinkTest : public ::testing::Test {
protected:
	// Runs one operation with the event's variables U and LPNT.
	bool run(std::int32_t op, const fs::path& from, const fs::path& to = fs::path(), bool flag = false,
	         const std::wstring& user = L"alice")
	{
		return run(op, from.wstring(), to.wstring(), flag, user);
	}

	bool run(std::int32_t op, const std::wstring& from, const std::wstring& to, bool flag,
	         const std::wstring& user = L"alice")
	{
		auto action = std::make_shared<CFileOpEventTarget>();
		action->sinkID = eventsink::kFileOpGuid;
		action->op = op;
		action->pathFrom = from;
		action->pathTo = to;
		action->failCopyIfExist = flag;
		action->overwriteExistingOnMove = flag;
		action->createIntermediateFolders = flag;
		CSystemEvent event(L"File Uploaded", std::make_unique<CStringSource>(user), 0, 100);
		event.addVariable({L"U", user});
		event.addVariable({L"LPNT", (dir / "in").wstring()});
		const EventVariableList definitions{
			CEventVariable(L"U", L"user", eventvalue::kString, eventvarflag::kPlain),
			CEventVariable(L"LPNT", L"folder", eventvalue::kString, eventvarflag::kPath)};
		const auto [ok, children, failType] = sink.sendEvent(event, action, L"files", definitions, EventSinkMap());
		EXPECT_TRUE(children.empty());
		EXPECT_EQ(failType, FAIL_NEVER);
		return ok;
	}

	testfiles::TempDir dir;
	CFileOpEventSink sink;
	logtest::LogCapture log{L"server.events", log4cxx::Level::getDebug()};
};

TEST_F(FileOpEventSinkTest, CopiesIntoAFolderUnderTheSourcesNameAndRefusesOrReplacesAnExistingFile)
{
	writeFile(dir / "in/a.txt", "new bytes");
	fs::create_directories(dir / "out");
	EXPECT_TRUE(run(kCopyFile, dir / "in/a.txt", dir / "out"));
	EXPECT_EQ(readFile(dir / "out/a.txt"), "new bytes");
	EXPECT_TRUE(log.anyStartsWith(L"INFO Rule 'files': Copy '" + (dir / "in/a.txt").wstring() + L"' to '" +
	                              (dir / "out/a.txt").wstring() + L"' executed successfully"));

	writeFile(dir / "out/b.txt", "old bytes");
	EXPECT_FALSE(run(kCopyFile, dir / "in/a.txt", dir / "out/b.txt", true));
	EXPECT_EQ(readFile(dir / "out/b.txt"), "old bytes");
	EXPECT_TRUE(log.contains(L" and fail if the destination exists failed: "));
	EXPECT_TRUE(run(kCopyFile, dir / "in/a.txt", dir / "out/b.txt", false));
	EXPECT_EQ(readFile(dir / "out/b.txt"), "new bytes");
	// No temporary file is left beside the destination.
	EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
}

TEST_F(FileOpEventSinkTest, AMoveWithoutOverwriteNeverReplaces)
{
	writeFile(dir / "in/a.txt", "moving");
	writeFile(dir / "out/a.txt", "staying");
	EXPECT_FALSE(run(kMoveFile, dir / "in/a.txt", dir / "out/a.txt", false));
	EXPECT_EQ(readFile(dir / "in/a.txt"), "moving");
	EXPECT_EQ(readFile(dir / "out/a.txt"), "staying");
	EXPECT_TRUE(run(kMoveFile, dir / "in/a.txt", dir / "out/a.txt", true));
	EXPECT_FALSE(fs::exists(dir / "in/a.txt"));
	EXPECT_EQ(readFile(dir / "out/a.txt"), "moving");
}

TEST_F(FileOpEventSinkTest, CreatingAFolderSucceedsOnlyWhenAFolderStandsThereAfterwards)
{
	EXPECT_TRUE(run(kCreateDir, dir / "made"));
	EXPECT_TRUE(run(kCreateDir, dir / "made")); // already there
	EXPECT_FALSE(run(kCreateDir, dir / "deep/er", fs::path(), false));
	EXPECT_TRUE(run(kCreateDir, dir / "deep/er", fs::path(), true));
	EXPECT_TRUE(fs::is_directory(dir / "deep/er"));

	writeFile(dir / "plain", "x");
	EXPECT_FALSE(run(kCreateDir, dir / "plain"));
	fs::create_directory_symlink(dir / "made", dir / "link");
	EXPECT_FALSE(run(kCreateDir, dir / "link"));
}

TEST_F(FileOpEventSinkTest, DeletesFilesAndFolderTreesButNotThroughLinks)
{
	writeFile(dir / "tree/sub/a.txt", "a");
	writeFile(dir / "keep/b.txt", "b");
	fs::create_directory_symlink(dir / "keep", dir / "tree/sub/link");
	EXPECT_TRUE(run(kDeleteDir, dir / "tree"));
	EXPECT_FALSE(fs::exists(dir / "tree"));
	EXPECT_EQ(readFile(dir / "keep/b.txt"), "b");

	fs::create_directory_symlink(dir / "keep", dir / "keeplink");
	EXPECT_FALSE(run(kDeleteDir, dir / "keeplink"));
	EXPECT_EQ(readFile(dir / "keep/b.txt"), "b");
	EXPECT_TRUE(run(kDeleteFile, dir / "keeplink")); // the link itself
	EXPECT_EQ(readFile(dir / "keep/b.txt"), "b");
	EXPECT_TRUE(run(kDeleteFile, dir / "keep/b.txt"));
	EXPECT_FALSE(fs::exists(dir / "keep/b.txt"));
	EXPECT_FALSE(run(kDeleteFile, dir / "keep/b.txt"));
}

TEST_F(FileOpEventSinkTest, ACopyNeitherReadsThroughNorWritesThroughALink)
{
	writeFile(dir / "secret.txt", "secret");
	fs::create_symlink(dir / "secret.txt", dir / "in.lnk");
	fs::create_directories(dir / "out");
	EXPECT_FALSE(run(kCopyFile, dir / "in.lnk", dir / "out/copy.txt"));
	EXPECT_FALSE(fs::exists(dir / "out/copy.txt"));

	writeFile(dir / "in/a.txt", "payload");
	fs::create_symlink(dir / "secret.txt", dir / "out/target.lnk");
	EXPECT_TRUE(run(kCopyFile, dir / "in/a.txt", dir / "out/target.lnk"));
	EXPECT_EQ(readFile(dir / "secret.txt"), "secret"); // the link was replaced, not followed
	EXPECT_FALSE(fs::is_symlink(dir / "out/target.lnk"));
}

TEST_F(FileOpEventSinkTest, ZipsAFolderAndUnzipsItBack)
{
	writeFile(dir / "src/a.txt", "alpha");
	writeFile(dir / "src/sub/b.txt", "beta");
	EXPECT_TRUE(run(kZipFile, dir / "src", dir / "src.zip"));
	EXPECT_TRUE(log.contains(L"Zip file '"));
	EXPECT_TRUE(run(kUnzipFile, dir / "src.zip", dir / "back"));
	EXPECT_EQ(readFile(dir / "back/src/a.txt"), "alpha");
	EXPECT_EQ(readFile(dir / "back/src/sub/b.txt"), "beta");
	EXPECT_FALSE(run(kUnzipFile, dir / "missing.zip", dir / "back"));
}

TEST_F(FileOpEventSinkTest, PathsAreFilledFromTheEventAndKeptInsideTheirFolder)
{
	writeFile(dir / "in/a.txt", "x");
	const std::wstring archive = (dir / "archive").wstring();
	EXPECT_TRUE(run(kCreateDir, archive + L"/{{U}}", L"", true, L"..;$(x)%2F"));
	EXPECT_TRUE(fs::is_directory(dir / "archive/..;$(x)%2F"));
	EXPECT_TRUE(run(kCreateDir, archive + L"/{{U}}", L"", true, L".."));
	EXPECT_TRUE(fs::is_directory(dir / "archive/%2E%2E"));
	EXPECT_TRUE(run(kCopyFile, L"{{LPNT}}/a.txt", archive + L"/{{U}}", false, L".."));
	EXPECT_EQ(readFile(dir / "archive/%2E%2E/a.txt"), "x");

	EXPECT_FALSE(run(kCreateDir, archive + L"/{{U}}/../../escaped", L"", true, L"y"));
	EXPECT_FALSE(fs::exists(dir / "escaped"));
	EXPECT_TRUE(log.contains(L"filled from the event leads outside"));
}

TEST_F(FileOpEventSinkTest, AnUnknownOperationOrActionKindFails)
{
	EXPECT_FALSE(run(9, dir / "x"));
	EXPECT_TRUE(log.anyStartsWith(L"WARN Rule 'files':  '" + (dir / "x").wstring() + L"' failed: "));

	CSystemEvent event(L"File Uploaded", std::make_unique<CStringSource>(L"alice"), 0, 100);
	const auto [ok, children, failType] =
		sink.sendEvent(event, std::make_shared<CServerOpEventTarget>(), L"files", EventVariableList(), EventSinkMap());
	EXPECT_FALSE(ok);
}

} // namespace
