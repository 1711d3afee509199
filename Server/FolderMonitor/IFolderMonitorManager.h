#pragma once
// The folder monitors as the server's other parts see them: their settings,
// loaded from and saved to the folder monitors file, and the once-a-minute
// handler that runs the monitors that are due.

#include "ServerAPI/FolderMonitorSettings.h"

#include <cstdint>
#include <string>

class IFolderMonitorManager {
public:
	virtual ~IFolderMonitorManager() = default;

	// Replaces the settings from the file; the reader's result.
	virtual bool loadSettings(const std::wstring& path) = 0;
	// Writes the settings to the file; the writer's result.
	virtual bool saveSettings(const std::wstring& path) = 0;
	// A copy of the settings; always true.
	virtual bool getSettings(CFolderMonitorSettings& settings) = 0;
	// Replaces the settings (sorted by guid) and saves them to the stored
	// path; the save's result.
	virtual bool setSettings(const CFolderMonitorSettings& settings) = 0;
	// Starts the sweeps that are due at `now` (100-ns units since 1970) and
	// takes in the results of sweeps that have finished.
	virtual void handleFolderMonitorEventTimer(std::int64_t now) = 0;
};
