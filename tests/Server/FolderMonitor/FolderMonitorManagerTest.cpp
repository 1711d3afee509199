// The folder monitors' schedule on an injected clock: the grid of whole
// intervals, the missed-run notice, and the summaries the sweeps leave.

#include "Server/FolderMonitor/FolderMonitorManager.h"
#include "Server/FolderMonitor/FolderSweeper.h"
#include "platform/Concurrency.h"
#include "platform/Nls.h"
#include "shared/Common/TimeValue.h"
#include "shared/File/NativePath.h"
#include "tests/TestFiles.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr std::int64_t kTicks = CFolderMonitorManager::kTicksPerSecond;
// 2026-03-02 10:00:00 UTC, in seconds since 1970.
constexpr std::int64_t kTenOClock = 1'772'445'600;

constexpr std::int64_t at(std::int64_t hour, std::int64_t minute, std::int64_t second)
{
	return (kTenOClock + (hour - 10) * 3600 + minute * 60 + second) * kTicks;
}

CFolderMonitor monitorOf(const std::wstring& guid, std::uint32_t minutes, std::int64_t lastCheck = 0)
{
	CFolderMonitor monitor(L"", false, minutes);
	monitor.guid = guid;
	monitor.lastCheckTime = lastCheck;
	return monitor;
}

class FolderMonitorGrid : public ::testing::Test {
protected:
	~FolderMonitorGrid() override
	{
		release.set();
		manager.waitForSweeps();
	}

	void install(std::vector<CFolderMonitor> monitors)
	{
		CFolderMonitorSettings settings;
		settings.monitors = std::move(monitors);
		manager.setSettings(settings); // the file itself is not written yet
	}

	CFolderMonitor monitor(const std::wstring& guid)
	{
		CFolderMonitorSettings settings;
		manager.getSettings(settings);
		for (const auto& m : settings.monitors)
			if (m.guid == guid)
				return m;
		ADD_FAILURE() << "no monitor";
		return {};
	}

	// One timer call; the sweeps it starts wait for `release`.
	void tick(std::int64_t now) { manager.handleFolderMonitorEventTimer(now); }

	// Lets the sweeps run to their end (their results wait for the next call).
	void finishSweeps()
	{
		release.set();
		manager.waitForSweeps();
		release.reset();
	}

	static std::wstring missedNotice(std::int64_t nextSeconds)
	{
		return L"Server not operational during scheduled run; will run next interval at " +
			formatLocalDateTime(nextSeconds, LOCALE_SYSTEM_DEFAULT, true);
	}

	Concurrency::event release;
	CFolderMonitorManager manager{[this](CFolderSweeper& sweeper) {
		release.wait();
		sweeper.sweep();
	}};
};

TEST_F(FolderMonitorGrid, ANewMonitorRunsAtTheFirstCallOnTheMinuteAndThenOnItsGrid)
{
	install({monitorOf(L"a", 60)});
	tick(at(9, 17, 25));
	EXPECT_EQ(monitor(L"a").lastCheckTime * kTicks, at(9, 17, 0));
	EXPECT_EQ(monitor(L"a").lastCheckStatusMessage, L"running");
	finishSweeps();

	tick(at(9, 18, 10)); // not due; takes in the finished sweep
	EXPECT_EQ(monitor(L"a").lastCheckTime * kTicks, at(9, 17, 0));
	EXPECT_EQ(monitor(L"a").lastCheckStatusMessage, L"Objects Removed: 0");

	tick(at(10, 16, 59));
	EXPECT_EQ(monitor(L"a").lastCheckTime * kTicks, at(9, 17, 0));
	tick(at(10, 17, 0));
	EXPECT_EQ(monitor(L"a").lastCheckTime * kTicks, at(10, 17, 0));
	EXPECT_EQ(monitor(L"a").lastCheckStatusMessage, L"running");
}

struct LateCall {
	const char* name;
	std::int64_t secondsLate;
	bool runs;
};

class FolderMonitorLateness : public FolderMonitorGrid, public ::testing::WithParamInterface<LateCall> {};

TEST_P(FolderMonitorLateness, ACallUnderAMinuteLateStillRuns)
{
	install({monitorOf(L"a", 60, kTenOClock)});
	const std::int64_t due = at(11, 0, 0);
	tick(due + GetParam().secondsLate * kTicks);
	EXPECT_EQ(monitor(L"a").lastCheckTime * kTicks, due);
	EXPECT_EQ(monitor(L"a").lastCheckStatusMessage,
		GetParam().runs ? L"running" : missedNotice(due / kTicks + 3600));
}

INSTANTIATE_TEST_SUITE_P(Calls, FolderMonitorLateness,
	::testing::Values(LateCall{"OnTime", 0, true}, LateCall{"FiftyNineSeconds", 59, true},
		LateCall{"SixtySeconds", 60, false}, LateCall{"FiftyNineMinutes", 59 * 60, false}),
	[](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderMonitorGrid, AMissedRunIsNotMadeUpAndTheNextRunIsOnTheGrid)
{
	install({monitorOf(L"a", 60, kTenOClock)});
	tick(at(13, 45, 20));
	EXPECT_EQ(monitor(L"a").lastCheckTime * kTicks, at(13, 0, 0));
	EXPECT_EQ(monitor(L"a").lastCheckStatusMessage, missedNotice(at(14, 0, 0) / kTicks));

	tick(at(13, 59, 59));
	EXPECT_EQ(monitor(L"a").lastCheckTime * kTicks, at(13, 0, 0));
	tick(at(14, 0, 30));
	EXPECT_EQ(monitor(L"a").lastCheckTime * kTicks, at(14, 0, 0));
	EXPECT_EQ(monitor(L"a").lastCheckStatusMessage, L"running");
}

TEST_F(FolderMonitorGrid, AStoredIntervalOfZeroCountsAsOneMinute)
{
	CFolderMonitor zero = monitorOf(L"a", 5, kTenOClock);
	zero.frequencyInMinutes = 0;
	install({zero});
	tick(at(10, 1, 5));
	EXPECT_EQ(monitor(L"a").lastCheckTime * kTicks, at(10, 1, 0));
	EXPECT_EQ(monitor(L"a").lastCheckStatusMessage, L"running");
}

TEST_F(FolderMonitorGrid, ADisabledMonitorKeepsItsTimeAndStatus)
{
	CFolderMonitor off = monitorOf(L"a", 1, kTenOClock);
	off.enable = false;
	off.lastCheckStatusMessage = L"before";
	install({off});
	tick(at(12, 0, 0));
	EXPECT_EQ(monitor(L"a").lastCheckTime, kTenOClock);
	EXPECT_EQ(monitor(L"a").lastCheckStatusMessage, L"before");
}

TEST_F(FolderMonitorGrid, SetSettingsStoresTheMonitorsInGuidOrder)
{
	install({monitorOf(L"c", 1), monitorOf(L"a", 1), monitorOf(L"B", 1)});
	CFolderMonitorSettings settings;
	ASSERT_TRUE(manager.getSettings(settings));
	ASSERT_EQ(settings.monitors.size(), 3u);
	EXPECT_EQ(settings.monitors[0].guid, L"B");
	EXPECT_EQ(settings.monitors[1].guid, L"a");
	EXPECT_EQ(settings.monitors[2].guid, L"c");
	EXPECT_TRUE(settings.sorted);
}

TEST_F(FolderMonitorGrid, ASweepsSummaryCountsRemovalsAndErrors)
{
	testfiles::TempDir root;
	for (const char* name : {"1", "2", "3", "ro1", "ro2"})
		testfiles::writeFile(root / name, "x");
	ASSERT_EQ(::chmod((root / "ro1").c_str(), 0444), 0);
	ASSERT_EQ(::chmod((root / "ro2").c_str(), 0444), 0);

	CFolderMonitor sweeping = monitorOf(L"s", 60);
	sweeping.folder = filepath::fromNative(root.path().string());
	sweeping.fileAge = 0;
	sweeping.fileAgeInDays = false;
	install({sweeping, monitorOf(L"t", 60)});
	// The sweep runs on the real clock: files written before it qualify.
	tick(at(10, 0, 0));
	finishSweeps();
	tick(at(10, 0, 30));
	EXPECT_EQ(monitor(L"s").lastCheckStatusMessage, L"Objects Removed: 3; Errors: 2");
	EXPECT_EQ(monitor(L"t").lastCheckStatusMessage, L"Objects Removed: 0");
	EXPECT_TRUE(std::filesystem::exists(root / "ro1"));
	std::filesystem::permissions(root / "ro1", std::filesystem::perms::owner_all);
	std::filesystem::permissions(root / "ro2", std::filesystem::perms::owner_all);
}

TEST_F(FolderMonitorGrid, EveryItemIsLoggedWithItsOutcomeAfterTheSummaryLine)
{
	testfiles::TempDir root;
	testfiles::writeFile(root / "gone.txt", "x");
	testfiles::writeFile(root / "kept.txt", "x");
	ASSERT_EQ(::chmod((root / "kept.txt").c_str(), 0444), 0);
	CFolderMonitor sweeping = monitorOf(L"s", 60);
	const std::wstring folder = filepath::fromNative(root.path().string());
	sweeping.folder = folder;
	sweeping.fileAgeInDays = false;
	install({sweeping});

	const logtest::LogCapture log(L"server", log4cxx::Level::getInfo());
	tick(at(10, 0, 0));
	finishSweeps();
	tick(at(10, 0, 30));
	std::filesystem::permissions(root / "kept.txt", std::filesystem::perms::owner_all);

	EXPECT_EQ(log.texts(log4cxx::Level::INFO_INT),
		(std::vector<std::wstring>{L"Folder '" + folder +
				L"' scanned according to file retention policy (Subfolders: false, Remove Read-Only: false, "
				L"Pattern: false, Delete Empty: false) : 1 items deleted, 1 errors",
			L"Deleted file '" + folder + L"/gone.txt', Result : Success"}));
	EXPECT_EQ(log.texts(log4cxx::Level::WARN_INT),
		(std::vector<std::wstring>{
			L"Unable to delete file '" + folder + L"/kept.txt', Result : The specified file is read only."}));
	EXPECT_EQ(monitor(L"s").lastCheckStatusMessage, L"Objects Removed: 1; Errors: 1");
}

TEST_F(FolderMonitorGrid, AResultForAMonitorRemovedMeanwhileIsDropped)
{
	install({monitorOf(L"gone", 60), monitorOf(L"kept", 60, kTenOClock)});
	tick(at(10, 30, 0));
	finishSweeps();
	install({monitorOf(L"kept", 60, kTenOClock)});
	tick(at(10, 31, 0));
	EXPECT_EQ(monitor(L"kept").lastCheckStatusMessage, L"");
}

} // namespace
