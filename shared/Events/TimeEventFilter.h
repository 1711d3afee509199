#pragma once
// The date-and-time condition: a variable holding Unix seconds against
// fixed times (Unix seconds, UTC).

#include "shared/Events/EventFilter.h"

class CTimeEventFilter : public CEventFilter {
public:
	std::vector<std::int32_t> getSupportedComparisons() const override;
	// Each time as ISO 8601 UTC, joined by ",".
	std::wstring getValueText() const override;
	// The text read as a number (0 when it is none).
	void addValue(const std::wstring& value) override;
	void addValues(const std::vector<std::wstring>& values) override;
	void removeValue(const std::wstring& value) override;
	bool matches(const EventVariablePairs& variables) override;
	std::wstring getDescription() const override;

	const std::vector<std::int64_t>& getValues() const { return values; }
	void addTime(std::int64_t time) { values.push_back(time); }

private:
	// The outcome of the comparison of one variable value against the times.
	bool holdsFor(std::int64_t actual) const;
	std::wstring joinedTimes(const wchar_t* separator) const;

	std::vector<std::int64_t> values;
};
