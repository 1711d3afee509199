// Event rules: matching under the filter modes, the rule types and their
// variables, scheduled-event rules, lookups, copies and orderings.

#include "shared/Events/BoolEventFilter.h"
#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/ScheduleEventFilter.h"
#include "shared/Events/StringEventFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A text condition that counts its evaluations.
class CountingFilter : public CStringEventFilter {
public:
	bool matches(const EventVariablePairs& variables) override
	{
		++evaluations;
		return CStringEventFilter::matches(variables);
	}
	int evaluations = 0;
};

std::shared_ptr<CountingFilter> condition(const std::wstring& variable, const std::wstring& value)
{
	auto filter = std::make_shared<CountingFilter>();
	filter->setFilterValue(variable, kEqualTo, value);
	return filter;
}

// The event, for the rules to read.
const CSystemEvent& transferEvent(const std::wstring& fileName, std::int32_t type = eventtype::kFileTransfer)
{
	static std::vector<SystemEventPtr> kept;
	kept.push_back(std::make_shared<CSystemEvent>(L"File Transfer", std::make_unique<CStringSource>(L"alice"), type, 100));
	kept.back()->addVariable({L"LFN", fileName});
	return *kept.back();
}

std::vector<std::wstring> variableNames(const CEventRule& rule)
{
	std::vector<std::wstring> names;
	for (const CEventVariable& variable : rule.variables)
		names.push_back(variable.name);
	return names;
}

TEST(EventRuleTest, FilterModes)
{
	const struct {
		std::int32_t mode;
		std::vector<std::wstring> conditionValues; // conditions on LFN
		bool matchesAtxt;
	} cases[] = {
		{kMatchAnyOf, {}, false},
		{kMatchAllOf, {}, false},
		{kMatchAllEvents, {}, true},
		{kMatchAnyOf, {L"b.txt", L"a.txt"}, true},
		{kMatchAllOf, {L"b.txt", L"a.txt"}, false},
		{kMatchAllOf, {L"a.txt", L"A.TXT"}, true},
		{kMatchAllEvents, {L"b.txt"}, true},
		{3, {L"a.txt"}, false},
		{-1, {}, false},
	};
	for (const auto& c : cases) {
		CFileTransferRule rule(L"{r}", L"rule");
		rule.filterMode = c.mode;
		for (const std::wstring& value : c.conditionValues)
			rule.addFilter(condition(L"LFN", value));
		EXPECT_EQ(rule.matches(transferEvent(L"a.txt")), c.matchesAtxt) << c.mode;
		// An event of another type never matches.
		EXPECT_FALSE(rule.matches(transferEvent(L"a.txt", eventtype::kLogin))) << c.mode;
	}
}

TEST(EventRuleTest, AllOfStopsAtTheFirstFailureAnyOfAsksEveryCondition)
{
	const auto first = condition(L"LFN", L"a.txt");
	const auto second = condition(L"LFN", L"b.txt");
	CFileTransferRule rule(L"{r}", L"rule");
	rule.addFilter(second);
	rule.addFilter(first);
	rule.filterMode = kMatchAllOf;
	EXPECT_FALSE(rule.matches(transferEvent(L"a.txt")));
	EXPECT_EQ(second->evaluations, 1);
	EXPECT_EQ(first->evaluations, 0);
	EXPECT_TRUE(first->resolvedVariables.empty());

	rule.filterMode = kMatchAnyOf;
	rule.setFilters({first, second});
	EXPECT_TRUE(rule.matches(transferEvent(L"a.txt")));
	EXPECT_EQ(first->evaluations, 1);
	EXPECT_EQ(second->evaluations, 2);
	// Each condition got the event's variables joined with the rule's definitions.
	ASSERT_EQ(first->resolvedVariables.size(), 2U);
	ASSERT_TRUE(first->resolvedVariables[1].definition.has_value());
	EXPECT_EQ(first->resolvedVariables[1].definition->description, L"File Name");
}

TEST(EventRuleTest, RuleTypesCarryTheirVariables)
{
	EXPECT_EQ(variableNames(CFileTransferRule(L"", L"")),
	          (std::vector<std::wstring>{L"T", L"ID", L"IP", L"SID", L"U", L"G", L"P", L"FN", L"LN", L"EM", L"MBL",
	                                     L"LFN", L"LPNT", L"LFP", L"RFP", L"D", L"S", L"SZ", L"TRX", L"R", L"RNG"}));
	EXPECT_EQ(variableNames(CTimerEventRule(L"", L"")), (std::vector<std::wstring>{L"T"}));
	EXPECT_EQ(variableNames(CUserBlockedRule(L"", L"")),
	          (std::vector<std::wstring>{L"T", L"U", L"G", L"P", L"FN", L"LN", L"EM", L"MBL"}));
	EXPECT_EQ(CFileScannedRule(L"", L"").variables.size(), 23U);

	for (std::int32_t type = 0; type <= 18; ++type) {
		const std::unique_ptr<CEventRule> rule = createEventRule(type, L"{g}", L"n");
		std::wstring description = L"untouched";
		const std::wstring typeName = getEventTypeText(type, description);
		if (type < 1 || type > 17) {
			EXPECT_EQ(rule, nullptr);
			EXPECT_EQ(typeName, L"");
			EXPECT_EQ(description, L"untouched");
			continue;
		}
		ASSERT_NE(rule, nullptr);
		EXPECT_EQ(rule->getEventType(), type);
		EXPECT_EQ(rule->getTypeName(), typeName);
		EXPECT_NE(description, L"untouched");
		EXPECT_TRUE(rule->enabled);
		EXPECT_EQ(rule->lastExecuteTime.load(), 0);
		EXPECT_EQ(rule->filterMode, kMatchAnyOf);
		EXPECT_TRUE(rule->filters.empty());
		EXPECT_TRUE(rule->targets.empty());
		EXPECT_EQ(rule->variables.front().name, L"T");
		// Within one rule each name occurs once.
		std::vector<std::wstring> names = variableNames(*rule);
		std::sort(names.begin(), names.end());
		EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << type;
	}
	EXPECT_EQ(createEventRule(12, L"", L"")->getTypeName(), L"Scheduled Event");
	std::wstring description;
	getEventTypeText(16, description);
	EXPECT_NE(description.find(L"expire.  The"), std::wstring::npos);
	EXPECT_EQ(getEventRuleTypeOrder(),
	          (std::vector<std::int32_t>{1, 2, 3, 4, 16, 5, 6, 7, 9, 8, 10, 11, 13, 14, 15, 12, 17}));
}

TEST(EventRuleTest, TimerRulesMatchTheirOwnTimerEventsOnly)
{
	CTimerEventRule rule(L"{timer-1}", L"nightly");
	rule.filterMode = kMatchAllEvents;
	rule.addFilter(condition(L"ID", L"{other}"));
	const auto timerEvent = [](const std::wstring& id) {
		auto event = std::make_shared<CSystemEvent>(L"Event Timer", std::make_unique<CStringSource>(L""),
		                                            eventtype::kTimer, 5);
		event->addVariable({L"ID", id});
		return event;
	};
	EXPECT_TRUE(rule.matches(*timerEvent(L"{timer-1}")));
	EXPECT_TRUE(rule.matches(*timerEvent(L"{TIMER-1}"))); // text conditions fold case
	EXPECT_FALSE(rule.matches(*timerEvent(L"{other}")));
	EXPECT_FALSE(rule.matches(transferEvent(L"{timer-1}")));
}

TEST(EventRuleTest, TimerRulesAreDueWhenAScheduleIsAndEveryScheduleIsAsked)
{
	CTimerEventRule rule(L"{t}", L"t");
	auto never = std::make_shared<CScheduleEventFilter>();
	never->addValue(L"1000,1,0");
	auto first = std::make_shared<CScheduleEventFilter>();
	first->addValue(L"1200,1,1");
	auto second = std::make_shared<CScheduleEventFilter>();
	second->addValue(L"1200,2,1");
	rule.setFilters({never, first, second});
	EXPECT_TRUE(rule.isDue(1210));
	EXPECT_EQ(first->getEntries()[0].last, 1200);
	EXPECT_EQ(second->getEntries()[0].last, 1200); // asked too, after the first answered
	EXPECT_FALSE(rule.isDue(1100));

	const EventRuleList rules{std::make_shared<CFileTransferRule>(L"a", L"a"), std::make_shared<CTimerEventRule>(L"b", L"b"),
	                          nullptr, std::make_shared<CTimerEventRule>(L"c", L"c")};
	const EventRuleList timers = selectTimerRules(rules);
	ASSERT_EQ(timers.size(), 2U);
	EXPECT_EQ(timers[0]->guid, L"b");
	EXPECT_EQ(timers[1]->guid, L"c");
	ASSERT_EQ(selectNonTimerRules(rules).size(), 1U);
}

TEST(EventRuleTest, LookupsCopiesAndOrderings)
{
	auto rule = std::make_shared<CFileTransferRule>(L"{A}", L"alpha");
	auto a = condition(L"LFN", L"x");
	a->guid = L"{c1}";
	auto b = condition(L"LFN", L"y");
	b->guid = L"{c1}";
	rule->setFilters({a, b});
	EXPECT_EQ(rule->findFilter(L"{C1}"), nullptr);
	EXPECT_EQ(rule->findFilter(L"{c1}"), a);

	CEventRule copy = *rule;
	copy.lastExecuteTime.store(9);
	EXPECT_EQ(copy.filters[0], a); // the copy shares the conditions
	EXPECT_EQ(rule->lastExecuteTime.load(), 0);
	EXPECT_EQ(rule->removeFilter(L"{c1}"), 2U);
	EXPECT_EQ(rule->removeFilter(L"{c1}"), 0U);
	EXPECT_EQ(copy.filters.size(), 2U);

	CEventVariable found;
	EXPECT_TRUE(rule->findVariable(L"RNG", found));
	EXPECT_EQ(found.description, L"Byte Range Transferred");

	const EventRuleList rules{rule, std::make_shared<CLoginEventRule>(L"{B}", L"Beta")};
	EXPECT_EQ(findEventRuleByGuid(rules, L"{B}"), rules[1]);
	EXPECT_EQ(findEventRuleByGuid(rules, L"{b}"), nullptr);
	EXPECT_EQ(findEventRuleByGuid(rules, L""), nullptr);

	EXPECT_TRUE(ruleNameLess(rules[0], rules[1]));
	EXPECT_FALSE(ruleNameGreater(rules[0], rules[1]));
	EXPECT_TRUE(ruleTypeNameLess(rules[0], rules[1])); // "File Transfer Event" < "Login Event"
	EXPECT_TRUE(ruleTypeNameGreater(rules[1], rules[0]));
	rules[1]->setEnabled(false);
	EXPECT_TRUE(ruleEnabledLess(rules[1], rules[0]));
	EXPECT_TRUE(ruleEnabledGreater(rules[0], rules[1]));
	for (const auto& order : {ruleNameLess, ruleNameGreater, ruleTypeNameLess, ruleTypeNameGreater, ruleEnabledLess,
	                          ruleEnabledGreater}) {
		EXPECT_FALSE(order(nullptr, rules[0]));
		EXPECT_FALSE(order(rules[0], nullptr));
	}
	EXPECT_EQ(getFilterModeStoredName(kMatchAllEvents), L"matchAllEvents");
}

} // namespace
