// The kinds of rule actions the administration offers: names, the kinds of
// a rule type, the kind and choice of an action, and the choice lists.

#include "shared/Events/EventActionKinds.h"
#include "shared/Events/EventSinks.h"
#include "shared/Events/SystemEvent.h"
#include "shared/Events/EventTargets.h"
#include "shared/Events/FileOpEventSink.h"
#include "shared/Events/ReportEventTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

EventSinkMap builtInSinksAnd(std::initializer_list<EventSinkPtr> configured)
{
	EventSinkMap sinks;
	for (const EventSinkPtr& sink : configured)
		sinks[sink->guid] = sink;
	for (const EventSinkPtr& sink :
	     {EventSinkPtr(std::make_shared<CFileOpEventSink>()), EventSinkPtr(std::make_shared<CScanFolderEventSink>()),
	      EventSinkPtr(std::make_shared<CServerOpEventSink>()),
	      EventSinkPtr(std::make_shared<CSessionReportEventSink>()),
	      EventSinkPtr(std::make_shared<CSavedReportEventSink>())})
		sinks[sink->guid] = sink;
	return sinks;
}

std::shared_ptr<CTransferEventSink> transferSink(const std::wstring& guid, const std::wstring& protocol)
{
	auto sink = std::make_shared<CTransferEventSink>(guid);
	sink->protocol = protocol;
	sink->server = L"host";
	return sink;
}

template <typename Kind>
std::shared_ptr<Kind> actionOn(const std::wstring& sinkId)
{
	auto action = std::make_shared<Kind>();
	action->sinkID = sinkId;
	return action;
}

TEST(EventActionKinds, NamesAndTheKindsOfRuleTypes)
{
	EXPECT_EQ(getActionTypeName(9), L"Scan a Folder");
	EXPECT_EQ(getActionTypeName(10), L"");
	EXPECT_EQ(getActionTypeName(static_cast<std::uint32_t>(-1)), L"");
	EXPECT_EQ(getActionTypesForRule(eventtype::kTimer), (std::vector<std::int32_t>{0, 8, 9, 1, 2, 3, 4, 6, 7}));
	EXPECT_EQ(getActionTypesForRule(eventtype::kLogoff), (std::vector<std::int32_t>{0, 5, 1, 2, 3, 4, 6, 7}));
	EXPECT_EQ(getActionTypesForRule(eventtype::kLogin), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 6, 7}));
}

TEST(EventActionKinds, TheKindAndChoiceOfAnAction)
{
	const EventSinkMap sinks = builtInSinksAnd({std::make_shared<CSmtpEventSink>(L"{mail}"),
	                                            transferSink(L"{ftp}", L"ftp")});
	using Result = std::pair<std::int32_t, std::wstring>;
	EXPECT_EQ(getActionType(sinks, actionOn<CSmtpEventTarget>(L"{missing}")), Result(-1, L""));
	EXPECT_EQ(getActionType(sinks, actionOn<CSmtpEventTarget>(L"{mail}")), Result(0, L"{mail}"));
	EXPECT_EQ(getActionType(sinks, actionOn<CSmtpEventTarget>(eventsink::kSessionReportGuid)),
	          Result(5, eventsink::kSessionReportGuid));
	auto session = std::make_shared<CSessionReportEmailEventTarget>();
	session->guidSmtpSink = L"{mail}";
	EXPECT_EQ(getActionType(sinks, session), Result(5, L"{mail}"));
	auto saved = std::make_shared<CSavedReportEmailEventTarget>();
	saved->guidSmtpSink = L"{mail}";
	EXPECT_EQ(getActionType(sinks, saved), Result(8, L"{mail}"));
	auto zip = actionOn<CFileOpEventTarget>(eventsink::kFileOpGuid);
	zip->op = kZipFile;
	EXPECT_EQ(getActionType(sinks, zip), Result(2, L"5"));
	auto wait = actionOn<CServerOpEventTarget>(eventsink::kServerOpGuid);
	wait->op = serverop::kWait;
	EXPECT_EQ(getActionType(sinks, wait), Result(3, L"7"));
	auto scan = std::make_shared<CScanFolderEventTarget>();
	EXPECT_EQ(getActionType(sinks, scan), Result(9, eventsink::kScanFolderGuid));
	scan->transferSinkID = L"{ftp}";
	EXPECT_EQ(getActionType(sinks, scan), Result(9, L"{ftp}"));
	EXPECT_EQ(getActionType(sinks, actionOn<CRetrieveEventTarget>(L"{ftp}")), Result(7, L"{ftp}"));
	EXPECT_EQ(getActionType(sinks, actionOn<CHttpSendEventTarget>(L"{ftp}")), Result(-1, L""));
}

TEST(EventActionKinds, ChoiceLists)
{
	auto first = std::make_shared<CSmtpEventSink>(L"{m1}");
	auto second = std::make_shared<CSmtpEventSink>(L"{m2}");
	first->smtpConfig.host = second->smtpConfig.host = L"smtp.example.org";
	const EventSinkMap sinks =
		builtInSinksAnd({first, second, transferSink(L"{sftp}", L"sftp"), transferSink(L"{ftp}", L"ftp")});

	const ActionChoiceList fileOps = getActionChoices(2, eventtype::kLogin, sinks);
	std::vector<std::wstring> shown;
	for (const ActionChoice& choice : fileOps)
		shown.push_back(choice.first);
	EXPECT_EQ(shown, (std::vector<std::wstring>{L"Zip file", L"Unzip file", L"Move", L"Delete file",
	                                            L"Delete directory", L"Create directory", L"Copy"}));
	EXPECT_EQ(getActionChoices(3, eventtype::kPublicFileTransfer, sinks).size(), 7U);
	EXPECT_EQ(getActionChoices(3, eventtype::kLogin, sinks).size(), 6U);

	EXPECT_EQ(getActionChoices(9, eventtype::kTimer, sinks),
	          (ActionChoiceList{{L"ftp://host", L"{ftp}"}, {L"Folder Scanner", eventsink::kScanFolderGuid}}));
	EXPECT_EQ(getActionChoices(0, eventtype::kLogin, sinks),
	          (ActionChoiceList{{L"smtp.example.org", L"{m2}"}, {L"smtp.example.org", L"{m1}"}}));
	const ActionChoiceList scanned = getActionChoices(6, eventtype::kFileScanned, sinks);
	EXPECT_NE(std::find(scanned.begin(), scanned.end(),
	                    ActionChoice(L"From {{TARGETGUID}}", eventsink::kScanFolderGuid)),
	          scanned.end());
	EXPECT_EQ(getActionChoices(6, eventtype::kLogin, sinks).size(), 2U);
}

} // namespace
