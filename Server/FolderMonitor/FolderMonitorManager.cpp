#include "Server/FolderMonitor/FolderMonitorManager.h"

#include "Server/FolderMonitor/FolderSweeper.h"
#include "Server/Standins/FolderMonitorXMLSerializer.h"
#include "platform/Nls.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/TimeValue.h"
#include "shared/Common/Utility.h"

#include <exception>
#include <utility>

namespace {

constexpr wchar_t kRunningStatus[] = L"running";
constexpr wchar_t kMissedRunNotice[] = L"Server not operational during scheduled run; will run next interval at ";

// The latest boundary of the monitor's grid at or before now (100-ns units
// since 1970): on the minute for a monitor that never ran.
std::int64_t latestDueBoundary(const CFolderMonitor& monitor, std::int64_t now)
{
	constexpr std::int64_t minute = CFolderMonitorManager::kTicksPerMinute;
	if (monitor.lastCheckTime == 0)
		return now - now % minute;
	const std::int64_t last = monitor.lastCheckTime * CFolderMonitorManager::kTicksPerSecond;
	const std::int64_t interval = monitor.intervalMinutes();
	const std::int64_t elapsedMinutes = (now - last) / minute;
	return last + (elapsedMinutes - elapsedMinutes % interval) * minute;
}

std::wstring sweepSummary(std::size_t removed, std::size_t errors)
{
	std::wstring summary = L"Objects Removed: " + std::to_wstring(removed);
	if (errors != 0)
		summary += L"; Errors: " + std::to_wstring(errors);
	return summary;
}

const wchar_t* recordKindText(const CFolderSweepRecord& record) { return record.isFile() ? L" file '" : L" folder '"; }

} // namespace

CFolderMonitorManager::CFolderMonitorManager()
	: CFolderMonitorManager([](CFolderSweeper& sweeper) { sweeper.sweep(); })
{
}

CFolderMonitorManager::CFolderMonitorManager(SweepRunner runner) : m_runSweep(std::move(runner)) {}

bool CFolderMonitorManager::loadSettings(const std::wstring& path)
{
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	return CFolderMonitorXMLSerializer::serializeXMLFromFile(path, m_settings);
}

bool CFolderMonitorManager::saveSettings(const std::wstring& path)
{
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	return CFolderMonitorXMLSerializer::serializeXMLToFile(path, m_settings);
}

bool CFolderMonitorManager::getSettings(CFolderMonitorSettings& settings)
{
	Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
	settings = m_settings;
	return true;
}

bool CFolderMonitorManager::setSettings(const CFolderMonitorSettings& settings)
{
	std::wstring path;
	{
		Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
		m_settings = settings;
		m_settings.sortByGuid();
		path = m_settingsFile;
	}
	return saveSettings(path);
}

void CFolderMonitorManager::setSettingsFilePath(const std::wstring& path)
{
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	m_settingsFile = path;
}

void CFolderMonitorManager::waitForSweeps() { m_sweeps.wait(); }

void CFolderMonitorManager::handleFolderMonitorEventTimer(std::int64_t now)
{
	{
		Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
		scheduleDueMonitors(now);
	}
	collectResults();
}

void CFolderMonitorManager::scheduleDueMonitors(std::int64_t now)
{
	for (CFolderMonitor& monitor : m_settings.monitors) {
		if (!monitor.enable)
			continue;
		const std::int64_t last = monitor.lastCheckTime * kTicksPerSecond;
		const std::int64_t due = latestDueBoundary(monitor, now);
		if (due <= last)
			continue;
		monitor.lastCheckTime = due / kTicksPerSecond;
		if (now - due >= kTicksPerMinute) {
			const std::int64_t next = due / kTicksPerSecond + std::int64_t{monitor.intervalMinutes()} * 60;
			monitor.lastCheckStatusMessage = kMissedRunNotice + formatLocalDateTime(next, LOCALE_SYSTEM_DEFAULT, true);
			continue;
		}
		monitor.lastCheckStatusMessage = kRunningStatus;
		startSweep(monitor);
	}
}

void CFolderMonitorManager::startSweep(const CFolderMonitor& monitor)
{
	CFolderSweeper sweeper;
	sweeper.folder = monitor.folder;
	sweeper.monitorId = monitor.guid;
	sweeper.pattern = monitor.fileSearchPattern;
	sweeper.includeSubfolders = monitor.includeSubfolders;
	sweeper.removeReadOnly = monitor.removeReadOnly;
	sweeper.deleteEmptyFolders = monitor.deleteEmptySubfolders;
	sweeper.ageHours = monitor.fileAgeHours();
	m_sweeps.run([this, sweeper]() mutable {
		try {
			m_runSweep(sweeper);
		} catch (const std::exception& error) {
			XLOG_ERROR(loggers::server(), L"Folder sweep of '" << sweeper.folder << L"' failed : " << error.what());
		}
		m_results.send_message(sweeper.result);
	});
}

void CFolderMonitorManager::collectResults()
{
	CFolderSweepResult result;
	while (Concurrency::try_receive(m_results, result))
		applyResult(result);
}

void CFolderMonitorManager::applyResult(const CFolderSweepResult& result)
{
	XLOG_INFO(loggers::server(), result.toString());
	std::size_t removed = 0;
	std::size_t errors = 0;
	for (const CFolderSweepRecord& record : result.records) {
		if (record.deleted()) {
			XLOG_INFO(loggers::server(), L"Deleted" << recordKindText(record) << record.path << L"', Result : Success");
			++removed;
		} else {
			XLOG_WARN(loggers::server(), L"Unable to delete" << recordKindText(record) << record.path
				<< L"', Result : " << getErrorText(record.error));
			++errors;
		}
	}
	bool found = false;
	{
		Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
		found = m_settings.setStatusMessage(result.monitorId, sweepSummary(removed, errors));
	}
	if (!found)
		XLOG_DEBUG(loggers::server(), L"No folder monitor '" << result.monitorId << L"' for the sweep of '"
			<< result.folder << L"'");
}
