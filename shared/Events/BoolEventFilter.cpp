#include "shared/Events/BoolEventFilter.h"

std::vector<std::int32_t> CBoolEventFilter::getSupportedComparisons() const
{
	return {kEqualTo, kNotEqualTo};
}

std::wstring CBoolEventFilter::getValueText() const
{
	return value ? L"true" : L"false";
}

bool CBoolEventFilter::isTrueText(const std::wstring& text)
{
	return text == L"1" || text == L"true";
}

void CBoolEventFilter::addValue(const std::wstring& text)
{
	value = isTrueText(text);
}

void CBoolEventFilter::addValues(const std::vector<std::wstring>& texts)
{
	for (const std::wstring& text : texts)
		addValue(text);
}

void CBoolEventFilter::removeValue(const std::wstring& /*text*/)
{
	value = false;
}

bool CBoolEventFilter::matches(const EventVariablePairs& variables)
{
	bool result = false;
	for (const EventVariablePair& candidate : variables) {
		if (candidate.first != variable)
			continue;
		const bool truth = isTrueText(candidate.second);
		if (comparisonType == kEqualTo)
			result = truth == value;
		else if (comparisonType == kNotEqualTo)
			result = truth != value;
		else
			result = false;
	}
	return result;
}

std::wstring CBoolEventFilter::getDescription() const
{
	return L"  {{" + variable + L"}}" + getComparisonText(comparisonType, false) + getValueText();
}
