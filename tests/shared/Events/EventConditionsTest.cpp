// Rule conditions: text, true/false, date-and-time and date-filter-string
// conditions against an event's variables, their texts, and the offset
// expressions of date filters.

#include "shared/Events/BoolEventFilter.h"
#include "shared/Events/EventFilter.h"
#include "shared/Events/ScheduleEventFilter.h"
#include "shared/Events/StringEventFilter.h"
#include "shared/Events/TimeEventFilter.h"
#include "shared/Events/TimeStringEventFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TextCase {
	std::int32_t comparison;
	std::vector<std::wstring> values;
	std::optional<std::wstring> variableValue; // none: the event lacks the variable
	bool holds;
};

TEST(EventConditionsTest, TextConditionComparisons)
{
	const TextCase cases[] = {
		{kEqualTo, {L"Report.TXT"}, L"report.txt", true},
		{kEqualTo, {L"a"}, L"b", false},
		{kNotEqualTo, {L"a", L"b"}, L"a", true}, // it differs from b
		{kNotEqualTo, {L"a"}, L"A", false},
		{kContains, {L""}, L"", true},
		{kContains, {L"PORT"}, L"report", true},
		{kNotContain, {L"x"}, L"report", true},
		{kNotContain, {L"rep"}, L"report", false},
		{kStartsWith, {L"REP"}, L"report", true},
		{kStartsWith, {L"reports"}, L"report", false},
		{kEndsWith, {L".TXT"}, L"a.txt", true},
		{kEndsWith, {L"long.txt"}, L".txt", false},
		{kGreaterThan, {L"10"}, L"11", true},
		{kGreaterThan, {L"10"}, L"11abc", true},
		{kGreaterThan, {L"10"}, L" 11", true},
		{kGreaterThan, {L"10"}, L"abc", false},
		{kGreaterThan, {L"10"}, L"9", false},
		{kGreaterThanEq, {L"10"}, L"10", true},
		{kLessThan, {L"10"}, L"-3", true},
		{kLessThanEq, {L"10"}, L"11", false},
		{kRegExMatch, {L"rep.*"}, L"REPORT.txt", true},
		{kRegExMatch, {L"rep.*"}, L"my report", false},
		{kRegExMatch, {L"["}, L"[", false},
		{kRegExMatch, {L"[", L"x+"}, L"xx", true}, // a bad pattern is passed over
		{kEqualTo, {}, L"a", false},
		{kContains, {L""}, std::nullopt, false},
		{kNotEqualTo, {L"a"}, std::nullopt, false},
		{kNotContain, {L"a"}, std::nullopt, false},
		{11, {L"a"}, L"a", false},
	};
	for (const TextCase& c : cases) {
		CStringEventFilter filter;
		filter.setFilterValues(L"LFN", c.comparison, c.values);
		EventVariablePairs variables{{L"T", L"1"}};
		if (c.variableValue)
			variables.emplace_back(L"LFN", *c.variableValue);
		EXPECT_EQ(filter.matches(variables), c.holds)
			<< c.comparison << " " << (c.variableValue ? std::string(c.variableValue->begin(), c.variableValue->end()) : "-");
	}
}

TEST(EventConditionsTest, TextConditionTestsTheExactNameAndTheLastOccurrence)
{
	CStringEventFilter filter;
	filter.setFilterValue(L"LFN", kEqualTo, L"a");
	EXPECT_FALSE(filter.matches({{L"lfn", L"a"}}));
	EXPECT_TRUE(filter.matches({{L"LFN", L"b"}, {L"LFN", L"a"}}));
	EXPECT_FALSE(filter.matches({{L"LFN", L"a"}, {L"LFN", L"b"}}));
}

TEST(EventConditionsTest, TextConditionValuesAndTexts)
{
	CStringEventFilter filter;
	filter.setFilterValue(L"X", kContains, L"a");
	filter.setFilterValue(L"X", kContains, L"b OR c");
	filter.addValue(L"a");
	EXPECT_EQ(filter.getValues(), (std::vector<std::wstring>{L"a", L"b OR c", L"a"}));
	filter.removeValue(L"a");
	filter.addValue(L"a");
	filter.removeValue(L"b or c"); // exact
	EXPECT_EQ(filter.getValues(), (std::vector<std::wstring>{L"b OR c", L"a"}));
	EXPECT_EQ(filter.getValueText(), L"b OR c OR a");

	CStringEventFilter two;
	two.setFilterValues(L"X", kContains, {L"a", L"b"});
	EXPECT_EQ(two.getDescription(), L"  {{X}} contains (a OR b)");
	EXPECT_EQ(CStringEventFilter().getValueText(), L"");
}

TEST(EventConditionsTest, TrueFalseCondition)
{
	const struct {
		std::int32_t comparison;
		const wchar_t* stored;
		const wchar_t* variableValue;
		bool holds;
	} cases[] = {
		{kEqualTo, L"true", L"1", true},     {kEqualTo, L"true", L"true", true}, {kEqualTo, L"true", L"True", false},
		{kEqualTo, L"1", L"yes", false},     {kEqualTo, L"true", L"", false},    {kEqualTo, L"0", L"0", true},
		{kNotEqualTo, L"true", L"0", true},  {kNotEqualTo, L"true", L"1", false}, {kContains, L"true", L"1", false},
	};
	for (const auto& c : cases) {
		CBoolEventFilter filter;
		filter.setFilterValue(L"D", c.comparison, c.stored);
		EXPECT_EQ(filter.matches({{L"D", c.variableValue}}), c.holds) << c.comparison;
	}

	CBoolEventFilter filter;
	EXPECT_FALSE(filter.matches({}));
	filter.setFilterValues(L"X", kEqualTo, {L"1", L"no"}); // the last decides
	EXPECT_FALSE(filter.value);
	filter.addValue(L"true");
	EXPECT_EQ(filter.getDescription(), L"  {{X}} == true");
	filter.removeValue(L"anything");
	EXPECT_EQ(filter.getValueText(), L"false");
}

TEST(EventConditionsTest, DateAndTimeCondition)
{
	const struct {
		std::int32_t comparison;
		std::vector<std::wstring> values;
		const wchar_t* variableValue;
		bool holds;
	} cases[] = {
		{kLessThan, {L"100", L"300"}, L"200", true},
		{kLessThan, {L"100"}, L"200", false},
		{kGreaterThanEq, {L"200"}, L"200", true},
		{kLessThanEq, {L"199"}, L"200", false},
		{kNotEqualTo, {L"1", L"2"}, L"1", true},
		{kEqualTo, {L"5"}, L"5", true},
		{kContains, {L"23"}, L"1234", true},
		{kStartsWith, {L"12"}, L"1234", true},
		{kEndsWith, {L"12"}, L"1234", false},
		{kRegExMatch, {L"12"}, L"1234", false},
		{kGreaterThan, {}, L"5", false},
	};
	for (const auto& c : cases) {
		CTimeEventFilter filter;
		filter.setFilterValues(L"TMOD", c.comparison, c.values);
		EXPECT_EQ(filter.matches({{L"TMOD", c.variableValue}}), c.holds) << c.comparison;
	}

	// The ordering comparisons hold when any occurrence holds.
	CTimeEventFilter greater;
	greater.setFilterValue(L"T", kGreaterThan, L"10");
	EXPECT_TRUE(greater.matches({{L"T", L"20"}, {L"T", L"5"}}));
	EXPECT_FALSE(greater.matches({{L"X", L"20"}}));

	CTimeEventFilter texts;
	texts.setFilterValues(L"T", kLessThan, {L"not a number", L"86400"});
	EXPECT_EQ(texts.getValues(), (std::vector<std::int64_t>{0, 86400}));
	EXPECT_EQ(texts.getValueText(), L"1970-01-01T00:00:00Z,1970-01-02T00:00:00Z");
	EXPECT_EQ(texts.getDescription(), L"  {{T}} < (1970-01-01T00:00:00Z OR 1970-01-02T00:00:00Z)");
	texts.removeValue(L"86400");
	EXPECT_EQ(texts.getValues(), (std::vector<std::int64_t>{0}));
}

TEST(EventConditionsTest, OffsetExpressions)
{
	const struct {
		const wchar_t* text;
		std::optional<std::int64_t> result;
	} cases[] = {
		{L"100-20+5", 85},
		{L"-30", -30},
		{L"+30", std::nullopt},
		{L"5+-3", std::nullopt},
		{L"100-", 100},
		{L"1 0 0", 100},
		{L"\t1\r\n0\v0\f", 100},
		{L"", 0},
		{L"10+2+300+4", 316},
		{L"12abc", std::nullopt},
		{L"{{T}}-5", std::nullopt},
		{L"9223372036854775807", INT64_MAX},
		{L"9223372036854775807+1", std::nullopt},
		{L"99999999999999999999", std::nullopt},
	};
	for (const auto& c : cases)
		EXPECT_EQ(evaluateOffsetExpression(c.text), c.result) << std::wstring(c.text).size();
}

TEST(EventConditionsTest, DateFilterStringCondition)
{
	const EventVariableList definitions{{L"T", L"", eventvalue::kDateTime, 1}};
	const auto holds = [&](const std::wstring& expression, std::int32_t comparison, const EventVariablePairs& variables) {
		CTimeStringEventFilter filter;
		filter.setFilterValue(L"TMOD", comparison, expression);
		filter.resolvedVariables = resolveEventVariables(variables, definitions);
		return filter.matches(variables);
	};
	const EventVariablePairs recent{{L"T", L"1000000"}, {L"TMOD", L"999000"}};
	const EventVariablePairs old{{L"T", L"1000000"}, {L"TMOD", L"900000"}};
	EXPECT_TRUE(holds(L"{{T}}-86400", kGreaterThan, recent));
	EXPECT_FALSE(holds(L"{{T}}-86400", kGreaterThan, old));
	EXPECT_TRUE(holds(L"{{T}}-86400", kLessThanEq, old));
	EXPECT_FALSE(holds(L"{{NOPE}}-1", kLessThan, old)); // an unexpanded marker never holds
	EXPECT_FALSE(holds(L"+1", kLessThan, old));
	EXPECT_FALSE(holds(L"1", kEqualTo + 6, old));
	// Only the first variable of the name is tested.
	EXPECT_FALSE(holds(L"950000", kGreaterThan, {{L"TMOD", L"900000"}, {L"TMOD", L"999000"}}));
	EXPECT_FALSE(holds(L"0", kGreaterThan, {{L"T", L"5"}}));

	CTimeStringEventFilter filter;
	EXPECT_EQ(filter.getSupportedComparisons(), (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST(EventConditionsTest, KindsByValueTypeAndComparisonTexts)
{
	const struct {
		std::int32_t valueType;
		std::vector<std::int32_t> comparisons;
	} cases[] = {
		{eventvalue::kString, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
		{eventvalue::kInteger, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
		{eventvalue::kBoolean, {4, 5}},
		{eventvalue::kDateTime, {0, 1, 2, 3, 4, 5}},
		{eventvalue::kSchedule, {4}},
		{eventvalue::kDateFilterString, {0, 1, 2, 3}},
		{99, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(getComparisonsForValueType(c.valueType), c.comparisons) << c.valueType;

	EXPECT_NE(dynamic_cast<CTimeStringEventFilter*>(createEventFilter(eventvalue::kDateFilterString).get()), nullptr);
	EXPECT_NE(dynamic_cast<CScheduleEventFilter*>(createEventFilter(eventvalue::kSchedule).get()), nullptr);
	const std::unique_ptr<CEventFilter> fresh = createEventFilter(eventvalue::kString);
	EXPECT_EQ(fresh->comparisonType, kEqualTo);
	EXPECT_TRUE(fresh->guid.empty());
	EXPECT_FALSE(fresh->isDue(1000, 0));

	EXPECT_EQ(getComparisonText(1, true), L"Greater Than or Equal");
	EXPECT_EQ(getComparisonText(7, false), L" not contain ");
	EXPECT_EQ(getComparisonText(10, false), L" matches ");
	EXPECT_EQ(getComparisonText(11, false), L"");
	EXPECT_EQ(getComparisonText(-1, true), L"");
	EXPECT_EQ(getComparisonStoredName(5), L"notEqualTo");
}

} // namespace
