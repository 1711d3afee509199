#pragma once
// Stand-in of the folder monitors file until its reader and writer exist:
// nothing is read or written, and each call says so at WARN.

#include "ServerAPI/FolderMonitorSettings.h"
#include "shared/Common/Loggers.h"

#include <string>

class CFolderMonitorXMLSerializer {
public:
	static bool serializeXMLFromFile(const std::wstring& path, CFolderMonitorSettings& /*settings*/)
	{
		XLOG_WARN(loggers::server(), L"The folder monitors file is not available yet: '" << path << L"' is not read");
		return false;
	}

	static bool serializeXMLToFile(const std::wstring& path, const CFolderMonitorSettings& /*settings*/)
	{
		XLOG_WARN(loggers::server(), L"The folder monitors file is not available yet: '" << path << L"' is not written");
		return false;
	}
};
