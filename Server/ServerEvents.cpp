// CServer: the system events of the IServerNetServices raisers, their
// dispatch to the events agents, and the event rules the agents run.

#include "Server/Server.h"

#include "Server/ServerSettingsRules.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Events/EndSessionSource.h"
#include "shared/Events/EventSinkLookup.h"
#include "shared/Events/EventSource.h"
#include "shared/Net/ConnectionMeta.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Net/TransferredFileMeta.h"

#include <memory>
#include <string>

namespace {

// Raiser kinds and operations as the sessions report them.
constexpr std::int32_t kSessionLoggedIn = 0;
constexpr std::int32_t kSessionLoggedOff = 2;
constexpr std::uint32_t kOperationDelete = 1;
constexpr std::uint32_t kOperationCreateDirectory = 3;
constexpr std::uint32_t kOperationCopy = 0;
constexpr std::uint32_t kOperationMove = 2;
constexpr std::int32_t kTransferThroughShare = 1;

const wchar_t* flagText(bool on)
{
	return on ? L"1" : L"0";
}

// The part of a local path after its last separator ('\' or '/'), and the
// part before it.
std::wstring fileNameOf(const std::wstring& path)
{
	const std::size_t separator = path.find_last_of(L"\\/");
	return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring parentOf(const std::wstring& path)
{
	const std::size_t separator = path.find_last_of(L"\\/");
	return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// The variables that describe the session an event happened in.
void addConnectionVariables(CSystemEvent& event, const CConnectionMeta& session)
{
	event.addVariable({L"U", session.getUser()});
	event.addVariable({L"G", session.getUserText(CConnectionMeta::GroupName)});
	event.addVariable({L"P", getListenerTypeName(session.getProtocol())});
	event.addVariable({L"ID", std::to_wstring(session.getConnectionId())});
	event.addVariable({L"IP", session.getClientIp().toString()});
	event.addVariable({L"FN", session.getUserText(CConnectionMeta::FirstName)});
	event.addVariable({L"LN", session.getUserText(CConnectionMeta::LastName)});
	event.addVariable({L"EM", session.getUserText(CConnectionMeta::EmailAddress)});
	event.addVariable({L"MBL", session.getUserText(CConnectionMeta::MobileNumber)});
	event.addVariable({L"SID", session.getSessionId()});
}

SystemEventPtr makeEvent(const wchar_t* name, std::unique_ptr<CEventSource> source, std::int32_t type,
                         std::int64_t time)
{
	return std::make_shared<CSystemEvent>(name, std::move(source), type, time);
}

std::unique_ptr<CEventSource> textSource(const std::wstring& text)
{
	return std::make_unique<CStringSource>(text);
}

} // namespace

void CServer::startEvents()
{
	m_eventsRunning.store(true);
	if (m_eventsAgent.status() == Concurrency::agent_created &&
	    m_filescanEventsAgent.status() == Concurrency::agent_created) {
		m_eventsAgent.start();
		m_filescanEventsAgent.start();
	}
}

std::int64_t CServer::eventTime() const
{
	return tickNow() / serverrules::kTicksPerSecond;
}

void CServer::raiseEvent(const SystemEventPtr& event, const EventRulePtr& rule)
{
	if (!event)
		return; // an empty event is an agent's stop message, never an event
	EventRulePtr owner = rule;
	if (!owner) {
		const std::wstring ruleId = event->firstVariableValue(L"ID");
		if (!ruleId.empty())
			owner = findEventRuleByGuid(m_eventsAgent.getEventRules(), ruleId);
	}
	// Each event goes to one agent only, so a rule never runs twice for it.
	if (owner && CEventUtil::hasFolderScanTarget(*owner))
		Concurrency::asend(m_filescanEventsQueue, event);
	else
		Concurrency::asend(m_eventsQueue, event);
}

void CServer::raiseIpEvent(const CIPAddress& address, const std::wstring& reason)
{
	if (!eventsEnabled())
		return;
	const SystemEventPtr event =
		makeEvent(L"IP Address Blocked", std::make_unique<CIpSource>(address), eventtype::kIpBlocked, eventTime());
	event->addVariable({L"IP", address.toString()});
	event->addVariable({L"RSN", reason});
	raiseEvent(event);
}

void CServer::raiseAccountEvent(const std::wstring& userName)
{
	if (!eventsEnabled())
		return;
	const auto [found, account, why] = getUserInformation(userName, std::wstring());
	if (!found)
		return;
	const SystemEventPtr event =
		makeEvent(L"User Account Disabled", textSource(userName), eventtype::kUserBlocked, eventTime());
	event->addVariable({L"U", userName});
	event->addVariable({L"G", account.getGroupName()});
	event->addVariable({L"FN", account.fname});
	event->addVariable({L"LN", account.sname});
	event->addVariable({L"EM", account.email});
	event->addVariable({L"MBL", account.mobile});
	raiseEvent(event);
}

void CServer::raiseSessionEvent(std::int32_t kind, const CConnectionMeta& session)
{
	if (!eventsEnabled() || (kind != kSessionLoggedIn && kind != kSessionLoggedOff))
		return;
	const bool login = kind == kSessionLoggedIn;
	const SystemEventPtr event =
		makeEvent(login ? L"User Logged In" : L"User Logged Off",
		          std::make_unique<CEndSessionSource>(session.getUser(), session.getSessionId()),
		          login ? eventtype::kLogin : eventtype::kLogoff, eventTime());
	addConnectionVariables(*event, session);
	raiseEvent(event);
}

void CServer::raiseFileOperationEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
                                      const std::wstring& realPath, const std::wstring& virtualPath, bool success)
{
	if (!eventsEnabled() || (operation != kOperationDelete && operation != kOperationCreateDirectory))
		return;
	const bool deleted = operation == kOperationDelete;
	const SystemEventPtr event =
		makeEvent(deleted ? L"File Delete Operation" : L"Directory Created Operation", textSource(session.getUser()),
		          deleted ? eventtype::kFileDeleted : eventtype::kDirectoryCreated, eventTime());
	addConnectionVariables(*event, session);
	event->addVariable({L"LFN", fileNameOf(realPath)});
	event->addVariable({L"LP", realPath});
	event->addVariable({L"RP", virtualPath});
	event->addVariable({L"S", flagText(success)});
	event->addVariable({L"DIR", flagText(isDirectory)});
	raiseEvent(event);
}

void CServer::raiseCopyMoveEvent(const CConnectionMeta& session, std::uint32_t operation, bool isDirectory,
                                 const std::wstring& sourceRealPath, const std::wstring& sourceVirtualPath,
                                 const std::wstring& targetRealPath, const std::wstring& targetVirtualPath,
                                 bool success)
{
	if (!eventsEnabled() || (operation != kOperationCopy && operation != kOperationMove))
		return;
	const bool move = operation == kOperationMove;
	const SystemEventPtr event = makeEvent(move ? L"File Move Operation" : L"File Copy Operation",
	                                       textSource(session.getUser()), eventtype::kFileOperation, eventTime());
	addConnectionVariables(*event, session);
	event->addVariable({L"LFNF", fileNameOf(sourceRealPath)});
	event->addVariable({L"LFNT", fileNameOf(targetRealPath)});
	event->addVariable({L"LPF", sourceRealPath});
	event->addVariable({L"RPF", sourceVirtualPath});
	event->addVariable({L"LPT", targetRealPath});
	event->addVariable({L"RPT", targetVirtualPath});
	event->addVariable({L"M", flagText(move)});
	event->addVariable({L"C", flagText(!move)});
	event->addVariable({L"DIR", flagText(isDirectory)});
	event->addVariable({L"S", flagText(success)});
	raiseEvent(event);
}

bool CServer::raiseShareEvent(const CConnectionMeta& session, bool /*emailed*/, std::int32_t /*unused*/,
                              const std::wstring& localPath, const std::wstring& remotePath,
                              const std::wstring& recipients, const std::wstring& linkUrl, const std::wstring& shareId,
                              std::int64_t expiry, bool /*success*/)
{
	if (!eventsEnabled())
		return false;
	const SystemEventPtr event =
		makeEvent(L"Public File Shared", textSource(session.getUser()), eventtype::kPublicFileShared, eventTime());
	event->addVariable({L"U", session.getUser()});
	event->addVariable({L"LFN", fileNameOf(localPath)});
	event->addVariable({L"LFP", localPath});
	event->addVariable({L"RFP", remotePath});
	event->addVariable({L"SU", std::to_wstring(expiry)});
	event->addVariable({L"RL", recipients});
	event->addVariable({L"PID", shareId});
	event->addVariable({L"URL", linkUrl});
	raiseEvent(event);
	return false;
}

void CServer::raiseTransferEvent(const CConnectionMeta& session, const CTransferredFileMeta& transfer)
{
	if (transfer.getKind() == CTransferredFileMeta::kTemporaryFile || !eventsEnabled())
		return;
	const bool isPublic = session.isPublicShare() || transfer.getKind() == kTransferThroughShare;
	const std::wstring shareId =
		session.isPublicShare() && !session.isWebSession() ? session.getShareId() : transfer.getExtra();
	const SystemEventPtr event =
		makeEvent(isPublic ? L"Public File Transfer" : L"File Transfer", textSource(session.getUser()),
		          isPublic ? eventtype::kPublicFileTransfer : eventtype::kFileTransfer, eventTime());
	if (isPublic) {
		event->addVariable({L"P", getListenerTypeName(session.getProtocol())});
		event->addVariable({L"ID", std::to_wstring(session.getConnectionId())});
		event->addVariable({L"IP", session.getClientIp().toString()});
		event->addVariable({L"PID", shareId});
	} else {
		addConnectionVariables(*event, session);
	}
	const std::wstring& localPath = transfer.getPath();
	event->addVariable({L"D", flagText(transfer.getDirection() == CTransferredFileMeta::kSentToClient)});
	event->addVariable({L"LFN", fileNameOf(localPath)});
	event->addVariable({L"LPNT", parentOf(localPath)});
	event->addVariable({L"LFP", localPath});
	event->addVariable({L"RFP", transfer.getName()});
	event->addVariable({L"SZ", std::to_wstring(transfer.getRange().fileSize)});
	event->addVariable({L"TRX", std::to_wstring(transfer.getRange().bytesTransferred)});
	event->addVariable({L"S", flagText(transfer.isSuccess())});
	raiseEvent(event);
}

void CServer::raiseNewVersionEvent(const std::wstring& version, std::int64_t time)
{
	if (!eventsEnabled())
		return;
	const SystemEventPtr event =
		makeEvent(L"New Version available", textSource(m_hostName), eventtype::kUpgradeAvailable, time);
	event->addVariable({L"V", version});
	raiseEvent(event);
}

void CServer::raiseAccountCheckEvent(const serverrules::AccountCheckAction& action, const CUserAccount& account,
                                     std::int64_t time)
{
	if (!eventsEnabled())
		return;
	const SystemEventPtr event = makeEvent(action.event, textSource(account.name), action.eventKind, time);
	event->addVariable({L"U", account.name});
	event->addVariable({L"G", account.getGroupName()});
	event->addVariable({L"FN", account.fname});
	event->addVariable({L"LN", account.sname});
	event->addVariable({L"EM", account.email});
	if (action.eventKind == eventtype::kPasswordExpiring) {
		event->addVariable({L"MBL", account.mobile});
		event->addVariable({L"DE", std::to_wstring(action.daysLeft)});
	}
	raiseEvent(event);
}

void CServer::raiseSynchronizationEvent(const std::wstring& host, const std::wstring& message, bool success,
                                        std::int64_t time)
{
	if (!eventsEnabled())
		return;
	const SystemEventPtr event =
		makeEvent(L"Server Synchronized", textSource(host), eventtype::kServerSynchronization, time);
	event->addVariable({L"H", host});
	event->addVariable({L"MSG", message});
	event->addVariable({L"S", flagText(success)});
	raiseEvent(event);
}

// ---------------------------------------------------------------------------
// The event rules of the administration tools

bool CServer::runEventNow(const std::wstring& ruleId)
{
	if (!eventsEnabled())
		return false;
	const SystemEventPtr event =
		makeEvent(L"Scheduled Run Now Event", textSource(std::wstring()), eventtype::kTimer, eventTime());
	event->addVariable({L"ID", ruleId});
	raiseEvent(event);
	return true;
}

bool CServer::getEventRules(EventTargetMap& targets, EventRuleList& rules, CEventSettings& settings)
{
	targets = m_eventsAgent.getEventSinks();
	rules = m_eventsAgent.getEventRules();
	settings = m_eventsAgent.getEventSettings();
	return true;
}

bool CServer::setEventRules(const EventTargetMap& targets, const EventRuleList& rules, const CEventSettings& settings,
                            bool save)
{
	for (CEventsAgent* agent : {&m_eventsAgent, &m_filescanEventsAgent}) {
		agent->setEventSettings(settings);
		agent->setEventSinks(targets);
		agent->setEventRules(rules);
	}
	choosePublicSharingSmtp(targets);
	return save ? saveEventRules(m_eventsFile) : true;
}

void CServer::choosePublicSharingSmtp(const EventTargetMap& targets)
{
	const std::wstring key = L"advanced.http.publicSharing.defaultSMTP";
	const auto [sink, named] = findSmtpEventSink(targets, m_configuration.getString(key));
	if (!sink)
		return;
	if (!named)
		m_configuration.setValue(key, sink->guid);
	{
		Concurrency::critical_section::scoped_lock lock(m_smtpLock);
		m_smtpSettings = sink->smtpConfig;
	}
	if (m_emailService.isStarted())
		m_emailService.setSmtpSettings(getSmtpSettings());
}

CSmtpConfig CServer::getSmtpSettings() const
{
	Concurrency::critical_section::scoped_lock lock(m_smtpLock);
	return m_smtpSettings;
}
