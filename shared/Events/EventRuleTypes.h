#pragma once
// The seventeen rule types: each fixes its event type id, its type name and
// the definitions of the variables its events carry. The scheduled-event
// type also matches in its own way and is fired by the server's minute
// check.

#include "shared/Events/EventRule.h"

#include <memory>
#include <string>
#include <vector>

class CFileTransferRule : public CEventRule {
public:
	CFileTransferRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CIPBlockedRule : public CEventRule {
public:
	CIPBlockedRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CUserBlockedRule : public CEventRule {
public:
	CUserBlockedRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CUserDisabledRule : public CEventRule {
public:
	CUserDisabledRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CNewAccountReqRule : public CEventRule {
public:
	CNewAccountReqRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CLoginEventRule : public CEventRule {
public:
	CLoginEventRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CLogoffEventRule : public CEventRule {
public:
	CLogoffEventRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CFileDeletedRule : public CEventRule {
public:
	CFileDeletedRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CDirectoryCreatedRule : public CEventRule {
public:
	CDirectoryCreatedRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CFileOperationRule : public CEventRule {
public:
	CFileOperationRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CUpgradeAvailableRule : public CEventRule {
public:
	CUpgradeAvailableRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CTimerEventRule : public CEventRule {
public:
	CTimerEventRule(std::wstring ruleGuid, std::wstring ruleName);
	// Only the timer event whose "ID" is this rule's guid; the filter mode
	// and the conditions play no part.
	bool matches(const CSystemEvent& event) override;
	// Whether any schedule of the rule is due at the time (every condition is
	// asked). Holds the rule's lock.
	bool isDue(std::int64_t now);
};

class CPublicFileSharedRule : public CEventRule {
public:
	CPublicFileSharedRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CPublicFileTransferRule : public CEventRule {
public:
	CPublicFileTransferRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CServerSynchronizationRule : public CEventRule {
public:
	CServerSynchronizationRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CPasswordExpiringRule : public CEventRule {
public:
	CPasswordExpiringRule(std::wstring ruleGuid, std::wstring ruleName);
};

class CFileScannedRule : public CEventRule {
public:
	CFileScannedRule(std::wstring ruleGuid, std::wstring ruleName);
};

// A new rule of the type; empty for an id outside 1 to 17.
std::unique_ptr<CEventRule> createEventRule(std::int32_t type, const std::wstring& ruleGuid,
                                            const std::wstring& ruleName);
// The type name, and the long description into `description`; empty (the
// description left alone) for an unknown id.
std::wstring getEventTypeText(std::int32_t type, std::wstring& description);
// The order in which the pages offer the types.
std::vector<std::int32_t> getEventRuleTypeOrder();

void addSessionVariables(EventVariableList& list);
void addUserVariables(EventVariableList& list);

// Whether a schedule of the rule is due at the time: every condition is
// asked, even after one answered. Holds the rule's lock.
bool isEventRuleDue(CEventRule& rule, std::int64_t now);

// The scheduled-event rules, and the others, each in list order.
EventRuleList selectTimerRules(const EventRuleList& rules);
EventRuleList selectNonTimerRules(const EventRuleList& rules);
