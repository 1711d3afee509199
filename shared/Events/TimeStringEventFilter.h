#pragma once
// The date-filter-string condition: the variable's Unix time against small
// expressions ("{{T}}-86400") that may name other variables of the event.

#include "shared/Events/StringEventFilter.h"

#include <optional>

class CTimeStringEventFilter : public CStringEventFilter {
public:
	std::vector<std::int32_t> getSupportedComparisons() const override;
	bool matches(const EventVariablePairs& variables) override;
};

// A sum of decimal terms joined by '+' and '-' (white space ignored, a
// leading '-' starts from 0); empty when the text holds anything else, a
// leading '+', two signs in a row, or the sum leaves 64 bits.
std::optional<std::int64_t> evaluateOffsetExpression(const std::wstring& text);
