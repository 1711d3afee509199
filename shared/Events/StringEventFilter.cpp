#include "shared/Events/StringEventFilter.h"

#include "shared/Common/RegEx.h"
#include "shared/Common/StringUtil.h"

#include <algorithm>

std::vector<std::int32_t> CStringEventFilter::getSupportedComparisons() const
{
	return {kGreaterThan, kGreaterThanEq, kLessThan, kLessThanEq, kEqualTo, kNotEqualTo,
	        kContains,    kNotContain,    kStartsWith, kEndsWith, kRegExMatch};
}

std::wstring CStringEventFilter::getValueText() const
{
	return joinStrings(values, L" OR ");
}

void CStringEventFilter::addValue(const std::wstring& value)
{
	values.push_back(value);
}

void CStringEventFilter::addValues(const std::vector<std::wstring>& more)
{
	for (const std::wstring& value : more)
		addValue(value);
}

void CStringEventFilter::removeValue(const std::wstring& value)
{
	values.erase(std::remove(values.begin(), values.end(), value), values.end());
}

bool CStringEventFilter::valueHolds(const std::wstring& lowered, const std::wstring& value) const
{
	switch (comparisonType) {
	case kGreaterThan:
		return parseInt64(lowered) > parseInt64(value);
	case kGreaterThanEq:
		return parseInt64(lowered) >= parseInt64(value);
	case kLessThan:
		return parseInt64(lowered) < parseInt64(value);
	case kLessThanEq:
		return parseInt64(lowered) <= parseInt64(value);
	case kEqualTo:
		return lowered == toLowerCase(value);
	case kNotEqualTo:
		return lowered != toLowerCase(value);
	case kContains:
		return lowered.find(toLowerCase(value)) != std::wstring::npos;
	case kNotContain:
		return lowered.find(toLowerCase(value)) == std::wstring::npos;
	case kStartsWith:
		return lowered.size() >= value.size() && lowered.compare(0, value.size(), toLowerCase(value)) == 0;
	case kEndsWith:
		return lowered.size() >= value.size() &&
		       lowered.compare(lowered.size() - value.size(), value.size(), toLowerCase(value)) == 0;
	case kRegExMatch: {
		std::wstring error;
		return CRegEx::matchPattern(lowered, value, error);
	}
	default:
		return false;
	}
}

bool CStringEventFilter::matches(const EventVariablePairs& variables)
{
	// Where the event carries the name more than once, the last one decides.
	bool result = false;
	for (const EventVariablePair& candidate : variables) {
		if (candidate.first != variable)
			continue;
		const std::wstring lowered = toLowerCase(candidate.second);
		result = std::any_of(values.begin(), values.end(),
		                     [&](const std::wstring& value) { return valueHolds(lowered, value); });
	}
	return result;
}

std::wstring CStringEventFilter::getDescription() const
{
	return L"  {{" + variable + L"}}" + getComparisonText(comparisonType, false) + L"(" + getValueText() + L")";
}
