#include "shared/Events/EventRuleTypes.h"

#include "shared/Events/StringEventFilter.h"

#include <array>
#include <mutex>

namespace {

struct RuleTypeInfo {
	const wchar_t* typeName;
	const wchar_t* description;
};

// Indexed by type id - 1.
constexpr std::array<RuleTypeInfo, 17> kRuleTypes{{
	{L"File Transfer Event", L"This event is triggered whenever a user uploads a file to the server, or downloads a file from the server."},
	{L"IP Blocked Event", L"This event is triggered whenever the server adds an IP address to the block list."},
	{L"User Account Blocked Event", L"This event is triggered whenever a user account is locked out because of a policy violation (too many failed login attempts)."},
	{L"User Disable Date Elapsed", L"This event is triggered whenever a user account is disabled because the disable date for the account has elapsed, or because the account has exceeded the last login time threshold."},
	{L"New Account Request Event", L"This event is triggered when a new account request is submitted through the HTTP/S web client."},
	{L"Login Event", L"This event is triggered whenever a user attempts to login to the server."},
	{L"Logoff Event", L"This event is triggered whenever a user logs out from the server."},
	{L"File Deleted Event", L"This event is triggered whenever a user deletes a file or folder on the server."},
	{L"Directory Created Event", L"This event is triggered whenever a user creates a directory on the server."},
	{L"File Move/Copy Event", L"This event is triggered when a file or directory is moved or copied by a user."},
	{L"Upgrade Available Event", L"This event is triggered whenever the server detects that a new version of Quillmar FTP Server is available."},
	{L"Scheduled Event", L"A generic timer event that gets fired at a regular, administrator-defined interval. You can use this event to schedule periodic tasks."},
	{L"Public File Shared Event", L"This event is triggered whenever a public file share link is generated for a file by a user."},
	{L"Public File Transfer Event", L"This event is triggered whenever a file is uploaded to a public folder on the server, or downloaded from the server using a public link."},
	{L"Backup Server Synchronized", L"This event is triggered after the server attempts to synchronize settings to a backup server."},
	{L"Account Password Expiring Event", L"This event is triggered when an account password is set to expire.  The event will be triggered at the same time as the notification email."},
	{L"File Scanned Event", L"This event is triggered for each file in the result set from a Scheduled Event: Scan a Folder action."},
}};

const RuleTypeInfo& ruleTypeInfo(std::int32_t type)
{
	return kRuleTypes[static_cast<std::size_t>(type - 1)];
}

void addVariable(EventVariableList& list, const wchar_t* name, const wchar_t* description, std::int32_t type,
                 std::int32_t flags)
{
	list.emplace_back(name, description, type, flags);
}

void addOwnVariablesOfType1(EventVariableList& list)
{
	addVariable(list, L"LFN", L"File Name", 0, 2);
	addVariable(list, L"LPNT", L"Local File Parent Directory", 0, 2);
	addVariable(list, L"LFP", L"Local File Path", 0, 2);
	addVariable(list, L"RFP", L"Remote File Path", 0, 2);
	addVariable(list, L"D", L"Is a Download", 1, 1);
	addVariable(list, L"S", L"Is a Successful Transfer", 1, 1);
	addVariable(list, L"SZ", L"File Size", 2, 1);
	addVariable(list, L"TRX", L"Bytes Transferred", 2, 1);
	addVariable(list, L"R", L"Is a Byte Range Request", 1, 1);
	addVariable(list, L"RNG", L"Byte Range Transferred", 0, 1);
}

void addOwnVariablesOfType2(EventVariableList& list)
{
	addVariable(list, L"IP", L"Blocked IP Address", 0, 1);
	addVariable(list, L"RSN", L"Reason IP Address Was Blocked", 0, 1);
}

void addOwnVariablesOfType4(EventVariableList& list)
{
	addVariable(list, L"U", L"Disabled Username", 0, 1);
	addVariable(list, L"G", L"User's Group", 0, 1);
	addVariable(list, L"FN", L"User's First Name", 0, 1);
	addVariable(list, L"LN", L"User's Last Name", 0, 1);
	addVariable(list, L"EM", L"User's Email", 0, 1);
}

void addOwnVariablesOfType5(EventVariableList& list)
{
	addVariable(list, L"U", L"Requested Username", 0, 1);
	addVariable(list, L"F", L"First Name", 0, 1);
	addVariable(list, L"L", L"Last Name", 0, 1);
	addVariable(list, L"E", L"Email Address", 0, 1);
	addVariable(list, L"TEL", L"Telephone Number", 0, 1);
	addVariable(list, L"J", L"Justification", 0, 1);
}

void addOwnVariablesOfType8(EventVariableList& list)
{
	addVariable(list, L"LFN", L"File Name", 0, 2);
	addVariable(list, L"LP", L"Local File Path", 0, 2);
	addVariable(list, L"RP", L"Remote File Path", 0, 2);
	addVariable(list, L"S", L"Is a Successful Operation", 1, 1);
	addVariable(list, L"DIR", L"Is a Directory", 1, 1);
}

void addOwnVariablesOfType9(EventVariableList& list)
{
	addVariable(list, L"LFN", L"Directory Name", 0, 2);
	addVariable(list, L"LP", L"Local Directory Path", 0, 2);
	addVariable(list, L"RP", L"Remote Directory Path", 0, 2);
	addVariable(list, L"S", L"Is A Successful Operation", 1, 1);
}

void addOwnVariablesOfType10(EventVariableList& list)
{
	addVariable(list, L"LFNF", L"File Name From", 0, 2);
	addVariable(list, L"LFNT", L"File Name To", 0, 2);
	addVariable(list, L"LPF", L"Local File Path From", 0, 2);
	addVariable(list, L"RPF", L"Remote File Path From", 0, 2);
	addVariable(list, L"LPT", L"Local File Path To", 0, 2);
	addVariable(list, L"RPT", L"Remote File Path To", 0, 2);
	addVariable(list, L"M", L"Is a Move Operation", 1, 1);
	addVariable(list, L"C", L"Is a Copy Operation", 1, 1);
	addVariable(list, L"S", L"Is a Successful Operation", 1, 1);
}

void addOwnVariablesOfType11(EventVariableList& list)
{
	addVariable(list, L"V", L"Version", 0, 1);
}

void addOwnVariablesOfType13(EventVariableList& list)
{
	addVariable(list, L"U", L"Username", 0, 1);
	addVariable(list, L"LFN", L"File Name", 0, 2);
	addVariable(list, L"LFP", L"Local File Path", 0, 2);
	addVariable(list, L"RFP", L"Remote File Path", 0, 2);
	addVariable(list, L"SU", L"Shared Until", 0, 1);
	addVariable(list, L"RL", L"Recipient Email List", 0, 1);
	addVariable(list, L"PID", L"Unique Public File ID", 0, 1);
	addVariable(list, L"URL", L"Unique Public File URL", 0, 1);
	addVariable(list, L"SB", L"Shared By", 0, 1);
	addVariable(list, L"SBE", L"Shared By Email", 0, 1);
}

void addOwnVariablesOfType14(EventVariableList& list)
{
	addVariable(list, L"IP", L"IP Address", 0, 1);
	addVariable(list, L"P", L"Protocol Type", 0, 1);
	addVariable(list, L"ID", L"User's Connection ID", 2, 1);
	addVariable(list, L"LFN", L"File Name", 0, 2);
	addVariable(list, L"LFP", L"Local File Path", 0, 2);
	addVariable(list, L"RFP", L"Remote File Path", 0, 2);
	addVariable(list, L"D", L"Is a Download", 1, 1);
	addVariable(list, L"S", L"Is a Successful Transfer", 1, 1);
	addVariable(list, L"R", L"Is a Byte Range Request", 1, 1);
	addVariable(list, L"SZ", L"File Size", 2, 1);
	addVariable(list, L"PID", L"Unique Public File ID", 0, 1);
	addVariable(list, L"SB", L"Shared By", 0, 1);
	addVariable(list, L"SBE", L"Shared By Email", 0, 1);
}

void addOwnVariablesOfType15(EventVariableList& list)
{
	addVariable(list, L"H", L"Backup Server Host", 0, 2);
	addVariable(list, L"MSG", L"Synchronization Message", 0, 1);
	addVariable(list, L"S", L"Is Successful", 1, 1);
}

void addOwnVariablesOfType16(EventVariableList& list)
{
	addVariable(list, L"U", L"Username", 0, 1);
	addVariable(list, L"G", L"User's Group", 0, 1);
	addVariable(list, L"FN", L"User's First Name", 0, 1);
	addVariable(list, L"LN", L"User's Last Name", 0, 1);
	addVariable(list, L"EM", L"User's Email", 0, 1);
	addVariable(list, L"MBL", L"User's Mobile Number", 0, 1);
	addVariable(list, L"DE", L"Days until User's Password Expires", 2, 1);
}

void addOwnVariablesOfType17(EventVariableList& list)
{
	addVariable(list, L"LFN", L"File Name", 0, 2);
	addVariable(list, L"LPNT", L"Local File Parent Directory", 0, 2);
	addVariable(list, L"LFP", L"Local File Path", 0, 2);
	addVariable(list, L"RFP", L"Relative File Path", 0, 2);
	addVariable(list, L"TARGET", L"Optional File Transfer Target Label", 0, 1);
	addVariable(list, L"DIR", L"Is a Directory", 1, 1);
	addVariable(list, L"SZ", L"File Size", 2, 1);
	addVariable(list, L"TASK", L"Task Name", 0, 1);
	addVariable(list, L"SETCNT", L"Size of Scanned File set", 2, 1);
	addVariable(list, L"SETPOS", L"Position in Scanned File set", 2, 1);
	addVariable(list, L"SETLAST", L"Last file in Scanned File set", 1, 1);
	addVariable(list, L"TCRT", L"File Creation Time in Unix Time", 3, 1);
	addVariable(list, L"TCRTSTR", L"File Creation Filter Value", 5, 1);
	addVariable(list, L"TACC", L"File Access Time in Unix Time", 3, 1);
	addVariable(list, L"TACCSTR", L"File Access Filter Value", 5, 1);
	addVariable(list, L"TMOD", L"File Modification Time in Unix Time", 3, 1);
	addVariable(list, L"TMODSTR", L"File Modification Filter Value", 5, 1);
	addVariable(list, L"LAST1HR", L"Filter Value for 1 Hour", 5, 1);
	addVariable(list, L"LAST24HR", L"Filter Value for 24 Hours", 5, 1);
	addVariable(list, L"LAST7D", L"Filter Value for 7 Days", 5, 1);
	addVariable(list, L"LAST30D", L"Filter Value for 30 Days", 5, 1);
	addVariable(list, L"LAST365D", L"Filter Value for 365 Days", 5, 1);
}

} // namespace

void addSessionVariables(EventVariableList& list)
{
	addVariable(list, L"ID", L"User's Connection ID", eventvalue::kInteger, eventvarflag::kPlain);
	addVariable(list, L"IP", L"User's IP Address", eventvalue::kString, eventvarflag::kPlain);
	addVariable(list, L"SID", L"Unique Session ID", eventvalue::kString, eventvarflag::kPlain);
	addUserVariables(list);
}

void addUserVariables(EventVariableList& list)
{
	addVariable(list, L"U", L"Username", eventvalue::kString, eventvarflag::kPlain);
	addVariable(list, L"G", L"User's Group", eventvalue::kString, eventvarflag::kPlain);
	addVariable(list, L"P", L"Protocol Type", eventvalue::kString, eventvarflag::kPlain);
	addVariable(list, L"FN", L"User's First Name", eventvalue::kString, eventvarflag::kPlain);
	addVariable(list, L"LN", L"User's Last Name", eventvalue::kString, eventvarflag::kPlain);
	addVariable(list, L"EM", L"User's Email", eventvalue::kString, eventvarflag::kPlain);
	addVariable(list, L"MBL", L"User's Mobile Number", eventvalue::kString, eventvarflag::kPlain);
}

CFileTransferRule::CFileTransferRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 1, ruleTypeInfo(1).typeName, kMatchAnyOf)
{
	addSessionVariables(variables);
	addOwnVariablesOfType1(variables);
}

CIPBlockedRule::CIPBlockedRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 2, ruleTypeInfo(2).typeName, kMatchAnyOf)
{
	addOwnVariablesOfType2(variables);
}

CUserBlockedRule::CUserBlockedRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 3, ruleTypeInfo(3).typeName, kMatchAnyOf)
{
	addUserVariables(variables);
}

CUserDisabledRule::CUserDisabledRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 4, ruleTypeInfo(4).typeName, kMatchAnyOf)
{
	addOwnVariablesOfType4(variables);
}

CNewAccountReqRule::CNewAccountReqRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 5, ruleTypeInfo(5).typeName, kMatchAnyOf)
{
	addOwnVariablesOfType5(variables);
}

CLoginEventRule::CLoginEventRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 6, ruleTypeInfo(6).typeName, kMatchAnyOf)
{
	addSessionVariables(variables);
}

CLogoffEventRule::CLogoffEventRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 7, ruleTypeInfo(7).typeName, kMatchAnyOf)
{
	addSessionVariables(variables);
}

CFileDeletedRule::CFileDeletedRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 8, ruleTypeInfo(8).typeName, kMatchAnyOf)
{
	addSessionVariables(variables);
	addOwnVariablesOfType8(variables);
}

CDirectoryCreatedRule::CDirectoryCreatedRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 9, ruleTypeInfo(9).typeName, kMatchAnyOf)
{
	addSessionVariables(variables);
	addOwnVariablesOfType9(variables);
}

CFileOperationRule::CFileOperationRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 10, ruleTypeInfo(10).typeName, kMatchAnyOf)
{
	addSessionVariables(variables);
	addOwnVariablesOfType10(variables);
}

CUpgradeAvailableRule::CUpgradeAvailableRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 11, ruleTypeInfo(11).typeName, kMatchAnyOf)
{
	addOwnVariablesOfType11(variables);
}

CTimerEventRule::CTimerEventRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 12, ruleTypeInfo(12).typeName, kMatchAnyOf)
{
}

CPublicFileSharedRule::CPublicFileSharedRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 13, ruleTypeInfo(13).typeName, kMatchAnyOf)
{
	addOwnVariablesOfType13(variables);
}

CPublicFileTransferRule::CPublicFileTransferRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 14, ruleTypeInfo(14).typeName, kMatchAnyOf)
{
	addOwnVariablesOfType14(variables);
}

CServerSynchronizationRule::CServerSynchronizationRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 15, ruleTypeInfo(15).typeName, kMatchAnyOf)
{
	addOwnVariablesOfType15(variables);
}

CPasswordExpiringRule::CPasswordExpiringRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 16, ruleTypeInfo(16).typeName, kMatchAnyOf)
{
	addOwnVariablesOfType16(variables);
}

CFileScannedRule::CFileScannedRule(std::wstring ruleGuid, std::wstring ruleName)
	: CEventRule(std::move(ruleGuid), std::move(ruleName), 17, ruleTypeInfo(17).typeName, kMatchAnyOf)
{
	addOwnVariablesOfType17(variables);
}

bool CTimerEventRule::matches(const CSystemEvent& event)
{
	if (event.eventType != eventType)
		return false;
	CStringEventFilter byId;
	byId.setFilterValue(L"ID", kEqualTo, guid);
	return byId.matches(event.variables);
}

bool CTimerEventRule::isDue(std::int64_t now)
{
	return isEventRuleDue(*this, now);
}

bool isEventRuleDue(CEventRule& rule, std::int64_t now)
{
	std::lock_guard<std::mutex> guard(rule.evaluationLock());
	bool due = false;
	for (const EventFilterPtr& filter : rule.filters)
		if (filter && filter->isDue(now, rule.lastExecuteTime.load()))
			due = true;
	return due;
}

std::unique_ptr<CEventRule> createEventRule(std::int32_t type, const std::wstring& ruleGuid,
                                            const std::wstring& ruleName)
{
	switch (type) {
	case 1:
		return std::make_unique<CFileTransferRule>(ruleGuid, ruleName);
	case 2:
		return std::make_unique<CIPBlockedRule>(ruleGuid, ruleName);
	case 3:
		return std::make_unique<CUserBlockedRule>(ruleGuid, ruleName);
	case 4:
		return std::make_unique<CUserDisabledRule>(ruleGuid, ruleName);
	case 5:
		return std::make_unique<CNewAccountReqRule>(ruleGuid, ruleName);
	case 6:
		return std::make_unique<CLoginEventRule>(ruleGuid, ruleName);
	case 7:
		return std::make_unique<CLogoffEventRule>(ruleGuid, ruleName);
	case 8:
		return std::make_unique<CFileDeletedRule>(ruleGuid, ruleName);
	case 9:
		return std::make_unique<CDirectoryCreatedRule>(ruleGuid, ruleName);
	case 10:
		return std::make_unique<CFileOperationRule>(ruleGuid, ruleName);
	case 11:
		return std::make_unique<CUpgradeAvailableRule>(ruleGuid, ruleName);
	case 12:
		return std::make_unique<CTimerEventRule>(ruleGuid, ruleName);
	case 13:
		return std::make_unique<CPublicFileSharedRule>(ruleGuid, ruleName);
	case 14:
		return std::make_unique<CPublicFileTransferRule>(ruleGuid, ruleName);
	case 15:
		return std::make_unique<CServerSynchronizationRule>(ruleGuid, ruleName);
	case 16:
		return std::make_unique<CPasswordExpiringRule>(ruleGuid, ruleName);
	case 17:
		return std::make_unique<CFileScannedRule>(ruleGuid, ruleName);
	default:
		return nullptr;
	}
}

std::wstring getEventTypeText(std::int32_t type, std::wstring& description)
{
	if (type < eventtype::kFirst || type > eventtype::kLast)
		return std::wstring();
	description = ruleTypeInfo(type).description;
	return ruleTypeInfo(type).typeName;
}

std::vector<std::int32_t> getEventRuleTypeOrder()
{
	return {1, 2, 3, 4, 16, 5, 6, 7, 9, 8, 10, 11, 13, 14, 15, 12, 17};
}

EventRuleList selectTimerRules(const EventRuleList& rules)
{
	EventRuleList selected;
	for (const EventRulePtr& rule : rules)
		if (rule && rule->getEventType() == eventtype::kTimer)
			selected.push_back(rule);
	return selected;
}

EventRuleList selectNonTimerRules(const EventRuleList& rules)
{
	EventRuleList selected;
	for (const EventRulePtr& rule : rules)
		if (rule && rule->getEventType() != eventtype::kTimer)
			selected.push_back(rule);
	return selected;
}
