#pragma once
// The true/false condition: "1" and "true" (exactly) are true, anything
// else false; Equals and Not Equal To against one stored value.

#include "shared/Events/EventFilter.h"

class CBoolEventFilter : public CEventFilter {
public:
	std::vector<std::int32_t> getSupportedComparisons() const override;
	// "true" or "false".
	std::wstring getValueText() const override;
	// Replaces the stored value; the last text decides.
	void addValue(const std::wstring& value) override;
	void addValues(const std::vector<std::wstring>& values) override;
	// Sets the stored value to false.
	void removeValue(const std::wstring& value) override;
	bool matches(const EventVariablePairs& variables) override;
	std::wstring getDescription() const override;

	// Whether a variable's text counts as true.
	static bool isTrueText(const std::wstring& text);

	bool value = false;
};
