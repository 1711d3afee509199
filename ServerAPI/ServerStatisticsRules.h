#pragma once
// What the statistics summary counts for each journal entry, and the page
// variables its fields are shown under.

#include "ServerAPI/ServerStatistics.h"

#include <array>
#include <cstdint>
#include <ctime>

namespace serverstatistics {

// The kinds of journal entry.
enum EntryKind : std::int32_t {
	kConnection = 1,
	kDownload = 2,
	kUpload = 3,
	kFailedDownload = 4,
	kFailedUpload = 5,
};

// Counts one entry dated at the local time given (tm_wday and tm_mon):
// a connection by weekday and month; a transfer in its totals (a failed one
// in both the failures and the transfers) with its bytes by weekday and
// month. False, and nothing counted, for any other kind or a weekday or
// month out of range.
bool countEntry(CServerStatistics& statistics, std::int32_t kind, const std::tm& local, std::uint64_t bytes);

// The page variables of the weekday arrays (Sunday first) and the month
// arrays (January first), after their prefixes.
extern const std::array<const char*, 7> kDayNames;
extern const std::array<const char*, 12> kMonthNames;

} // namespace serverstatistics
