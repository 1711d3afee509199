#include "shared/Events/ScheduleEventFilter.h"

#include "shared/Common/StringUtil.h"
#include "shared/Common/TimeValue.h"

#include <array>

namespace {

constexpr std::int64_t kDueWindowSeconds = 60;
constexpr std::int64_t kSecondsPerDay = 86400;

struct RepeatUnit {
	const wchar_t* storedName;
	std::int64_t seconds;
	const wchar_t* singular; // the repeat text after "every N"
	const wchar_t* plural;
};

constexpr std::array<RepeatUnit, 8> kRepeatUnits{{
	{L"never", 0, L"", L""},
	{L"minutes", 60, L" minute", L" minutes"},
	{L"hours", 3600, L" hour", L" hours"},
	{L"days", kSecondsPerDay, L" daily", L" days"},
	{L"weekdays", kSecondsPerDay, L" weekday", L" weekdays"},
	{L"weeks", 604800, L" week", L" weeks"},
	{L"months", 2592000, L" month", L" months"},
	{L"years", 31104000, L" year", L" years"},
}};

// Monday to Friday by the UTC calendar; 1 January 1970 was a Thursday.
bool isUtcWeekday(std::int64_t time)
{
	std::int64_t days = time / kSecondsPerDay;
	if (time % kSecondsPerDay < 0)
		--days;
	const std::int64_t weekday = ((days + 4) % 7 + 7) % 7; // 0 Sunday
	return weekday >= 1 && weekday <= 5;
}

} // namespace

bool ScheduleEntry::isDueAt(std::int64_t now)
{
	if (start < 1 || now < start || frequency > kRepeatYears)
		return false;
	if (frequency == kRepeatNever) {
		if (now - start >= kDueWindowSeconds)
			return false;
		last = start;
		return true;
	}
	const std::int64_t period = std::int64_t{count} * kRepeatUnits[frequency].seconds;
	if (period <= 0)
		return false;
	const std::int64_t base = last > 0 ? last : 0;
	const std::int64_t offset = last > 0 ? 0 : start % period;
	std::int64_t slot = base + period * ((now - base) / period) + offset;
	// Before the first run the slots lie at the start's place in each
	// period; the one that counts is the latest that has come, also when the
	// checks fall earlier in the period than that place (a check at
	// hh:00:10 of an hourly schedule started at 10:59:30 finds 10:59:30,
	// not the coming 11:59:30, which it would never reach in time).
	if (last <= 0 && slot > now)
		slot -= period;
	if (now < slot)
		return false;
	if (now - slot < kDueWindowSeconds) {
		last = slot;
		return frequency != kRepeatWeekdays || isUtcWeekday(now);
	}
	if (base < slot)
		last = slot;
	return false;
}

CScheduleEventFilter::CScheduleEventFilter()
{
	variable = L"T";
	comparisonType = kEqualTo;
}

std::vector<std::int32_t> CScheduleEventFilter::getSupportedComparisons() const
{
	return {kEqualTo};
}

std::wstring CScheduleEventFilter::getValueText() const
{
	std::vector<std::wstring> texts;
	for (const ScheduleEntry& entry : entries)
		texts.push_back(getScheduleEntryText(entry));
	return joinStrings(texts, L",");
}

void CScheduleEventFilter::addValue(const std::wstring& value)
{
	std::vector<std::wstring> tokens;
	tokenizeString(value, tokens, L",");
	if (tokens.size() < 3)
		return;
	ScheduleEntry entry;
	entry.start = parseInt64(tokens[0]);
	entry.frequency = fromWideString<unsigned int>(tokens[1]);
	entry.count = fromWideString<int>(tokens[2]);
	entry.last = tokens.size() > 3 ? parseInt64(tokens[3]) : 0;
	entries.push_back(entry);
}

void CScheduleEventFilter::addValues(const std::vector<std::wstring>& values)
{
	for (const std::wstring& value : values)
		addValue(value);
}

void CScheduleEventFilter::removeValue(const std::wstring& /*value*/)
{
	entries.clear();
}

bool CScheduleEventFilter::matches(const EventVariablePairs& /*variables*/)
{
	return false;
}

bool CScheduleEventFilter::isDue(std::int64_t now, std::int64_t /*lastExecuteTime*/)
{
	for (ScheduleEntry& entry : entries)
		if (entry.isDueAt(now))
			return true;
	return false;
}

std::wstring CScheduleEventFilter::getDescription() const
{
	std::vector<std::wstring> texts;
	for (const ScheduleEntry& entry : entries)
		texts.push_back(getScheduleEntryText(entry));
	return L"(" + joinStrings(texts, L" OR ") + L")";
}

std::wstring getRepeatText(std::uint32_t frequency, std::int32_t count)
{
	if (frequency > kRepeatYears)
		return std::wstring();
	if (frequency == kRepeatNever)
		return L"once";
	const RepeatUnit& unit = kRepeatUnits[frequency];
	return L"every " + std::to_wstring(count) + (count == 1 ? unit.singular : unit.plural);
}

std::wstring getScheduleEntryText(const ScheduleEntry& entry)
{
	return L"Starting on " + formatHttpDate(entry.start) + L", repeat " + getRepeatText(entry.frequency, entry.count);
}

std::wstring getRepeatFrequencyStoredName(std::uint32_t frequency)
{
	return frequency <= kRepeatYears ? std::wstring(kRepeatUnits[frequency].storedName) : std::wstring();
}
