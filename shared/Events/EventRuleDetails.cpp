#include "shared/Events/EventRuleDetails.h"

#include "shared/Common/CharConvert.h"
#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/EventSinkLookup.h"

#include <ctemplate/template.h>

namespace {

using ctemplate::TemplateDictionary;

void setText(TemplateDictionary& dictionary, const char* marker, const std::wstring& text)
{
	dictionary.SetValue(marker, convert::WideToUtf8(text));
}

void fillFilterMode(const CEventRule& rule, TemplateDictionary& dictionary)
{
	const struct {
		std::int32_t mode;
		const char* checked;
		const char* active;
	} modes[] = {{kMatchAnyOf, "FILT_TYPE_OR", "FILT_TYPE_OR_ACTIVE"},
	             {kMatchAllOf, "FILT_TYPE_AND", "FILT_TYPE_AND_ACTIVE"},
	             {kMatchAllEvents, "FILT_TYPE_ALL", "FILT_TYPE_ALL_ACTIVE"}};
	for (const auto& mode : modes) {
		const bool selected = rule.filterMode == mode.mode;
		dictionary.SetValue(mode.checked, selected ? "checked=\"checked\"" : "");
		dictionary.SetValue(mode.active, selected ? "active" : "");
	}
	dictionary.ShowSection(rule.filterMode == kMatchAllEvents ? "RULE_COND_ANY" : "RULE_COND_IF");
}

// "AND", "OR" or, when the conditions are not consulted, empty.
const char* joiningWord(std::int32_t filterMode)
{
	if (filterMode == kMatchAllEvents)
		return "";
	return filterMode == kMatchAllOf ? "AND" : "OR";
}

void fillConditions(const CEventRule& rule, TemplateDictionary& dictionary)
{
	if (rule.filters.empty())
		dictionary.ShowSection("RULE_COND_EMPTY");
	int counter = 1;
	for (const EventFilterPtr& filter : rule.filters) {
		if (!filter)
			continue;
		TemplateDictionary* item = dictionary.AddSectionDictionary("RULE_COND");
		if (counter++ == 1)
			item->ShowSection("RULE_COND_EXISTS");
		item->SetIntValue("RULE_COND_ITEM_INDEX", counter);
		setText(*item, "RULE_COND_ITEM_ID", filter->guid);
		setText(*item, "RULE_COND_ITEM_VAR", filter->variable);
		CEventVariable definition;
		if (findEventVariableValue(filter->variable, rule.variables, definition)) {
			setText(*item, "RULE_COND_ITEM_VAR_DESC", definition.description);
			setText(*item, "RULE_COND_ITEM_VAR_TYPE", getVariableTypeText(definition));
			if (definition.valueType == eventvalue::kBoolean)
				item->ShowSection("RULE_COND_BOOL");
		}
		setText(*item, "RULE_COND_ITEM_COMP", getComparisonText(filter->comparisonType, false));
		setText(*item, "RULE_COND_ITEM_VALUE", filter->getValueText());
		item->SetValue("RULE_COND_ITEM_OP", joiningWord(rule.filterMode));
		item->ShowSection("RULE_COND_DELETE");
	}
}

void fillFailureAction(const EventTargetPtr& action, const EventSinkMap& sinks, TemplateDictionary& item)
{
	if (!action->failureTarget)
		return;
	item.AddSectionDictionary("RULE_FAIL_ACTION");
	const EventSinkPtr sink = findEventSink(sinks, action->failureTarget->sinkID);
	if (!sink)
		return;
	item.ShowSection("RULE_ACTION_NO_RIGHT");
	setText(item, "RULE_FAIL_ACTION_ITEM_ID", action->failureTarget->guid);
	setText(item, "RULE_FAIL_ACTION_ITEM", sink->getTargetDescription(action->failureTarget, sinks));
	item.SetValue("RULE_FAIL_ACTION_ITEM_ICON", sink->getIconName());
}

void fillActions(const CEventRule& rule, const EventSinkMap& sinks, TemplateDictionary& dictionary,
                 const std::wstring& selectedAction)
{
	if (rule.targets.empty())
		dictionary.ShowSection("RULE_DISABLE_RUN_BTN");
	int shown = 0;
	for (const EventTargetPtr& action : rule.targets) {
		const EventSinkPtr sink = action ? findEventSink(sinks, action->sinkID) : EventSinkPtr();
		if (!sink)
			continue;
		TemplateDictionary* item = dictionary.AddSectionDictionary("RULE_ACTION");
		if (action->guid == selectedAction)
			item->ShowSection("RULE_EDIT");
		setText(*item, "RULE_ACTION_ITEM_ID", action->guid);
		setText(*item, "RULE_ACTION_ITEM", sink->getTargetDescription(action, sinks));
		item->SetValue("RULE_ACTION_ITEM_ICON", sink->getIconName());
		if (shown++ == 0) {
			if (!rule.enabled)
				dictionary.ShowSection("RULE_DISABLE_RUN_BTN");
			item->ShowSection("RULE_ACTION_NO_UP");
			item->ShowSection("RULE_ACTION_NO_RIGHT");
		} else {
			item->ShowSection("RULE_ACTION_LEFT");
		}
		const std::size_t total = rule.targets.size();
		if (total < 2 || total == static_cast<std::size_t>(shown))
			item->ShowSection("RULE_ACTION_NO_DOWN");
		if (action->stopOnFailure)
			item->ShowSection("RULE_ACTION_STOP_ON_FAIL");
		item->SetIntValue("RULE_ACTION_ITEM_INDEX", shown);
		fillFailureAction(action, sinks, *item);
	}
}

} // namespace

void fillRuleDictionary(const EventRulePtr& rule, EventSinkMap sinks, TemplateDictionary& dictionary,
                        const std::wstring& selectedAction)
{
	if (!rule)
		return;
	setText(dictionary, "RULE_ID", rule->guid);
	setText(dictionary, "RULE_NAME", rule->name);
	setText(dictionary, "RULE_DESC", rule->typeName);
	std::wstring longDescription;
	getEventTypeText(rule->eventType, longDescription);
	setText(dictionary, "RULE_DESC_LONG", longDescription);
	fillFilterMode(*rule, dictionary);
	fillConditions(*rule, dictionary);
	fillActions(*rule, sinks, dictionary, selectedAction);
}
