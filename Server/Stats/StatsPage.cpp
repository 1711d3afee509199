#include "Server/Stats/StatsPage.h"

#include "ServerAPI/ServerStatisticsRules.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/NumberFormat.h"
#include "shared/Common/TimeValue.h"

#include <ctemplate/template.h>
#include <ctemplate/template_cache.h>

#include <array>

namespace statspage {

namespace {

template <std::size_t N>
void setGroupedValues(ctemplate::TemplateDictionary& dictionary, const std::string& prefix,
                      const std::array<const char*, N>& names, const std::array<std::uint64_t, N>& values)
{
	for (std::size_t i = 0; i < N; ++i)
		dictionary.SetValue(prefix + names[i], groupedDecimal(values[i]));
}

template <std::size_t N>
void setByteSizeValues(ctemplate::TemplateDictionary& dictionary, const std::string& prefix,
                       const std::array<const char*, N>& names, const std::array<std::uint64_t, N>& values)
{
	for (std::size_t i = 0; i < N; ++i)
		dictionary.SetValue(prefix + names[i], formatByteSize(values[i]));
}

void fillStatsPageDictionary(ctemplate::TemplateDictionary& dictionary, const CServerStatistics& statistics)
{
	using serverstatistics::kDayNames;
	using serverstatistics::kMonthNames;
	dictionary.SetValue("CREATION_DATE", convert::WideToUtf8(statistics.creationDate));
	setGroupedValues(dictionary, "CON_BY_DAY_", kDayNames, statistics.connectionsByWeekday);
	setGroupedValues(dictionary, "CON_BY_MON_", kMonthNames, statistics.connectionsByMonth);
	setByteSizeValues(dictionary, "TRAN_BY_DAY_", kDayNames, statistics.transferBytesByWeekday);
	setByteSizeValues(dictionary, "TRAN_BY_MON_", kMonthNames, statistics.transferBytesByMonth);
	dictionary.SetValue("TOTAL_FAILED_FILE_DOWNLOADS", groupedDecimal(statistics.failedDownloads));
	dictionary.SetValue("TOTAL_FAILED_FILE_UPLOADS", groupedDecimal(statistics.failedUploads));
	dictionary.SetValue("TOTAL_FILE_DOWNLOADS", groupedDecimal(statistics.downloads));
	dictionary.SetValue("TOTAL_FILE_UPLOADS", groupedDecimal(statistics.uploads));
	dictionary.SetValue("BANDWIDTH_USED", formatByteSize(statistics.bandwidthUsed));
}

} // namespace

std::string groupedDecimal(std::uint64_t value)
{
	std::string text = formatWithThousandsSeparators(value, std::string());
	text.pop_back(); // the blank before the (empty) unit
	return text;
}

bool expandPage(const std::wstring& templateFile, const CServerStatistics& statistics, std::string& page)
{
	ctemplate::TemplateDictionary dictionary("index");
	fillStatsPageDictionary(dictionary, statistics);
	page.clear();
	// An administrator's edit of the template shows on the next page.
	ctemplate::mutable_default_template_cache()->ReloadAllIfChanged(ctemplate::TemplateCache::LAZY_RELOAD);
	return ctemplate::ExpandTemplate(convert::WideToUtf8(templateFile), ctemplate::DO_NOT_STRIP, &dictionary, &page);
}

std::wstring pageFileName(std::int64_t timeSeconds)
{
	return L"STATS_" + formatLocalDateTimeMDY(timeSeconds, true) + L".htm";
}

} // namespace statspage
