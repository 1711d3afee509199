#pragma once
// The rule details of the event page: one rule's identity and type texts,
// its filter mode, one section per condition and one per action with its
// failure action, and the sections that switch the page's controls.

#include "shared/Events/EventRule.h"
#include "shared/Events/EventSink.h"

#include <string>

namespace ctemplate {
class TemplateDictionary;
}

// Fills the dictionary (the page's "EVENT_DETAILS" section) for the rule;
// the action whose guid equals selectedAction is marked for editing.
void fillRuleDictionary(const EventRulePtr& rule, EventSinkMap sinks, ctemplate::TemplateDictionary& dictionary,
                        const std::wstring& selectedAction);
