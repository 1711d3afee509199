#include "ServerAPI/ServerStatisticsRules.h"

namespace serverstatistics {

const std::array<const char*, 7> kDayNames = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const std::array<const char*, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void reset(CServerStatistics& statistics)
{
	statistics.bandwidthUsed = 0;
	statistics.fileDownloads = 0;
	statistics.fileUploads = 0;
	statistics.failedFileDownloads = 0;
	statistics.failedFileUploads = 0;
	statistics.transfersByDay.fill(0);
	statistics.transfersByMonth.fill(0);
	statistics.connectionsByDay.fill(0);
	statistics.connectionsByMonth.fill(0);
}

bool countEntry(CServerStatistics& statistics, std::int32_t kind, const std::tm& local, std::uint64_t bytes)
{
	if (local.tm_wday < 0 || local.tm_wday >= 7 || local.tm_mon < 0 || local.tm_mon >= 12)
		return false;
	const auto day = static_cast<std::size_t>(local.tm_wday);
	const auto month = static_cast<std::size_t>(local.tm_mon);
	switch (kind) {
	case kConnection:
		++statistics.connectionsByDay[day];
		++statistics.connectionsByMonth[month];
		return true;
	case kDownload:
		++statistics.fileDownloads;
		break;
	case kFailedDownload:
		++statistics.failedFileDownloads;
		++statistics.fileDownloads;
		break;
	case kUpload:
		++statistics.fileUploads;
		break;
	case kFailedUpload:
		++statistics.failedFileUploads;
		++statistics.fileUploads;
		break;
	default:
		return false;
	}
	statistics.transfersByDay[day] += bytes;
	statistics.transfersByMonth[month] += bytes;
	return true;
}

} // namespace serverstatistics
