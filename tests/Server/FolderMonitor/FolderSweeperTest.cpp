// Retention sweeps on a real temporary tree whose times Python's os.utime
// sets to the nanosecond: what is deleted, what is kept and why, and that
// nothing a link points at outside the tree is touched.

#include "Server/FolderMonitor/FolderSweeper.h"
#include "Server/FolderMonitor/FolderSweepDeleter.h"
#include "shared/File/FileHandle.h"
#include "shared/File/NativePath.h"
#include "tests/TestFiles.h"
#include "tests/shared/Security/PythonRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The sweep's "now": 2026-03-02 09:17:25.1234567 UTC as a file time, and an
// age of two days.
constexpr FileTimeTicks kSweepNow = kFileTimeUnixEpoch + 17'724'430'451'234'567ULL;
constexpr std::int64_t kAgeHours = 48;
constexpr FileTimeTicks kCutoff = kSweepNow - static_cast<FileTimeTicks>(kAgeHours) * 36'000'000'000ULL;
// The cutoff in nanoseconds since 1970, as os.utime takes it.
constexpr std::int64_t kCutoffNs = static_cast<std::int64_t>(kCutoff - kFileTimeUnixEpoch) * 100;

// Builds the tree below root/in, and a folder and file outside it (root/out)
// that links inside point at. "old" is one 100-ns unit before the cutoff,
// "edge" the cutoff itself, "young" a day after it.
void buildTree(const fs::path& root)
{
	const std::string program = R"PY(
import os, sys
root = sys.argv[1] if len(sys.argv) > 1 else ROOT
cutoff = CUTOFF
old, edge, young = cutoff - 100, cutoff, cutoff + 86400 * 10**9
def touch(rel, t, data=b'x', mode=None):
    p = os.path.join(root, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, 'wb') as f:
        f.write(data)
    os.utime(p, ns=(t, t))
    if mode is not None:
        os.chmod(p, mode)
touch('out/secret.txt', old, b'outside file\n')
touch('out/dir/inner.txt', old, b'outside folder file\n')
touch('in/old.log', old)
touch('in/edge.log', edge)
touch('in/young.txt', young)
touch('in/old.log.bak', old)
touch('in/ro.txt', old, mode=0o444)
touch('in/keep/old.bin', old)
touch('in/keep/sub/young.txt', young)
touch('in/emptied/old.tmp', old)
for d in ('in/a/b/c',):
    os.makedirs(os.path.join(root, d))
os.symlink(os.path.join(root, 'out/dir'), os.path.join(root, 'in/linkdir'))
os.symlink(os.path.join(root, 'out/secret.txt'), os.path.join(root, 'in/linkfile'))
for l in ('in/linkdir', 'in/linkfile'):
    os.utime(os.path.join(root, l), ns=(old, old), follow_symlinks=False)
)PY";
	std::string text = program;
	const auto replace = [&](const std::string& key, const std::string& value) {
		text.replace(text.find(key), key.size(), value);
	};
	replace("ROOT", "'" + root.string() + "'");
	replace("CUTOFF", std::to_string(kCutoffNs));
	pythonpeer::runLines(text);
}

struct Expected {
	std::string path; // below root/in
	std::int32_t kind;
	DWORD error;
};

struct SweepCase {
	const char* name;
	std::wstring pattern;
	bool includeSubfolders;
	bool removeReadOnly;
	bool deleteEmptyFolders;
	std::vector<Expected> records;
	const wchar_t* summaryTail;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

constexpr std::int32_t F = CFolderSweepRecord::kFile;
constexpr std::int32_t D = CFolderSweepRecord::kFolder;

class FolderSweeperTest : public ::testing::TestWithParam<SweepCase> {
protected:
	~FolderSweeperTest() override
	{
		// Lets the temporary folder go whatever the sweep left.
		std::error_code ignored;
		fs::permissions(m_root / "in/ro.txt", fs::perms::owner_all, ignored);
	}

	testfiles::TempDir m_root;
};

std::vector<std::tuple<std::string, std::int32_t, DWORD>> sortedRecords(const std::vector<CFolderSweepRecord>& records,
	const fs::path& in)
{
	std::vector<std::tuple<std::string, std::int32_t, DWORD>> out;
	for (const auto& record : records)
		out.emplace_back(fs::path(filepath::toNative(record.path)).lexically_relative(in).string(), record.kind,
			record.error);
	std::sort(out.begin(), out.end());
	return out;
}

TEST_P(FolderSweeperTest, DeletesWhatTheTableSaysAndLeavesLinkTargetsAlone)
{
	const SweepCase& c = GetParam();
	buildTree(m_root.path());
	const fs::path in = m_root / "in";
	const std::string secretBefore = testfiles::readFile(m_root / "out/secret.txt");
	const std::string innerBefore = testfiles::readFile(m_root / "out/dir/inner.txt");

	CFolderSweeper sweeper;
	sweeper.folder = filepath::fromNative(in.string());
	sweeper.monitorId = L"{monitor}";
	sweeper.pattern = c.pattern;
	sweeper.includeSubfolders = c.includeSubfolders;
	sweeper.removeReadOnly = c.removeReadOnly;
	sweeper.deleteEmptyFolders = c.deleteEmptyFolders;
	sweeper.ageHours = kAgeHours;
	sweeper.sweepAt(kSweepNow);

	std::vector<std::tuple<std::string, std::int32_t, DWORD>> expected;
	for (const auto& e : c.records)
		expected.emplace_back(e.path, e.kind, e.error);
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(sortedRecords(sweeper.result.records, in), expected);

	// Files come first, then the removed folders, each below its parent.
	const auto& records = sweeper.result.records;
	const auto firstFolder = std::find_if(records.begin(), records.end(), [](const auto& r) { return !r.isFile(); });
	EXPECT_TRUE(std::all_of(firstFolder, records.end(), [](const auto& r) { return !r.isFile(); }));
	for (auto later = firstFolder; later != records.end(); ++later)
		for (auto earlier = firstFolder; earlier != later; ++earlier)
			EXPECT_NE(later->path.rfind(earlier->path + L"/", 0), 0u) << "a folder removed before its subfolder";

	const std::wstring folder = filepath::fromNative(in.string());
	EXPECT_EQ(sweeper.result.folder, folder);
	EXPECT_EQ(sweeper.result.monitorId, L"{monitor}");
	EXPECT_EQ(sweeper.result.toString(), L"Folder '" + folder +
		L"' scanned according to file retention policy (Subfolders: " + c.summaryTail);

	// Outside the tree nothing changed; the edge file and young files stay.
	EXPECT_EQ(testfiles::readFile(m_root / "out/secret.txt"), secretBefore);
	EXPECT_EQ(testfiles::readFile(m_root / "out/dir/inner.txt"), innerBefore);
	EXPECT_TRUE(fs::exists(in / "edge.log"));
	EXPECT_TRUE(fs::exists(in / "young.txt"));
	EXPECT_TRUE(fs::exists(in)); // the monitored folder itself always stays
	for (const auto& [path, kind, error] : expected)
		EXPECT_EQ(fs::exists(fs::symlink_status(in / path)), error != 0) << path;
}

const std::vector<Expected> kTopLevelDeletions = {
	{"old.log", F, 0}, {"old.log.bak", F, 0}, {"linkdir", F, 0}, {"linkfile", F, 0}};

std::vector<Expected> with(std::vector<Expected> base, const std::vector<Expected>& more)
{
	base.insert(base.end(), more.begin(), more.end());
	return base;
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderSweeperTest,
	::testing::Values(
		SweepCase{"TopFolderOnly", L"", false, false, true,
			with(kTopLevelDeletions, {{"ro.txt", F, CFolderSweepDeleter::kErrorFileReadOnly}}),
			L"false, Remove Read-Only: false, Pattern: false, Delete Empty: true) : 4 items deleted, 1 errors"},
		SweepCase{"ReadOnlyRemoved", L"", false, true, false, with(kTopLevelDeletions, {{"ro.txt", F, 0}}),
			L"false, Remove Read-Only: true, Pattern: false, Delete Empty: false) : 5 items deleted"},
		SweepCase{"SubfoldersAndEmptyFolders", L"", true, false, true,
			with(kTopLevelDeletions,
				{{"ro.txt", F, CFolderSweepDeleter::kErrorFileReadOnly}, {"keep/old.bin", F, 0},
					{"emptied/old.tmp", F, 0}, {"emptied", D, 0}, {"a/b/c", D, 0}, {"a/b", D, 0}, {"a", D, 0}}),
			L"true, Remove Read-Only: false, Pattern: false, Delete Empty: true) : 10 items deleted, 1 errors"},
		SweepCase{"SubfoldersKeptWhenNotAsked", L"", true, true, false,
			with(kTopLevelDeletions, {{"ro.txt", F, 0}, {"keep/old.bin", F, 0}, {"emptied/old.tmp", F, 0}}),
			L"true, Remove Read-Only: true, Pattern: false, Delete Empty: false) : 7 items deleted"},
		SweepCase{"PatternMatchesTheWholePath", L".*\\.log", true, false, false, {{"old.log", F, 0}},
			L"true, Remove Read-Only: false, Pattern: true, Delete Empty: false) : 1 items deleted"},
		SweepCase{"PatternPartOfThePathMatchesNothing", L"old\\.log", true, false, false, {},
			L"true, Remove Read-Only: false, Pattern: true, Delete Empty: false) : 0 items deleted"},
		SweepCase{"PatternIsCaseSensitive", L".*\\.LOG", true, false, false, {},
			L"true, Remove Read-Only: false, Pattern: true, Delete Empty: false) : 0 items deleted"}),
	[](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

TEST(FolderSweeperRun, AnEmptyFolderTextSweepsNothingButNamesTheMonitor)
{
	CFolderSweeper sweeper;
	sweeper.monitorId = L"{g}";
	sweeper.ageHours = 0;
	sweeper.sweepAt(kSweepNow);
	EXPECT_TRUE(sweeper.result.records.empty());
	EXPECT_EQ(sweeper.result.monitorId, L"{g}");
}

TEST(FolderSweeperRun, AMissingFolderGivesNoRecordsAndASummaryOfNothing)
{
	testfiles::TempDir root;
	CFolderSweeper sweeper;
	sweeper.folder = filepath::fromNative((root / "missing").string());
	sweeper.includeSubfolders = true;
	sweeper.sweepAt(kSweepNow);
	EXPECT_TRUE(sweeper.result.records.empty());
	EXPECT_EQ(sweeper.result.toString(), L"Folder '" + sweeper.folder +
		L"' scanned according to file retention policy (Subfolders: true, Remove Read-Only: false, Pattern: "
		L"false, Delete Empty: false) : 0 items deleted");
}

TEST(FolderSweeperRun, AgeZeroTakesEveryFileWrittenBeforeTheSweep)
{
	testfiles::TempDir root;
	testfiles::writeFile(root / "now.txt", "x");
	CFolderSweeper sweeper;
	sweeper.folder = filepath::fromNative(root.path().string());
	sweeper.ageHours = 0;
	sweeper.sweep();
	ASSERT_EQ(sweeper.result.records.size(), 1u);
	EXPECT_EQ(sweeper.result.records[0].error, 0u);
	EXPECT_FALSE(fs::exists(root / "now.txt"));
}

TEST(FolderSweeperRun, ASubfolderSwappedForALinkAfterTheListingIsNotEntered)
{
	testfiles::TempDir root;
	testfiles::writeFile(root / "in/sub/old.txt", "inside");
	testfiles::writeFile(root / "out/old.txt", "outside");
	const std::wstring pattern;
	// Every file is older than this cutoff.
	CFolderSweepDeleter deleter(pattern, true, true, true, FileTimeTicks{1} << 62);
	CFolderTreeNode top(filepath::fromNative((root / "in").string()));
	const FileHandle folder(::open((root / "in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	ASSERT_TRUE(folder);
	deleter.deleteMatching(top, folder.get());
	ASSERT_EQ(top.getChildren().size(), 1u);

	fs::rename(root / "in/sub", root / "in/sub.real");
	fs::create_directory_symlink(root / "out", root / "in/sub");
	deleter.visitChildren(top, folder.get());

	EXPECT_TRUE(deleter.records().empty());
	EXPECT_EQ(testfiles::readFile(root / "out/old.txt"), "outside");
	EXPECT_TRUE(fs::is_symlink(root / "in/sub"));
}

} // namespace
