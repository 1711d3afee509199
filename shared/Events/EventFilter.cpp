#include "shared/Events/EventFilter.h"

#include "shared/Events/BoolEventFilter.h"
#include "shared/Events/ScheduleEventFilter.h"
#include "shared/Events/StringEventFilter.h"
#include "shared/Events/TimeEventFilter.h"
#include "shared/Events/TimeStringEventFilter.h"

#include <array>

namespace {

struct ComparisonTexts {
	const wchar_t* storedName;
	const wchar_t* longName;
	const wchar_t* operatorText;
};

constexpr std::array<ComparisonTexts, 11> kComparisonTexts{{
	{L"greaterThan", L"Greater Than", L" > "},
	{L"greaterThanEq", L"Greater Than or Equal", L" >= "},
	{L"lessThan", L"Less Than", L" < "},
	{L"lessThanEq", L"Less Than or Equal", L" <= "},
	{L"equalTo", L"Equals", L" == "},
	{L"notEqualTo", L"Not Equal To", L" != "},
	{L"contains", L"Contains", L" contains "},
	{L"notContain", L"Does Not Contain", L" not contain "},
	{L"startsWith", L"Starts With", L" starts with "},
	{L"endsWith", L"Ends With", L" ends with "},
	{L"regExMatch", L"Regular Expression Match", L" matches "},
}};

const ComparisonTexts* comparisonTexts(std::int32_t comparison)
{
	if (comparison < 0 || static_cast<std::size_t>(comparison) >= kComparisonTexts.size())
		return nullptr;
	return &kComparisonTexts[static_cast<std::size_t>(comparison)];
}

} // namespace

void CEventFilter::setFilterValues(const std::wstring& variableName, std::int32_t comparison,
                                   const std::vector<std::wstring>& values)
{
	variable = variableName;
	comparisonType = comparison;
	addValues(values);
}

void CEventFilter::setFilterValue(const std::wstring& variableName, std::int32_t comparison, const std::wstring& value)
{
	variable = variableName;
	comparisonType = comparison;
	addValue(value);
}

bool CEventFilter::isDue(std::int64_t /*now*/, std::int64_t /*lastExecuteTime*/)
{
	return false;
}

std::unique_ptr<CEventFilter> createEventFilter(std::int32_t valueType)
{
	switch (valueType) {
	case eventvalue::kBoolean:
		return std::make_unique<CBoolEventFilter>();
	case eventvalue::kDateTime:
		return std::make_unique<CTimeEventFilter>();
	case eventvalue::kSchedule:
		return std::make_unique<CScheduleEventFilter>();
	case eventvalue::kDateFilterString:
		return std::make_unique<CTimeStringEventFilter>();
	default:
		return std::make_unique<CStringEventFilter>();
	}
}

std::vector<std::int32_t> getComparisonsForValueType(std::int32_t valueType)
{
	return createEventFilter(valueType)->getSupportedComparisons();
}

std::wstring getComparisonText(std::int32_t comparison, bool longForm)
{
	const ComparisonTexts* texts = comparisonTexts(comparison);
	if (!texts)
		return std::wstring();
	return longForm ? texts->longName : texts->operatorText;
}

std::wstring getComparisonStoredName(std::int32_t comparison)
{
	const ComparisonTexts* texts = comparisonTexts(comparison);
	return texts ? std::wstring(texts->storedName) : std::wstring();
}
