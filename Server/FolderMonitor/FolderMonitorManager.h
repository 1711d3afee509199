#pragma once
// CFolderMonitorManager: keeps the folder monitors with their schedule,
// decides once a minute which are due, sweeps each due monitor's folder as a
// task of its own, and takes in what the sweeps did: every deleted or
// undeletable item is logged and the monitor's status gets a short summary.
//
// A monitor runs on a fixed grid of whole intervals from its last scheduled
// time (10:00, 11:00, 12:00 for an hour) whatever the timer's jitter; one
// that never ran starts at the first timer call, on the minute. A run
// missed by a minute or more is not made up: the status names the next one.

#include "Server/FolderMonitor/FolderSweepResult.h"
#include "Server/FolderMonitor/IFolderMonitorManager.h"
#include "platform/Concurrency.h"

#include <cstdint>
#include <functional>
#include <string>

class CFolderSweeper;

class CFolderMonitorManager : public IFolderMonitorManager {
public:
	static constexpr std::int64_t kTicksPerSecond = 10'000'000;
	static constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;

	// Runs one sweep on a task's thread; tests hand in one that waits.
	using SweepRunner = std::function<void(CFolderSweeper&)>;

	CFolderMonitorManager();
	explicit CFolderMonitorManager(SweepRunner runner);
	// Waits for the sweeps still running.
	~CFolderMonitorManager() override = default;

	CFolderMonitorManager(const CFolderMonitorManager&) = delete;
	CFolderMonitorManager& operator=(const CFolderMonitorManager&) = delete;

	bool loadSettings(const std::wstring& path) override;
	bool saveSettings(const std::wstring& path) override;
	bool getSettings(CFolderMonitorSettings& settings) override;
	bool setSettings(const CFolderMonitorSettings& settings) override;
	void handleFolderMonitorEventTimer(std::int64_t now) override;

	// The file setSettings saves to.
	void setSettingsFilePath(const std::wstring& path);

	// Blocks until every sweep started so far has finished (their results
	// wait for the next timer call). For an orderly stop and for tests.
	void waitForSweeps();

private:
	// Moves the due monitors' schedules on and starts their sweeps; caller
	// holds m_lock exclusively.
	void scheduleDueMonitors(std::int64_t now);
	void startSweep(const CFolderMonitor& monitor);
	void collectResults();
	void applyResult(const CFolderSweepResult& result);

	const SweepRunner m_runSweep;
	Concurrency::reader_writer_lock m_lock; // guards m_settings and m_settingsFile
	Concurrency::unbounded_buffer<CFolderSweepResult> m_results; // finished sweeps, oldest first
	Concurrency::task_group m_sweeps; // destroyed first: waits for the sweeps that send to m_results
	std::wstring m_settingsFile;
	CFolderMonitorSettings m_settings;
};
