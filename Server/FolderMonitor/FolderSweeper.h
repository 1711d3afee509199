#pragma once
// The retention sweep of one monitored folder: the settings taken from the
// monitor, and the result once it ran. Files not written for `ageHours`
// hours are deleted (see CFolderSweepDeleter for how the tree is walked).

#include "Server/FolderMonitor/FolderSweepResult.h"
#include "platform/SystemTime.h"

#include <cstdint>
#include <string>

class CFolderSweeper {
public:
	static constexpr std::int64_t kTicksPerHour = 36'000'000'000;

	CFolderSweepResult result;  // empty until the sweep ran
	std::wstring folder;        // full path of the monitored folder
	std::wstring monitorId;     // the monitor's guid
	std::wstring pattern;       // ECMAScript expression for the whole path; empty: every file
	bool deleteEmptyFolders = false;
	bool includeSubfolders = false;
	bool removeReadOnly = false;
	std::int64_t ageHours = 0;

	// Sweeps with the current time.
	void sweep();
	// Sweeps as if the current time were `now`: files written before now
	// minus the age go. An empty folder text sweeps nothing and gives a
	// result without records.
	void sweepAt(FileTimeTicks now);
};
