#include "Server/FolderMonitor/FolderSweeper.h"

#include "Server/FolderMonitor/FolderSweepDeleter.h"
#include "shared/Common/LogContextScope.h"

#include <chrono>

namespace {

FileTimeTicks currentFileTime()
{
	using namespace std::chrono;
	const auto since1970 =
		duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(system_clock::now().time_since_epoch());
	return kFileTimeUnixEpoch + static_cast<FileTimeTicks>(since1970.count());
}

} // namespace

void CFolderSweeper::sweep() { sweepAt(currentFileTime()); }

void CFolderSweeper::sweepAt(FileTimeTicks now)
{
	const CLogContextScope context(L"server");
	// The settings are filled even when nothing is swept, so the monitor's
	// status still moves on from "running".
	result = CFolderSweepResult{};
	result.folder = folder;
	result.monitorId = monitorId;
	result.deleteEmptyFolders = deleteEmptyFolders;
	result.includeSubfolders = includeSubfolders;
	result.removeReadOnly = removeReadOnly;
	result.hasPattern = !pattern.empty();
	if (folder.empty())
		return;
	const std::int64_t cutoff = static_cast<std::int64_t>(now) - ageHours * kTicksPerHour;
	CFolderSweepDeleter deleter(pattern, deleteEmptyFolders, includeSubfolders, removeReadOnly,
		static_cast<FileTimeTicks>(cutoff < 0 ? 0 : cutoff));
	result.records = deleter.run(folder);
}
