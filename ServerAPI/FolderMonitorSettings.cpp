#include "ServerAPI/FolderMonitorSettings.h"

#include "shared/Common/StringUtil.h"

#include <algorithm>
#include <utility>

CFolderMonitor::CFolderMonitor(std::wstring folderPath, bool subfolders, std::uint32_t frequency)
	: folder(std::move(folderPath)), includeSubfolders(subfolders), frequencyInMinutes(frequency == 0 ? 1 : frequency)
{
}

std::int64_t CFolderMonitor::fileAgeHours() const
{
	return fileAgeInDays ? std::int64_t{fileAge} * 24 : std::int64_t{fileAge};
}

bool CFolderMonitorSettings::findMonitorByFolder(const std::wstring& folder, CFolderMonitor& out) const
{
	const auto found = std::find_if(monitors.begin(), monitors.end(),
		[&](const CFolderMonitor& monitor) { return equalsIgnoreCase(monitor.folder, folder); });
	if (found == monitors.end())
		return false;
	out = *found;
	return true;
}

bool CFolderMonitorSettings::removeMonitorsByFolder(const std::wstring& folder)
{
	const auto removed = std::erase_if(
		monitors, [&](const CFolderMonitor& monitor) { return equalsIgnoreCase(monitor.folder, folder); });
	return removed != 0;
}

bool CFolderMonitorSettings::addOrReplaceMonitor(const CFolderMonitor& monitor)
{
	sorted = false;
	const auto found = std::find_if(monitors.begin(), monitors.end(),
		[&](const CFolderMonitor& stored) { return equalsIgnoreCase(stored.folder, monitor.folder); });
	if (found != monitors.end())
		*found = monitor;
	else
		monitors.push_back(monitor);
	return true;
}

void CFolderMonitorSettings::sortByGuid()
{
	std::stable_sort(monitors.begin(), monitors.end(),
		[](const CFolderMonitor& a, const CFolderMonitor& b) { return a.guid < b.guid; });
	sorted = true;
}

void CFolderMonitorSettings::sortByGuidDescending()
{
	sorted = false;
	std::stable_sort(monitors.begin(), monitors.end(),
		[](const CFolderMonitor& a, const CFolderMonitor& b) { return b.guid < a.guid; });
}

bool CFolderMonitorSettings::setLastCheckStatusMessage(const std::wstring& guid, const std::wstring& text)
{
	if (!sorted)
		sortByGuid();
	const auto found = std::lower_bound(monitors.begin(), monitors.end(), guid,
		[](const CFolderMonitor& monitor, const std::wstring& key) { return monitor.guid < key; });
	if (found == monitors.end() || found->guid != guid)
		return false;
	found->lastCheckStatusMessage = text;
	return true;
}
