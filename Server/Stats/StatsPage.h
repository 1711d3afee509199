#pragma once
// The HTML statistics page: a statistics summary expanded into the page
// template (a template dictionary named "index", one variable per field),
// and the name of the file it is written to.

#include "ServerAPI/ServerStatistics.h"

#include <cstdint>
#include <string>

namespace statspage {

// The page template under the installation folder.
constexpr const wchar_t* kTemplatePath = L"webadmin/admin/stats/stats.template.htm";

// Expands the template file with the summary's values: counts as decimals
// with "," between groups of three digits, byte totals as short sizes
// ("1.50 KB"). False when the template cannot be read or expanded.
bool expandPage(const std::wstring& templateFile, const CServerStatistics& statistics, std::string& page);

// "STATS_" + the local time as month_day_year__hour_minute_second + ".htm".
std::wstring pageFileName(std::int64_t timeSeconds);

// "1,234,567": the digits grouped by "," in threes from the right.
std::string groupedDecimal(std::uint64_t value);

} // namespace statspage
