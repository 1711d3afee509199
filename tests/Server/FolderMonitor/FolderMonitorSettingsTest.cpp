// The folder monitor list's lookups: folders compare without regard to
// letter case, guids exactly, and the status update keeps the list sorted.

#include "ServerAPI/FolderMonitorSettings.h"

#include <gtest/gtest.h>

namespace {

CFolderMonitor monitorAt(const std::wstring& folder, const std::wstring& guid)
{
	CFolderMonitor monitor(folder, true, 60);
	monitor.guid = guid;
	return monitor;
}

std::vector<std::wstring> guids(const CFolderMonitorSettings& settings)
{
	std::vector<std::wstring> out;
	for (const auto& m : settings.monitors)
		out.push_back(m.guid);
	return out;
}

CFolderMonitorSettings threeMonitors()
{
	CFolderMonitorSettings settings;
	settings.monitors = {monitorAt(L"/srv/c", L"c"), monitorAt(L"/srv/a", L"a"), monitorAt(L"/SRV/B", L"b")};
	return settings;
}

TEST(FolderMonitorSettingsTest, ANewListIsEmptyUnsortedAndEnabled)
{
	const CFolderMonitorSettings settings;
	EXPECT_TRUE(settings.monitors.empty());
	EXPECT_FALSE(settings.sorted);
	EXPECT_TRUE(settings.enable);
	EXPECT_EQ(CFolderMonitor(L"/x", false, 0).frequencyInMinutes, 1u);
}

TEST(FolderMonitorSettingsTest, FolderLookupsIgnoreLetterCase)
{
	struct Case {
		const wchar_t* folder;
		bool found;
		const wchar_t* guid;
	};
	const CFolderMonitorSettings settings = threeMonitors();
	for (const Case& c : {Case{L"/srv/b", true, L"b"}, Case{L"/Srv/C", true, L"c"}, Case{L"/srv/a/", false, L""},
			 Case{L"/srv", false, L""}}) {
		CFolderMonitor out;
		EXPECT_EQ(settings.findMonitorByFolder(c.folder, out), c.found) << c.folder;
		EXPECT_EQ(out.guid, c.guid) << c.folder;
	}
}

TEST(FolderMonitorSettingsTest, RemovingByFolderTakesEveryMatchAndKeepsTheOrder)
{
	CFolderMonitorSettings settings = threeMonitors();
	settings.monitors.push_back(monitorAt(L"/srv/A", L"a2"));
	EXPECT_TRUE(settings.removeMonitorsByFolder(L"/SRV/a"));
	EXPECT_EQ(guids(settings), (std::vector<std::wstring>{L"c", L"b"}));
	EXPECT_FALSE(settings.removeMonitorsByFolder(L"/srv/a"));
}

TEST(FolderMonitorSettingsTest, AddOrReplaceOverwritesTheSameFolderAndUnsorts)
{
	CFolderMonitorSettings settings = threeMonitors();
	settings.sortByGuid();
	EXPECT_TRUE(settings.addOrReplaceMonitor(monitorAt(L"/srv/C", L"z")));
	EXPECT_FALSE(settings.sorted);
	EXPECT_EQ(guids(settings), (std::vector<std::wstring>{L"a", L"b", L"z"}));
	EXPECT_TRUE(settings.addOrReplaceMonitor(monitorAt(L"/srv/d", L"d")));
	EXPECT_EQ(guids(settings), (std::vector<std::wstring>{L"a", L"b", L"z", L"d"}));

	// The next status update sorts again before it searches.
	EXPECT_TRUE(settings.setLastCheckStatusMessage(L"d", L"done"));
	EXPECT_TRUE(settings.sorted);
	EXPECT_EQ(guids(settings), (std::vector<std::wstring>{L"a", L"b", L"d", L"z"}));
	EXPECT_EQ(settings.monitors[2].lastCheckStatusMessage, L"done");
}

TEST(FolderMonitorSettingsTest, StatusUpdatesMatchTheGuidExactly)
{
	struct Case {
		const wchar_t* guid;
		bool found;
	};
	for (const Case& c : {Case{L"b", true}, Case{L"B", false}, Case{L"bb", false}, Case{L"", false}}) {
		CFolderMonitorSettings settings = threeMonitors();
		settings.sortByGuidDescending();
		EXPECT_FALSE(settings.sorted);
		EXPECT_EQ(settings.setLastCheckStatusMessage(c.guid, L"text"), c.found) << c.guid;
		EXPECT_EQ(guids(settings), (std::vector<std::wstring>{L"a", L"b", L"c"}));
		EXPECT_EQ(settings.monitors[1].lastCheckStatusMessage, c.found ? L"text" : L"") << c.guid;
	}
}

TEST(FolderMonitorSettingsTest, GuidOrderIsByCodeUnitWithCaseCounting)
{
	CFolderMonitorSettings settings;
	settings.monitors = {monitorAt(L"/1", L"b"), monitorAt(L"/2", L"B"), monitorAt(L"/3", L"a")};
	settings.sortByGuid();
	EXPECT_EQ(guids(settings), (std::vector<std::wstring>{L"B", L"a", L"b"}));
	settings.sortByGuidDescending();
	EXPECT_EQ(guids(settings), (std::vector<std::wstring>{L"b", L"a", L"B"}));
}

TEST(FolderMonitorSettingsTest, TheAgeUnitGivesHours)
{
	CFolderMonitor monitor(L"/x", false, 1);
	monitor.fileAge = 2;
	EXPECT_EQ(monitor.fileAgeHours(), 48);
	monitor.fileAgeInDays = false;
	EXPECT_EQ(monitor.fileAgeHours(), 2);
}

} // namespace
