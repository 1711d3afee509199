#include "ServerAPI/ServerStatisticsRules.h"

namespace serverstatistics {

const std::array<const char*, 7> kDayNames = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const std::array<const char*, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool countEntry(CServerStatistics& statistics, std::int32_t kind, const std::tm& local, std::uint64_t bytes)
{
	if (local.tm_wday < 0 || local.tm_wday >= 7 || local.tm_mon < 0 || local.tm_mon >= 12)
		return false;
	const auto day = static_cast<std::size_t>(local.tm_wday);
	const auto month = static_cast<std::size_t>(local.tm_mon);
	switch (kind) {
	case kConnection:
		++statistics.connectionsByWeekday[day];
		++statistics.connectionsByMonth[month];
		return true;
	case kDownload:
		++statistics.downloads;
		break;
	case kFailedDownload:
		++statistics.failedDownloads;
		++statistics.downloads;
		break;
	case kUpload:
		++statistics.uploads;
		break;
	case kFailedUpload:
		++statistics.failedUploads;
		++statistics.uploads;
		break;
	default:
		return false;
	}
	statistics.transferBytesByWeekday[day] += bytes;
	statistics.transferBytesByMonth[month] += bytes;
	return true;
}

} // namespace serverstatistics
