// The server's side of the event rules: the minute check of scheduled rules
// on the server's clock, running a rule at once, and the events the
// session raisers build, each queued to one events agent.

#include "Server/Server.h"
#include "Server/ServerSettingsRules.h"

#include "shared/Events/BoolEventFilter.h"
#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/EventSinks.h"
#include "shared/Events/ScheduleEventFilter.h"
#include "shared/Events/StringEventFilter.h"
#include "shared/Net/ConnectionMeta.h"
#include "shared/Net/ListenerTypes.h"
#include "shared/Net/TransferredFileMeta.h"
#include "tests/Server/InProcessServerFixture.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Events/RecordingEventSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace servereventstest {

// 17 December 2026, 12:00:00 UTC.
constexpr std::int64_t kNoon = 1797508800;

std::shared_ptr<CStringEventFilter> equals(const std::wstring& variable, const std::wstring& value)
{
	auto filter = std::make_shared<CStringEventFilter>();
	filter->setFilterValue(variable, kEqualTo, value);
	return filter;
}

std::shared_ptr<CBoolEventFilter> isTrue(const std::wstring& variable, bool value)
{
	auto filter = std::make_shared<CBoolEventFilter>();
	filter->setFilterValue(variable, kEqualTo, value ? L"1" : L"0");
	return filter;
}

// A rule of the type that holds when every condition holds.
EventRulePtr ruleOf(std::int32_t type, const std::wstring& name, const EventFilterList& conditions)
{
	std::shared_ptr<CEventRule> rule(createEventRule(type, L"{" + name + L"}", name));
	rule->filterMode = conditions.empty() ? kMatchAllEvents : kMatchAllOf;
	rule->setFilters(conditions);
	rule->addTarget(eventtest::recordedAction(L"{" + name + L"-action}"));
	return rule;
}

std::shared_ptr<CTimerEventRule> scheduledRule(const std::wstring& name, const std::wstring& schedule)
{
	auto rule = std::make_shared<CTimerEventRule>(L"{" + name + L"}", name);
	rule->addTarget(eventtest::recordedAction(L"{" + name + L"-action}"));
	auto filter = std::make_shared<CScheduleEventFilter>();
	filter->addValue(schedule);
	rule->addFilter(filter);
	return rule;
}

std::int64_t lastRunOf(const CEventRule& rule)
{
	return std::static_pointer_cast<CScheduleEventFilter>(rule.filters.front())->getEntries().front().last;
}

class ServerEventsTest : public testsupport::InProcessServerTest {
protected:
	void SetUp() override
	{
		InProcessServerTest::SetUp();
		m_server->setTickClock([this] { return m_seconds.load() * serverrules::kTicksPerSecond; });
	}

	// How many times the rule's actions were run, by the agent that ran them.
	std::size_t runs(const std::wstring& agent, const std::wstring& rule) const
	{
		const std::wstring prefix = L"SYSTEM " + agent + L" Match for rule '" + rule + L"' : Executing action Recorder";
		const std::vector<std::wstring> lines = m_actions.formatted();
		return static_cast<std::size_t>(std::count_if(
			lines.begin(), lines.end(), [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; }));
	}

	std::atomic<std::int64_t> m_seconds{kNoon};
	logtest::LogCapture m_actions{L"server.events.actions", log4cxx::Level::getDebug()};
	logtest::LogCapture m_events{L"server.events", log4cxx::Level::getDebug()};
};

TEST_F(ServerEventsTest, TheMinuteCheckFiresScheduledRulesOverAnHourOnTheServersClock)
{
	const auto quarterly = scheduledRule(L"quarterly", std::to_wstring(kNoon) + L",1,15");
	const auto paused = scheduledRule(L"paused", std::to_wstring(kNoon) + L",1,1");
	paused->setEnabled(false);
	const auto later = scheduledRule(L"later", std::to_wstring(kNoon + 7200) + L",0,0");
	ASSERT_TRUE(m_server->setEventRules(eventtest::sinkMapOf(std::make_shared<eventtest::RecordingEventSink>()), {quarterly, paused, later}, CEventSettings(), false));

	// Before the engine starts the check does nothing.
	m_seconds = kNoon + 20;
	m_server->checkForEventTimer();
	EXPECT_EQ(lastRunOf(*quarterly), 0);

	m_server->startEvents();
	for (std::int64_t check = kNoon + 20; check <= kNoon + 3600 + 20; check += 60) {
		m_seconds = check;
		m_server->checkForEventTimer();
	}
	EXPECT_EQ(lastRunOf(*quarterly), kNoon + 3600);
	EXPECT_EQ(lastRunOf(*paused), kNoon + 3600); // a disabled rule's schedule still moves on
	EXPECT_EQ(lastRunOf(*later), 0);
	EXPECT_TRUE(m_server->runEventNow(L"{quarterly}"));
	m_server->terminate(); // waits for both agents, after the events queued before the stop

	// 12:00, 12:15, 12:30, 12:45 and 13:00, then the run at once.
	EXPECT_EQ(runs(L"Events Agent", L"quarterly"), 6U);
	EXPECT_EQ(runs(L"Filescan Events Agent", L"quarterly"), 0U);
	EXPECT_EQ(runs(L"Events Agent", L"paused"), 0U);
	EXPECT_EQ(m_events.count(L"DEBUG Events Agent Skipping disabled event rule 'paused'"), 6U + 61U);
	EXPECT_GT(quarterly->lastExecuteTime.load(), 0);
	EXPECT_EQ(paused->lastExecuteTime.load(), 0);
}

TEST_F(ServerEventsTest, RaisersBuildTheirEventsWithTheirVariables)
{
	CConnectionMeta session;
	session.setUser(L"alice");
	session.setSessionId(L"sess-1");
	session.setConnectionId(7);
	session.setProtocol(LISTENER_FTP);
	session.setClientIp(CIPAddress(L"192.0.2.9"));
	session.setUserText(CConnectionMeta::EmailAddress, L"alice@example.org");

	const EventRuleList rules{
		ruleOf(eventtype::kLogin, L"login", {equals(L"U", L"alice"), equals(L"SID", L"sess-1"), equals(L"ID", L"7"),
		                                     equals(L"IP", L"192.0.2.9"), equals(L"EM", L"alice@example.org"),
		                                     equals(L"P", getListenerTypeName(LISTENER_FTP))}),
		ruleOf(eventtype::kLogoff, L"logoff", {equals(L"U", L"alice")}),
		ruleOf(eventtype::kFileDeleted, L"deleted",
		       {equals(L"LFN", L"b.txt"), equals(L"LP", L"/srv/a/b.txt"), equals(L"RP", L"/a/b.txt"),
		        isTrue(L"S", true), isTrue(L"DIR", false)}),
		ruleOf(eventtype::kDirectoryCreated, L"created", {equals(L"LFN", L"new"), isTrue(L"DIR", true)}),
		ruleOf(eventtype::kFileOperation, L"moved",
		       {equals(L"LFNF", L"old.txt"), equals(L"LFNT", L"new.txt"), equals(L"RPT", L"/new.txt"),
		        isTrue(L"M", true), isTrue(L"C", false)}),
		ruleOf(eventtype::kFileTransfer, L"uploaded",
		       {equals(L"LFN", L"x.txt"), equals(L"LPNT", L"/srv/in"), equals(L"RFP", L"/in/x.txt"),
		        isTrue(L"D", false), equals(L"SZ", L"12"), equals(L"TRX", L"12"), equals(L"U", L"alice")}),
		ruleOf(eventtype::kIpBlocked, L"blocked", {equals(L"IP", L"192.0.2.9"), equals(L"RSN", L"too many")}),
		ruleOf(eventtype::kUserBlocked, L"locked", {equals(L"U", L"carol"), equals(L"EM", L"carol@example.org")}),
		ruleOf(eventtype::kUserDisabled, L"disabled", {equals(L"U", L"carol"), equals(L"FN", L"Carol")}),
		ruleOf(eventtype::kPasswordExpiring, L"expiring", {equals(L"DE", L"3"), equals(L"MBL", L"555")}),
	};
	ASSERT_TRUE(m_server->setEventRules(eventtest::sinkMapOf(std::make_shared<eventtest::RecordingEventSink>()), rules, CEventSettings(), false));

	// Before the engine starts nothing is raised.
	m_server->raiseSessionEvent(0, session);
	m_server->startEvents();
	m_server->raiseSessionEvent(0, session);
	m_server->raiseSessionEvent(1, session); // a failed login raises nothing
	m_server->raiseSessionEvent(2, session);
	m_server->raiseFileOperationEvent(session, 1, false, L"/srv/a/b.txt", L"/a/b.txt", true);
	m_server->raiseFileOperationEvent(session, 3, true, L"/srv/a/new", L"/a/new", true);
	m_server->raiseFileOperationEvent(session, 2, false, L"/srv/a/c", L"/a/c", true); // no event
	m_server->raiseCopyMoveEvent(session, 2, false, L"/srv/old.txt", L"/old.txt", L"/srv/new.txt", L"/new.txt", true);
	CTransferRange range;
	range.fileSize = 12;
	range.bytesTransferred = 12;
	m_server->raiseTransferEvent(session, CTransferredFileMeta(CTransferredFileMeta::kReceivedFromClient, 0,
	                                                           L"/srv/in/x.txt", L"/in/x.txt", true, range));
	m_server->raiseTransferEvent(session, CTransferredFileMeta(CTransferredFileMeta::kReceivedFromClient,
	                                                           CTransferredFileMeta::kTemporaryFile, L"/srv/in/x.txt",
	                                                           L"/in/x.txt", true, range));
	m_server->raiseIpEvent(CIPAddress(L"192.0.2.9"), L"too many");
	m_server->raiseAccountEvent(L"nobody"); // an unknown account raises nothing
	CUserAccount carol;
	carol.name = L"carol";
	carol.email = L"carol@example.org";
	carol.fname = L"Carol";
	carol.mobile = L"555";
	CPassword password;
	password.setPlainText(L"Tr0ub4dor&3-horse");
	carol.setPassword(password, false, false);
	std::wstring message;
	ASSERT_TRUE(m_server->addUser(carol, message, false, false, false)) << std::string(message.begin(), message.end());
	m_server->raiseAccountEvent(L"carol");
	serverrules::AccountCheckAction disabled;
	disabled.event = L"User Account Disabled";
	disabled.eventKind = eventtype::kUserDisabled;
	m_server->raiseAccountCheckEvent(disabled, carol, kNoon);
	serverrules::AccountCheckAction expiring;
	expiring.event = L"User Account Password Expiring";
	expiring.eventKind = eventtype::kPasswordExpiring;
	expiring.daysLeft = 3;
	m_server->raiseAccountCheckEvent(expiring, carol, kNoon);
	m_server->terminate();

	for (const wchar_t* name : {L"login", L"logoff", L"deleted", L"created", L"moved", L"uploaded", L"blocked",
	                            L"locked", L"disabled", L"expiring"})
		EXPECT_EQ(runs(L"Events Agent", name), 1U) << std::string(name, name + std::wcslen(name));
	EXPECT_EQ(runs(L"Filescan Events Agent", L"login"), 0U);
}

} // namespace servereventstest

namespace servereventstest {

TEST_F(ServerEventsTest, PublicSharingMailTakesTheNamedMailSinkOrNamesTheLast)
{
	const std::wstring key = L"advanced.http.publicSharing.defaultSMTP";
	EventSinkMap sinks;
	for (const wchar_t* guid : {L"{a-mail}", L"{b-mail}"}) {
		auto sink = std::make_shared<CSmtpEventSink>(guid);
		sink->smtpConfig.host = std::wstring(guid) + L".example.org";
		sinks[guid] = sink;
	}
	sinks[L"{c-http}"] = std::make_shared<CHttpSendEventSink>(L"{c-http}");

	ASSERT_TRUE(m_server->setEventRules(sinks, {}, CEventSettings(), false));
	EXPECT_EQ(m_server->getConfigurationService().getString(key), L"{b-mail}");
	EXPECT_EQ(m_server->getSmtpSettings().host, L"{b-mail}.example.org");

	m_server->getLocalConfiguration().setValue(key, std::wstring(L"{a-mail}"));
	ASSERT_TRUE(m_server->setEventRules(sinks, {}, CEventSettings(), false));
	EXPECT_EQ(m_server->getConfigurationService().getString(key), L"{a-mail}");
	EXPECT_EQ(m_server->getSmtpSettings().host, L"{a-mail}.example.org");

	// Without mail sinks nothing changes.
	ASSERT_TRUE(m_server->setEventRules({}, {}, CEventSettings(), false));
	EXPECT_EQ(m_server->getSmtpSettings().host, L"{a-mail}.example.org");
}

} // namespace servereventstest
