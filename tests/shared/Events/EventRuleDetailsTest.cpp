// The event page's rule details: rule texts, the filter mode, conditions
// and the sections that switch the page's controls for each shown action.

#include "shared/Events/EventRuleDetails.h"
#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/StringEventFilter.h"

#include "tests/shared/Events/RecordingEventSink.h"

#include <ctemplate/template.h>
#include <ctemplate/template_dictionary_interface.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ctemplate::TemplateDictionary;

// Expands a template text against the filled dictionary.
std::string expand(const std::string& text, const TemplateDictionary& dictionary)
{
	static int counter = 0;
	const std::string key = "rule-details-" + std::to_string(++counter);
	ctemplate::StringToTemplateCache(key, text, ctemplate::DO_NOT_STRIP);
	std::string out;
	ctemplate::ExpandTemplate(key, ctemplate::DO_NOT_STRIP, &dictionary, &out);
	return out;
}

const std::string kActions =
	"{{#RULE_ACTION}}[{{RULE_ACTION_ITEM_INDEX}} {{RULE_ACTION_ITEM_ID}}"
	"{{#RULE_EDIT}} edit{{/RULE_EDIT}}{{#RULE_ACTION_NO_UP}} no-up{{/RULE_ACTION_NO_UP}}"
	"{{#RULE_ACTION_NO_RIGHT}} no-right{{/RULE_ACTION_NO_RIGHT}}{{#RULE_ACTION_LEFT}} left{{/RULE_ACTION_LEFT}}"
	"{{#RULE_ACTION_NO_DOWN}} no-down{{/RULE_ACTION_NO_DOWN}}"
	"{{#RULE_ACTION_STOP_ON_FAIL}} stop{{/RULE_ACTION_STOP_ON_FAIL}}"
	"{{#RULE_FAIL_ACTION}} fail:{{RULE_FAIL_ACTION_ITEM_ID}}{{/RULE_FAIL_ACTION}}]{{/RULE_ACTION}}"
	"{{#RULE_DISABLE_RUN_BTN}} no-run{{/RULE_DISABLE_RUN_BTN}}";

TEST(EventRuleDetails, AnAllEventsRuleWithoutConditionsOrActions)
{
	auto rule = std::make_shared<CLoginEventRule>(L"{r}", L"Logins");
	rule->filterMode = kMatchAllEvents;
	TemplateDictionary dictionary("details");
	fillRuleDictionary(rule, EventSinkMap(), dictionary, L"");
	EXPECT_EQ(expand("{{RULE_ID}}|{{RULE_NAME}}|{{FILT_TYPE_OR}}|{{FILT_TYPE_AND}}|{{FILT_TYPE_ALL}}|"
	                 "{{FILT_TYPE_ALL_ACTIVE}}{{FILT_TYPE_OR_ACTIVE}}|{{#RULE_COND_ANY}}any{{/RULE_COND_ANY}}"
	                 "{{#RULE_COND_IF}}if{{/RULE_COND_IF}}{{#RULE_COND_EMPTY}} empty{{/RULE_COND_EMPTY}}" +
	                     kActions,
	                 dictionary),
	          "{r}|Logins|||checked=\"checked\"|active|any empty no-run");
}

TEST(EventRuleDetails, ConditionsAreNumberedFromTwoAndDescribedFromTheRulesVariables)
{
	auto rule = std::make_shared<CLoginEventRule>(L"{r}", L"Logins");
	rule->filterMode = kMatchAllOf;
	auto user = std::make_shared<CStringEventFilter>();
	user->guid = L"{c1}";
	user->setFilterValue(L"U", kEqualTo, L"alice");
	auto unknown = std::make_shared<CStringEventFilter>();
	unknown->guid = L"{c2}";
	unknown->setFilterValue(L"NOPE", kContains, L"x");
	rule->addFilter(user);
	rule->addFilter(unknown);
	TemplateDictionary dictionary("details");
	fillRuleDictionary(rule, EventSinkMap(), dictionary, L"");
	EXPECT_EQ(expand("{{#RULE_COND}}[{{RULE_COND_ITEM_INDEX}}{{#RULE_COND_EXISTS}} first{{/RULE_COND_EXISTS}} "
	                 "{{RULE_COND_ITEM_ID}} {{RULE_COND_ITEM_VAR}}:{{RULE_COND_ITEM_VAR_TYPE}}"
	                 "{{RULE_COND_ITEM_COMP}}{{RULE_COND_ITEM_VALUE}} {{RULE_COND_ITEM_OP}}]{{/RULE_COND}}",
	                 dictionary),
	          "[2 first {c1} U:String == alice AND][3 {c2} NOPE: contains x AND]");
}

TEST(EventRuleDetails, ActionsWithoutTheirSinkAreLeftOutAndTheOthersNumberedInOrder)
{
	auto rule = std::make_shared<CLoginEventRule>(L"{r}", L"Logins");
	rule->setEnabled(false);
	auto first = eventtest::recordedAction(L"{a1}", eventtest::kRecorderGuid, true);
	first->failureTarget = eventtest::recordedAction(L"{f1}");
	auto second = eventtest::recordedAction(L"{a2}");
	second->failureTarget = eventtest::recordedAction(L"{f2}", L"{missing}");
	rule->addTarget(first);
	rule->addTarget(second);
	rule->addTarget(eventtest::recordedAction(L"{a3}", L"{missing}"));
	TemplateDictionary dictionary("details");
	fillRuleDictionary(rule, eventtest::sinkMapOf(std::make_shared<eventtest::RecordingEventSink>()), dictionary,
	                   L"{a2}");
	EXPECT_EQ(expand(kActions, dictionary),
	          "[1 {a1} no-up no-right stop fail:{f1}][2 {a2} edit left fail:] no-run");
}

} // namespace
