#pragma once
// The text condition: the variable's value, lower-cased, against each value
// in turn; numbers for the ordering comparisons, a whole-text
// case-insensitive pattern for the regular-expression match.

#include "shared/Events/EventFilter.h"

class CStringEventFilter : public CEventFilter {
public:
	std::vector<std::int32_t> getSupportedComparisons() const override;
	// The values joined by " OR ".
	std::wstring getValueText() const override;
	void addValue(const std::wstring& value) override;
	void addValues(const std::vector<std::wstring>& values) override;
	// Every value equal to the text goes.
	void removeValue(const std::wstring& value) override;
	bool matches(const EventVariablePairs& variables) override;
	// "  {{" variable "}}" operator "(" values joined by " OR " ")".
	std::wstring getDescription() const override;

	const std::vector<std::wstring>& getValues() const { return values; }

protected:
	// Whether one value satisfies the comparison against the lower-cased
	// variable value.
	bool valueHolds(const std::wstring& lowered, const std::wstring& value) const;

	std::vector<std::wstring> values;
};
