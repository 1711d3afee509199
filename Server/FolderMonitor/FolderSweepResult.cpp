#include "Server/FolderMonitor/FolderSweepResult.h"

#include <algorithm>

namespace {

const wchar_t* sweepFlagText(bool value) { return value ? L"true" : L"false"; }

} // namespace

std::size_t CFolderSweepResult::deletedCount() const
{
	return static_cast<std::size_t>(
		std::count_if(records.begin(), records.end(), [](const CFolderSweepRecord& r) { return r.deleted(); }));
}

std::size_t CFolderSweepResult::errorCount() const { return records.size() - deletedCount(); }

std::wstring CFolderSweepResult::toString() const
{
	std::wstring text = L"Folder '" + folder + L"' scanned according to file retention policy (Subfolders: ";
	text += sweepFlagText(includeSubfolders);
	text += L", Remove Read-Only: ";
	text += sweepFlagText(removeReadOnly);
	text += L", Pattern: ";
	text += sweepFlagText(hasPattern);
	text += L", Delete Empty: ";
	text += sweepFlagText(deleteEmptyFolders);
	text += L") : " + std::to_wstring(deletedCount()) + L" items deleted";
	if (const std::size_t errors = errorCount(); errors != 0)
		text += L", " + std::to_wstring(errors) + L" errors";
	return text;
}
