#pragma once
// What one retention sweep of a monitored folder did: one record per file or
// folder it deleted or failed to delete, and the settings it ran with. The
// result travels by value from the sweep's task to the folder monitor
// manager.

#include "platform/Win32Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct CFolderSweepRecord {
	static constexpr std::int32_t kFile = 1;
	static constexpr std::int32_t kFolder = 2;

	std::wstring path;          // full path of the file or folder
	std::int32_t kind = kFile;  // kFile, or a folder for any other value
	DWORD error = 0;            // Windows error code; 0 = deleted

	bool isFile() const { return kind == kFile; }
	bool deleted() const { return error == 0; }
};

struct CFolderSweepResult {
	std::wstring folder;
	std::wstring monitorId;
	std::vector<CFolderSweepRecord> records;
	bool deleteEmptyFolders = false;
	bool includeSubfolders = false;
	bool removeReadOnly = false;
	bool hasPattern = false;

	std::size_t deletedCount() const;
	std::size_t errorCount() const;

	// "Folder '<folder>' scanned according to file retention policy
	// (Subfolders: true, Remove Read-Only: false, Pattern: false, Delete
	// Empty: true) : 3 items deleted", with ", 1 errors" when some failed.
	std::wstring toString() const;
};
