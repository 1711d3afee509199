// Rule actions: their descriptions, copies and clones, which sinks they
// use; the sinks' texts; and the look-ups in the sink map and rule list.

#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/EventSinkLookup.h"
#include "shared/Events/EventTargets.h"
#include "shared/Events/FileOpEventSink.h"
#include "shared/Events/ReportEventTargets.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Events/RecordingEventSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct DescriptionCase {
	const char* name;
	std::shared_ptr<CEventTarget> action;
	std::wstring text;
};

template <typename Kind, typename Fill>
std::shared_ptr<CEventTarget> make(Fill fill)
{
	auto action = std::make_shared<Kind>();
	fill(*action);
	return action;
}

const std::vector<DescriptionCase>& descriptionCases()
{
	static const std::vector<DescriptionCase> cases = {
		{"NewMail", std::make_shared<CSmtpEventTarget>(),
		 L"no one with the default subject, and include all variables"},
		{"MailWithCopyAndSubject", make<CSmtpEventTarget>([](CSmtpEventTarget& a) {
			 a.envelope.to = {CSmtpAddress(L"Ann", L"ann@example.org")};
			 a.envelope.cc = {CSmtpAddress(L"", L"cc@example.org")};
			 a.envelope.subject = L"Hi";
			 a.varIncList = {L""};
		 }),
		 L"\"Ann\" <ann@example.org>, copied to <cc@example.org> with subject \"Hi\", and include no variables"},
		{"MailNamingVariables", make<CSmtpEventTarget>([](CSmtpEventTarget& a) {
			 a.varIncList = {L"FILENAME", L"USER"};
			 a.body = L"b";
			 a.doNotSendReportIfEmpty = true;
		 }),
		 L"no one with the default subject, and include variables FILENAME,USER, and include custom body message, "
		 L"but do not send if empty"},
		{"SavedReport", make<CSavedReportEmailEventTarget>([](CSavedReportEmailEventTarget& a) {
			 a.savedReportName = L"Files: weekly";
			 a.smtpSinkName = L"email using \"mail\"";
		 }),
		 L"Generate Report: \"Files: weekly\" and send via email using \"mail\" to no one with the default subject"},
		{"NewProcess", std::make_shared<CExternalProcessEventTarget>(), L", max wait 120 seconds"},
		{"HttpWithParameters", make<CHttpSendEventTarget>([](CHttpSendEventTarget& a) { a.extraParameters = L"a=1"; }),
		 L" with extra parameters \"a=1\", and include all variables"},
		{"CopyFailIfExists", make<CFileOpEventTarget>([](CFileOpEventTarget& a) {
			 a.pathFrom = L"/a";
			 a.pathTo = L"/b";
			 a.failCopyIfExist = true;
			 a.overwriteExistingOnMove = true;
		 }),
		 L"Copy '/a' to '/b' and fail if the destination exists"},
		{"MoveIgnoresTheCopyFlag", make<CFileOpEventTarget>([](CFileOpEventTarget& a) {
			 a.op = kMoveFile;
			 a.pathFrom = L"/a";
			 a.pathTo = L"/b";
			 a.failCopyIfExist = true;
		 }),
		 L"Move '/a' to '/b'"},
		{"CreateWithParents", make<CFileOpEventTarget>([](CFileOpEventTarget& a) {
			 a.op = kCreateDir;
			 a.pathFrom = L"/d";
			 a.createIntermediateFolders = true;
		 }),
		 L"Create directory '/d' and intermediate directories"},
		{"ServerOpNone", std::make_shared<CServerOpEventTarget>(), L""},
		{"ServerOpWait", make<CServerOpEventTarget>([](CServerOpEventTarget& a) {
			 a.op = serverop::kWait;
			 a.target = L"30";
		 }),
		 L" Wait for '30' seconds"},
		{"ServerOpRevoke", make<CServerOpEventTarget>([](CServerOpEventTarget& a) {
			 a.op = serverop::kRevokePublicShare;
			 a.target = L"link";
		 }),
		 L"Revoke a Public Share 'link'"},
		{"SendWithoutSource", make<CTransferEventTarget>([](CTransferEventTarget& a) { a.pathTo = L"up/x"; }),
		 L"/up/x"},
		{"ScanRecursively", make<CScanFolderEventTarget>([](CScanFolderEventTarget& a) {
			 a.pathFrom = L"in";
			 a.recurseFolders = true;
		 }),
		 L"Scanning for files from /in recursively"},
	};
	return cases;
}

class ActionDescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ActionDescriptionTest, DescribesTheAction)
{
	EXPECT_EQ(GetParam().action->getDescription(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ActionDescriptionTest, ::testing::ValuesIn(descriptionCases()),
                         [](const ::testing::TestParamInfo<DescriptionCase>& info) {
	                         return std::string(info.param.name);
                         });

TEST(EventTargets, AClonesGuidIsFreshItsFieldsEqualAndItsFailureActionShared)
{
	auto source = std::make_shared<CSavedReportEmailEventTarget>();
	source->guid = L"{source}";
	source->setSavedReportGuid(L"{ABC-Def}");
	source->guidSmtpSink = L"{mail}";
	source->failureTarget = std::make_shared<CFileOpEventTarget>();
	const std::unique_ptr<CEventTarget> clone = source->clone();
	auto* copy = dynamic_cast<CSavedReportEmailEventTarget*>(clone.get());
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy->guid, source->guid);
	EXPECT_EQ(copy->guid.size(), 38U);
	EXPECT_EQ(copy->guidSavedReport, L"{abc-def}");
	EXPECT_EQ(copy->failureTarget, source->failureTarget);
	std::static_pointer_cast<CFileOpEventTarget>(copy->failureTarget)->pathFrom = L"/changed";
	EXPECT_EQ(std::static_pointer_cast<CFileOpEventTarget>(source->failureTarget)->pathFrom, L"/changed");

	EXPECT_FALSE(copy->equals(*source));
	copy->guid = source->guid;
	EXPECT_TRUE(copy->equals(*source));
	EXPECT_FALSE(CSmtpEventTarget().equals(*source)); // another kind
}

TEST(EventTargets, ReportActionsUseTheirMailSinkAsWell)
{
	CSavedReportEmailEventTarget saved;
	saved.guidSmtpSink = L"{mail}";
	saved.guidSavedReport = L"{query}";
	EXPECT_TRUE(saved.usesSink(L"{mail}"));
	EXPECT_TRUE(saved.usesSink(eventsink::kSavedReportGuid));
	EXPECT_FALSE(saved.usesSink(L"{query}"));
	EXPECT_FALSE(saved.usesSink(L"{MAIL}"));
	CSmtpEventTarget mail;
	mail.sinkID = L"{mail}";
	EXPECT_TRUE(mail.usesSink(L"{mail}"));
}

TEST(EventTargets, OperationNamesOutsideTheirRangeAreEmpty)
{
	EXPECT_EQ(getFileOpName(kUnzipFile), L"Unzip file");
	EXPECT_EQ(getFileOpName(7), L"");
	EXPECT_EQ(getFileOpName(-1), L"");
	EXPECT_EQ(getServerOpName(serverop::kApproveAccountRequest), L"Approve Account Request");
	EXPECT_EQ(getServerOpName(0), L"");
	EXPECT_EQ(getServerOpName(9), L"");
}

TEST(EventSinks, TextsOfTheKinds)
{
	CTransferEventSink transfer(L"{t}");
	transfer.label = L"Backup";
	transfer.protocol = L"sftp";
	transfer.server = L"host";
	transfer.username = L"bob";
	transfer.password = L"hunter2";
	transfer.custPort = true;
	transfer.port = 2222;
	transfer.path = L"in";
	EXPECT_EQ(transfer.getSummaryText(), L"Backup: sftp://bob@host:2222/in");
	auto send = std::make_shared<CTransferEventTarget>();
	send->pathTo = L"x.txt";
	send->pathFrom = L"/srv/x.txt";
	EXPECT_EQ(transfer.getTargetDescription(send, EventSinkMap()),
	          L"Backup: Send file to \"sftp://bob@host:2222/in/x.txt\" from \"/srv/x.txt\"");
	EXPECT_EQ(transfer.getTargetDescription(send, EventSinkMap()).find(L"hunter2"), std::wstring::npos);

	CHttpSendEventSink http(L"{h}");
	http.host = L"example.org";
	http.useSSL = true;
	http.port = 443;
	http.path = L"/hook";
	EXPECT_EQ(http.getActionText(), L"Send POST to \"https://example.org:443/hook\"");

	CSmtpEventSink mail(L"{m}");
	mail.smtpConfig.host = L"smtp.example.org";
	EXPECT_EQ(mail.getEmailUsingText(), L"email using \"smtp.example.org\"");
	EXPECT_EQ(mail.getTargetDescription(std::make_shared<CSmtpEventTarget>(), EventSinkMap()),
	          L"Send email through \"smtp.example.org\" to  no one with the default subject, and include all "
	          L"variables");

	EXPECT_EQ(eventtest::RecordingEventSink().getIconName(), "question-sign");
	EXPECT_EQ(CFileOpEventSink().guid, eventsink::kFileOpGuid);
	EXPECT_EQ(CScanFolderEventSink().getSummaryText(), L"Folder Scanner");
}

TEST(EventSinks, SinksOfKindsNotPerformedYetFailWithAWarning)
{
	logtest::LogCapture log{L"server.events", log4cxx::Level::getDebug()};
	CSmtpEventSink mail(L"{m}");
	const CSystemEvent event(L"User Logged In", std::make_unique<CStringSource>(L"alice"), eventtype::kLogin, 100);
	const auto [ok, children, failType] =
		mail.sendEvent(event, std::make_shared<CSmtpEventTarget>(), L"rule", EventVariableList(), EventSinkMap());
	EXPECT_FALSE(ok);
	EXPECT_EQ(log.count(L"WARN Rule 'rule': the action \"SMTP Server\" is not available yet"), 1U);
}

EventSinkMap mixedSinks()
{
	EventSinkMap sinks;
	for (const wchar_t* guid : {L"{a-mail}", L"{c-mail}"})
		sinks[guid] = std::make_shared<CSmtpEventSink>(guid);
	sinks[L"{b-http}"] = std::make_shared<CHttpSendEventSink>(L"{b-http}");
	sinks[eventsink::kFileOpGuid] = std::make_shared<CFileOpEventSink>();
	return sinks;
}

TEST(EventSinkLookup, MailSinksAreFoundExactlyOrByTheLastInKeyOrder)
{
	const EventSinkMap sinks = mixedSinks();
	auto [exact, exactFound] = findSmtpEventSink(sinks, L"{a-mail}");
	EXPECT_TRUE(exactFound);
	EXPECT_EQ(exact->guid, L"{a-mail}");
	auto [fallback, fallbackFound] = findSmtpEventSink(sinks, L"{b-http}");
	EXPECT_FALSE(fallbackFound);
	EXPECT_EQ(fallback->guid, L"{c-mail}");
	auto [none, noneFound] = findSmtpEventSink(EventSinkMap{{L"{b-http}", sinks.at(L"{b-http}")}}, L"{b-http}");
	EXPECT_FALSE(noneFound);
	EXPECT_EQ(none, nullptr);
	EXPECT_EQ(getSmtpEventSinks(sinks).size(), 2U);
	EXPECT_EQ(findEventSink(sinks, L"{A-MAIL}"), nullptr);
}

TEST(EventSinkLookup, ASinkInUseByAnActionIsNotDeletedButOneUsedOnlyByAFailureActionIs)
{
	EventSinkMap sinks = mixedSinks();
	auto rule = std::make_shared<CLoginEventRule>(L"{r}", L"r");
	rule->setEnabled(false);
	auto action = eventtest::recordedAction(L"a", L"{a-mail}");
	action->failureTarget = eventtest::recordedAction(L"f", L"{b-http}");
	rule->addTarget(action);
	const EventRuleList rules{rule};
	std::wstring error;
	EXPECT_FALSE(deleteEventSink(L"{a-mail}", rules, sinks, error));
	EXPECT_EQ(error, L"You cannot delete an event target that is currently in use by a rule. Remove the target from "
	                 L"all rules and then you can delete the event target.");
	EXPECT_EQ(sinks.size(), 4U);
	EXPECT_TRUE(deleteEventSink(L"{b-http}", rules, sinks, error));
	EXPECT_EQ(sinks.count(L"{b-http}"), 0U);
	EXPECT_FALSE(deleteEventSink(L"{gone}", rules, sinks, error));
	EXPECT_EQ(error, L"Unable to find event target with ID '{gone}'");
	EXPECT_FALSE(deleteEventSink(L"", rules, sinks, error));
	EXPECT_EQ(error, L"Unable to delete: No event target selected");
}

TEST(EventSinkLookup, RulesAreRemovedByExactGuidAndSavedReportsFoundInUse)
{
	auto first = std::make_shared<CLoginEventRule>(L"{r}", L"one");
	auto second = std::make_shared<CLoginEventRule>(L"{r}", L"two");
	auto other = std::make_shared<CLoginEventRule>(L"{R}", L"other");
	auto report = std::make_shared<CSavedReportEmailEventTarget>();
	report->setSavedReportGuid(L"{q}");
	other->addTarget(report);
	EventRuleList rules{first, other, second};
	EXPECT_TRUE(isSavedReportInUse(L"{q}", rules));
	EXPECT_FALSE(isSavedReportInUse(L"{Q}", rules));
	EXPECT_FALSE(removeEventRuleByGuid(L"{x}", rules));
	EXPECT_TRUE(removeEventRuleByGuid(L"{r}", rules));
	EXPECT_EQ(rules, (EventRuleList{other}));
}

} // namespace
