#include "shared/Events/TimeEventFilter.h"

#include "shared/Common/RegEx.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/TimeValue.h"

#include <algorithm>

std::vector<std::int32_t> CTimeEventFilter::getSupportedComparisons() const
{
	return {kGreaterThan, kGreaterThanEq, kLessThan, kLessThanEq, kEqualTo, kNotEqualTo};
}

std::wstring CTimeEventFilter::joinedTimes(const wchar_t* separator) const
{
	std::vector<std::wstring> texts;
	texts.reserve(values.size());
	for (const std::int64_t time : values)
		texts.push_back(formatIso8601Utc(time));
	return joinStrings(texts, separator);
}

std::wstring CTimeEventFilter::getValueText() const
{
	return joinedTimes(L",");
}

void CTimeEventFilter::addValue(const std::wstring& value)
{
	values.push_back(parseInt64(value));
}

void CTimeEventFilter::addValues(const std::vector<std::wstring>& texts)
{
	for (const std::wstring& text : texts)
		addValue(text);
}

void CTimeEventFilter::removeValue(const std::wstring& value)
{
	const std::int64_t time = parseInt64(value);
	values.erase(std::remove(values.begin(), values.end(), time), values.end());
}

bool CTimeEventFilter::holdsFor(std::int64_t actual) const
{
	const auto any = [this](auto test) { return std::any_of(values.begin(), values.end(), test); };
	const std::wstring actualText = std::to_wstring(actual);
	switch (comparisonType) {
	case kGreaterThan:
		return any([&](std::int64_t v) { return actual > v; });
	case kGreaterThanEq:
		return any([&](std::int64_t v) { return actual >= v; });
	case kLessThan:
		return any([&](std::int64_t v) { return actual < v; });
	case kLessThanEq:
		return any([&](std::int64_t v) { return actual <= v; });
	case kEqualTo:
		return any([&](std::int64_t v) { return actual == v; });
	case kNotEqualTo:
		return any([&](std::int64_t v) { return actual != v; });
	case kContains:
		return any([&](std::int64_t v) { return actualText.find(std::to_wstring(v)) != std::wstring::npos; });
	case kNotContain:
		return any([&](std::int64_t v) { return actualText.find(std::to_wstring(v)) == std::wstring::npos; });
	case kStartsWith:
		return any([&](std::int64_t v) { return actualText.starts_with(std::to_wstring(v)); });
	case kEndsWith:
		return any([&](std::int64_t v) { return actualText.ends_with(std::to_wstring(v)); });
	case kRegExMatch:
		return any([&](std::int64_t v) {
			std::wstring error;
			return CRegEx::matchPattern(actualText, std::to_wstring(v), error);
		});
	default:
		return false;
	}
}

bool CTimeEventFilter::matches(const EventVariablePairs& variables)
{
	// The ordering comparisons hold when any occurrence of the variable
	// holds; the others are decided by the last occurrence.
	const bool ordering = comparisonType >= kGreaterThan && comparisonType <= kLessThanEq;
	const bool known = comparisonType >= kGreaterThan && comparisonType <= kRegExMatch;
	bool result = false;
	for (const EventVariablePair& candidate : variables) {
		if (candidate.first != variable || !known)
			continue;
		const bool holds = holdsFor(parseInt64(candidate.second));
		result = ordering ? (result || holds) : holds;
	}
	return result;
}

std::wstring CTimeEventFilter::getDescription() const
{
	return L"  {{" + variable + L"}}" + getComparisonText(comparisonType, false) + L"(" + joinedTimes(L" OR ") + L")";
}
