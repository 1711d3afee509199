#pragma once
// The folder monitors: file-retention jobs that delete the files of a folder
// older than an age, every so many minutes, and the list of them with its
// lookups. The list has no lock of its own: callers hold the lock of its
// owner (the folder monitor manager's).

#include <cstdint>
#include <string>
#include <vector>

struct CFolderMonitor {
	CFolderMonitor() = default;
	// A new monitor; an interval of 0 minutes becomes 1.
	CFolderMonitor(std::wstring folder, bool includeSubfolders, std::uint32_t frequencyInMinutes);

	bool enable = true;
	std::wstring folder;
	std::wstring fileSearchPattern;         // empty: every file
	std::wstring guid;                      // results are matched to monitors by it
	bool removeReadOnly = false;
	bool includeSubfolders = false;
	bool deleteEmptySubfolders = false;
	std::uint32_t frequencyInMinutes = 1;   // a stored 0 counts as 1
	std::int64_t lastCheckTime = 0;         // seconds since 1970 of the last scheduled run; 0 = never
	std::wstring lastCheckStatusMessage;
	std::uint32_t fileAge = 0;
	bool fileAgeInDays = true;              // else hours

	// The age limit in hours.
	std::int64_t fileAgeHours() const;
	// The interval, at least one minute.
	std::uint32_t intervalMinutes() const { return frequencyInMinutes == 0 ? 1 : frequencyInMinutes; }
};

class CFolderMonitorSettings {
public:
	bool enable = true;   // folder monitoring as a whole
	bool sorted = false;  // the monitors are in ascending guid order
	std::vector<CFolderMonitor> monitors;

	// The first monitor of that folder, letter case ignored, copied out.
	bool findMonitorByFolder(const std::wstring& folder, CFolderMonitor& out) const;
	// Removes every monitor of that folder (letter case ignored); the others
	// keep their order. True when one was removed.
	bool removeMonitorsByFolder(const std::wstring& folder);
	// Overwrites the first monitor of the same folder (letter case ignored)
	// or appends the monitor; the list is no longer sorted. Always true.
	bool addOrReplaceMonitor(const CFolderMonitor& monitor);

	// Ascending guid order, code unit by code unit, letter case counting.
	void sortByGuid();
	void sortByGuidDescending();

	// Sorts by guid first when the list is not sorted, then sets the status
	// message of the monitor with exactly that guid; false when none has it.
	bool setLastCheckStatusMessage(const std::wstring& guid, const std::wstring& text);
	bool setStatusMessage(const std::wstring& guid, const std::wstring& text)
	{
		return setLastCheckStatusMessage(guid, text);
	}
};
