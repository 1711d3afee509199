#pragma once
// A rule condition: one event variable, a comparison type and one or more
// values. The kinds (text, true/false, date and time, date filter string,
// schedule) derive from CEventFilter; the rule hands each condition the
// event's resolved variables just before it evaluates it.

#include "shared/Events/ResolvedEventVariables.h"
#include "shared/Events/SystemEvent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Comparison types, by the ids the events file and the pages use.
enum EventFilterOp : std::int32_t {
	kGreaterThan = 0,
	kGreaterThanEq = 1,
	kLessThan = 2,
	kLessThanEq = 3,
	kEqualTo = 4,
	kNotEqualTo = 5,
	kContains = 6,
	kNotContain = 7,
	kStartsWith = 8,
	kEndsWith = 9,
	kRegExMatch = 10,
};

class CEventFilter {
public:
	virtual ~CEventFilter() = default;

	// Both keep the values already held and add to them.
	virtual void setFilterValues(const std::wstring& variableName, std::int32_t comparison,
	                             const std::vector<std::wstring>& values);
	virtual void setFilterValue(const std::wstring& variableName, std::int32_t comparison, const std::wstring& value);

	virtual std::vector<std::int32_t> getSupportedComparisons() const = 0;
	virtual std::wstring getValueText() const = 0;
	virtual void addValue(const std::wstring& value) = 0;
	virtual void addValues(const std::vector<std::wstring>& values) = 0;
	virtual void removeValue(const std::wstring& value) = 0;
	virtual bool matches(const EventVariablePairs& variables) = 0;
	// Only schedule conditions are ever due.
	virtual bool isDue(std::int64_t now, std::int64_t lastExecuteTime);
	virtual std::wstring getDescription() const = 0;

	std::wstring guid;
	std::wstring variable;
	std::int32_t comparisonType = kEqualTo;
	ResolvedEventVariables resolvedVariables;

protected:
	CEventFilter() = default;
	CEventFilter(const CEventFilter&) = default;
	CEventFilter& operator=(const CEventFilter&) = default;
};

using EventFilterPtr = std::shared_ptr<CEventFilter>;
using EventFilterList = std::vector<EventFilterPtr>;

// A new empty condition of the kind that serves the value type: Boolean the
// true/false kind, Date and Time the date-and-time kind, 4 the schedule
// kind, Date Filter String the date-filter-string kind, anything else text.
std::unique_ptr<CEventFilter> createEventFilter(std::int32_t valueType);
std::vector<std::int32_t> getComparisonsForValueType(std::int32_t valueType);

// The long name ("Greater Than") or the operator text (" > "); empty for an
// unknown comparison.
std::wstring getComparisonText(std::int32_t comparison, bool longForm);

// The stored name of a comparison ("greaterThan"); empty when unknown.
std::wstring getComparisonStoredName(std::int32_t comparison);
