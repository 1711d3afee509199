// The events file: every sink, rule, condition and action kind (failure
// actions too) through a real file that validates against the generated
// schema, holds no clear secret and is written byte for byte the same the
// second time; the text form; the older forms and absent parts the reader
// accepts; and what a document that does not read leaves behind.

#include "XmlSerializers/XmlSerializers/EventsXMLSerializer.h"

#include "shared/Common/CharConvert.h"
#include "shared/Events/BoolEventFilter.h"
#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/EventSinks.h"
#include "shared/Events/EventTargets.h"
#include "shared/Events/FileOpEventSink.h"
#include "shared/Events/ReportEventTargets.h"
#include "shared/Events/ScheduleEventFilter.h"
#include "shared/Events/StringEventFilter.h"
#include "shared/Events/TimeEventFilter.h"
#include "shared/Events/TimeStringEventFilter.h"
#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using schematest::readFile;
using schematest::writeFile;

constexpr wchar_t kSmtpGuid[] = L"{7A1C0D3E-0000-4000-8000-000000000001}";
constexpr wchar_t kHttpGuid[] = L"{7A1C0D3E-0000-4000-8000-000000000002}";
constexpr wchar_t kTransferGuid[] = L"{7A1C0D3E-0000-4000-8000-000000000003}";
constexpr wchar_t kProcessGuid[] = L"{7A1C0D3E-0000-4000-8000-000000000004}";
constexpr char kSmtpPassword[] = "Mail-Secret-8841";
constexpr char kTransferPassword[] = "Transfer-Secret-5120";
constexpr char kKeyPass[] = "Key-Phrase-3377";

// The configured sinks of the golden document, one of each stored kind.
EventSinkMap goldenSinks()
{
	auto mail = std::make_shared<CSmtpEventSink>(kSmtpGuid);
	mail->label = L"Operations mail";
	mail->smtpConfig.host = L"mail.example.net";
	mail->smtpConfig.port = 587;
	mail->smtpConfig.useSmtpAuth = true;
	mail->smtpConfig.username = L"notifier";
	mail->smtpConfig.password = convert::Utf8ToWide(kSmtpPassword);
	mail->smtpConfig.security = kSmtpSecurityStartTls;
	mail->smtpConfig.verifyHost = true;
	mail->smtpConfig.fromName = L"Quillmar Server";
	mail->smtpConfig.fromEmail = L"server@example.net";
	auto http = std::make_shared<CHttpSendEventSink>(kHttpGuid);
	http->host = L"hooks.example.net";
	http->port = 8443;
	http->path = L"/events/in";
	http->useSSL = true;
	http->verifyHost = false;
	auto transfer = std::make_shared<CTransferEventSink>(kTransferGuid);
	transfer->label = L"Partner drop";
	transfer->protocol = L"ftps";
	transfer->server = L"partner.example.org";
	transfer->port = 2121;
	transfer->custPort = true;
	transfer->path = L"incoming/quillmar";
	transfer->username = L"drop";
	transfer->password = convert::Utf8ToWide(kTransferPassword);
	transfer->certPath = L"/etc/quillmar/client.pem";
	transfer->keyPath = L"/etc/quillmar/client.key";
	transfer->keyPass = convert::Utf8ToWide(kKeyPass);
	transfer->keyReqPass = true;
	transfer->followRedirect = true;
	auto process = std::make_shared<CExternalProcessEventSink>(kProcessGuid);
	process->exePath = L"/usr/local/bin/notify";
	process->workingDir = L"/var/lib/quillmar";
	return {{mail->guid, mail}, {http->guid, http}, {transfer->guid, transfer}, {process->guid, process}};
}

template <class Target>
std::shared_ptr<Target> action(const wchar_t* guid, const std::wstring& sink)
{
	auto target = std::make_shared<Target>();
	target->guid = guid;
	target->sinkID = sink;
	return target;
}

// One action of every kind; the first two stop the rule on failure and
// have failure actions.
EventTargetList goldenTargets(const CSmtpEventSink& mailSink)
{
	auto mail = action<CSmtpEventTarget>(L"t-mail", kSmtpGuid);
	mail->envelope.to = {CSmtpAddress(L"Ops", L"ops@example.net"), CSmtpAddress(L"", L"audit@example.net")};
	mail->envelope.subject = L"Upload by {{U}}";
	mail->body = L"File {{FILENAME}} arrived";
	mail->varIncList = {L"U", L"FILENAME"};
	mail->stopOnFailure = true;
	auto mailFallback = action<CFileOpEventTarget>(L"t-mail-failed", eventsink::kFileOpGuid);
	mailFallback->op = kCreateDir;
	mailFallback->pathFrom = L"/srv/failed/{{U}}";
	mailFallback->createIntermediateFolders = true;
	mail->failureTarget = mailFallback;

	auto session = action<CSessionReportEmailEventTarget>(L"t-session", eventsink::kSessionReportGuid);
	session->guidSmtpSink = kSmtpGuid;
	session->envelope.to = {CSmtpAddress(L"Boss", L"boss@example.net")};
	session->doNotSendReportIfEmpty = true;
	auto saved = action<CSavedReportEmailEventTarget>(L"t-saved", eventsink::kSavedReportGuid);
	saved->guidSmtpSink = kSmtpGuid;
	saved->setSavedReportGuid(L"{5e1f0000-0000-4000-8000-00000000abcd}");
	saved->smtpSinkName = mailSink.getEmailUsingText();
	saved->envelope.to = {CSmtpAddress(L"Reports", L"reports@example.net")};
	saved->varIncList = {L""};

	auto process = action<CExternalProcessEventTarget>(L"t-process", kProcessGuid);
	process->cmdLine = L"--file \"{{FULLPATH}}\"";
	process->waitTimeSeconds = 30;
	process->stopOnFailure = true;
	auto processFallback = action<CServerOpEventTarget>(L"t-process-failed", eventsink::kServerOpGuid);
	processFallback->op = serverop::kDisableUser;
	processFallback->target = L"{{U}}";
	process->failureTarget = processFallback;

	auto http = action<CHttpSendEventTarget>(L"t-http", kHttpGuid);
	http->varIncList = {L"U", L"T", L"FULLPATH"};
	http->extraParameters = L"source=quillmar";
	auto transfer = action<CTransferEventTarget>(L"t-transfer", kTransferGuid);
	transfer->pathFrom = L"{{FULLPATH}}";
	transfer->pathTo = L"outgoing/{{FILENAME}}";
	auto retrieve = action<CRetrieveEventTarget>(L"t-retrieve", kTransferGuid);
	retrieve->pathFrom = L"outgoing/report.csv";
	retrieve->pathTo = L"/srv/in/report.csv";
	auto scan = action<CScanFolderEventTarget>(L"t-scan", eventsink::kScanFolderGuid);
	scan->pathFrom = L"/srv/in";
	scan->searchFilter = L"*.csv";
	scan->recurseFolders = true;
	scan->abortOnFail = true;
	scan->failIf = kScanFailSome | kScanFailEventRule;
	scan->transferSinkID = kTransferGuid;

	EventTargetList targets{mail, session, saved, process, http, transfer, retrieve, scan};
	const std::int32_t ops[] = {kCopyFile, kMoveFile, kDeleteFile, kCreateDir, kDeleteDir, kZipFile, kUnzipFile};
	for (const std::int32_t op : ops) {
		auto fileOp = action<CFileOpEventTarget>(L"", eventsink::kFileOpGuid);
		fileOp->guid = L"t-file-" + std::to_wstring(op);
		fileOp->op = op;
		fileOp->pathFrom = L"/srv/ftp/{{U}}/{{FILENAME}}";
		if (op == kCopyFile || op == kMoveFile || op == kZipFile || op == kUnzipFile)
			fileOp->pathTo = L"/srv/archive/{{U}}";
		fileOp->failCopyIfExist = op == kCopyFile;
		fileOp->overwriteExistingOnMove = op == kMoveFile;
		fileOp->createIntermediateFolders = op == kCreateDir;
		targets.push_back(fileOp);
	}
	const std::int32_t serverOps[] = {serverop::kDeleteUser, serverop::kDisableUser, serverop::kDeleteGroup,
		serverop::kDisableGroup, serverop::kRevokePublicShare, serverop::kWait, serverop::kPerformBackup};
	for (const std::int32_t op : serverOps) {
		auto serverOp = action<CServerOpEventTarget>(L"", eventsink::kServerOpGuid);
		serverOp->guid = L"t-server-" + std::to_wstring(op);
		serverOp->op = op;
		serverOp->target = L"param-" + std::to_wstring(op);
		targets.push_back(serverOp);
	}
	return targets;
}

// One condition of every kind.
EventFilterList goldenFilters()
{
	auto text = std::make_shared<CStringEventFilter>();
	text->guid = L"f-text";
	text->variable = L"FILENAME";
	text->comparisonType = kEndsWith;
	text->addValue(L".txt");
	text->addValue(L".csv");
	auto dateText = std::make_shared<CTimeStringEventFilter>();
	dateText->guid = L"f-date-text";
	dateText->variable = L"T";
	dateText->comparisonType = kGreaterThan;
	dateText->addValue(L"NOW-1d");
	auto flag = std::make_shared<CBoolEventFilter>();
	flag->guid = L"f-flag";
	flag->variable = L"SECURE";
	flag->comparisonType = kEqualTo;
	flag->value = true;
	auto times = std::make_shared<CTimeEventFilter>();
	times->guid = L"f-time";
	times->variable = L"T";
	times->comparisonType = kLessThan;
	times->addTime(1767225600);
	times->addTime(-86400);
	auto schedule = std::make_shared<CScheduleEventFilter>();
	schedule->guid = L"f-schedule";
	schedule->addEntry(ScheduleEntry{1765972800, kRepeatMinutes, 15, 1765973700});
	schedule->addEntry(ScheduleEntry{1765972800, kRepeatWeekdays, 1, 0});
	return {text, dateText, flag, times, schedule};
}

// A rule of every one of the seventeen types; the first holds every
// condition and action kind.
EventRuleList goldenRules(const EventSinkMap& sinks)
{
	EventRuleList rules;
	for (const std::int32_t type : getEventRuleTypeOrder()) {
		EventRulePtr rule = createEventRule(type, L"r-" + std::to_wstring(type), L"Rule of type " + std::to_wstring(type));
		rule->filterMode = type % 3;
		rule->enabled = type % 2 == 1;
		if (type % 4 == 0)
			rule->lastExecuteTime = 1765970000 + type;
		rules.push_back(std::move(rule));
	}
	rules.front()->setFilters(goldenFilters());
	rules.front()->setTargets(goldenTargets(dynamic_cast<const CSmtpEventSink&>(*sinks.at(kSmtpGuid))));
	return rules;
}

CEventSettings goldenSettings()
{
	CEventSettings settings;
	settings.emailEventTitle = L"Quillmar event";
	settings.emailIncludeOrigin = false;
	settings.emailIncludeSource = false;
	settings.emailImageLogoPath = L"/srv/logo.png";
	settings.includeEmailImageLogo = false;
	return settings;
}

void expectSameSink(const CEventSink& read, const CEventSink& wanted)
{
	ASSERT_EQ(typeid(read), typeid(wanted)) << convert::WideToUtf8(wanted.guid);
	EXPECT_EQ(read.guid, wanted.guid);
	EXPECT_EQ(read.label, wanted.label);
	if (const auto* mail = dynamic_cast<const CSmtpEventSink*>(&wanted)) {
		EXPECT_EQ(static_cast<const CSmtpEventSink&>(read).smtpConfig, mail->smtpConfig);
	} else if (const auto* http = dynamic_cast<const CHttpSendEventSink*>(&wanted)) {
		const auto& got = static_cast<const CHttpSendEventSink&>(read);
		EXPECT_EQ(got.host, http->host);
		EXPECT_EQ(got.port, http->port);
		EXPECT_EQ(got.path, http->path);
		EXPECT_EQ(got.useSSL, http->useSSL);
		EXPECT_EQ(got.verifyHost, http->verifyHost);
	} else if (const auto* transfer = dynamic_cast<const CTransferEventSink*>(&wanted)) {
		const auto& got = static_cast<const CTransferEventSink&>(read);
		EXPECT_EQ(std::tie(got.protocol, got.server, got.port, got.custPort, got.path, got.username, got.password),
			std::tie(transfer->protocol, transfer->server, transfer->port, transfer->custPort, transfer->path,
				transfer->username, transfer->password));
		EXPECT_EQ(std::tie(got.certPath, got.keyPath, got.keyPass, got.keyReqPass, got.ftpSSL, got.verifyHost,
					  got.followRedirect),
			std::tie(transfer->certPath, transfer->keyPath, transfer->keyPass, transfer->keyReqPass,
				transfer->ftpSSL, transfer->verifyHost, transfer->followRedirect));
	} else if (const auto* process = dynamic_cast<const CExternalProcessEventSink*>(&wanted)) {
		const auto& got = static_cast<const CExternalProcessEventSink&>(read);
		EXPECT_EQ(got.exePath, process->exePath);
		EXPECT_EQ(got.workingDir, process->workingDir);
	}
}

void expectSameFilter(const CEventFilter& read, const CEventFilter& wanted)
{
	ASSERT_EQ(typeid(read), typeid(wanted)) << convert::WideToUtf8(wanted.guid);
	EXPECT_EQ(read.guid, wanted.guid);
	EXPECT_EQ(read.variable, wanted.variable);
	EXPECT_EQ(read.comparisonType, wanted.comparisonType);
	EXPECT_EQ(read.getValueText(), wanted.getValueText());
	if (const auto* schedule = dynamic_cast<const CScheduleEventFilter*>(&wanted)) {
		EXPECT_EQ(static_cast<const CScheduleEventFilter&>(read).getEntries(), schedule->getEntries());
	}
	if (const auto* times = dynamic_cast<const CTimeEventFilter*>(&wanted)) {
		EXPECT_EQ(static_cast<const CTimeEventFilter&>(read).getValues(), times->getValues());
	}
}

void expectSameRules(const EventRuleList& read, const EventRuleList& wanted)
{
	ASSERT_EQ(read.size(), wanted.size());
	for (std::size_t i = 0; i < wanted.size(); ++i) {
		const CEventRule& got = *read[i];
		const CEventRule& want = *wanted[i];
		SCOPED_TRACE(convert::WideToUtf8(want.guid));
		ASSERT_EQ(typeid(got), typeid(want));
		EXPECT_EQ(got.guid, want.guid);
		EXPECT_EQ(got.name, want.name);
		EXPECT_EQ(got.enabled, want.enabled);
		EXPECT_EQ(got.filterMode, want.filterMode);
		EXPECT_EQ(got.lastExecuteTime.load(), want.lastExecuteTime.load());
		ASSERT_EQ(got.filters.size(), want.filters.size());
		for (std::size_t f = 0; f < want.filters.size(); ++f)
			expectSameFilter(*got.filters[f], *want.filters[f]);
		ASSERT_EQ(got.targets.size(), want.targets.size());
		for (std::size_t t = 0; t < want.targets.size(); ++t)
			EXPECT_TRUE(got.targets[t]->equals(*want.targets[t])) << convert::WideToUtf8(want.targets[t]->guid);
	}
}

// The stored sinks and the built-in ones a read adds.
void expectSinksReadBack(const EventSinkMap& read, const EventSinkMap& stored)
{
	for (const auto& [guid, sink] : stored) {
		ASSERT_EQ(read.count(guid), 1U) << convert::WideToUtf8(guid);
		expectSameSink(*read.at(guid), *sink);
	}
	for (const wchar_t* builtIn : {eventsink::kFileOpGuid, eventsink::kScanFolderGuid, eventsink::kServerOpGuid,
			 eventsink::kSessionReportGuid, eventsink::kSavedReportGuid})
		EXPECT_EQ(read.count(builtIn), 1U) << convert::WideToUtf8(builtIn);
}

class EventsXMLSerializerTest : public schematest::TempDirTest {
protected:
	std::wstring wpath(const std::string& name) const { return convert::Utf8ToWide(path(name)); }

	bool readText(const std::string& document)
	{
		return CEventsXMLSerializer(m_defaultSmtp).serializeXMLFromString(convert::Utf8ToWide(document), m_sinks,
			m_rules, m_settings);
	}

	std::wstring m_defaultSmtp;
	EventSinkMap m_sinks;
	EventRuleList m_rules;
	CEventSettings m_settings;
};

constexpr char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
						 "<quillmar xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
						 "xmlns:ns1=\"http://schemas.quillmar.net/common\" version=\"1.0\">";

std::string document(const std::string& sinks, const std::string& rules, const std::string& settings = "")
{
	return std::string(kHead) + "<ns1:sinks>" + sinks + "</ns1:sinks><ns1:rules>" + rules + "</ns1:rules>" +
		   settings + "</quillmar>";
}

std::string ruleWithTargets(const std::string& targets, const std::string& attributes = "")
{
	return "<ns1:rule xsi:type=\"ns1:FileTransferEventRule\" guid=\"r\" name=\"n\" filterMode=\"matchAnyOf\"" +
		   attributes + "><ns1:targets>" + targets + "</ns1:targets><ns1:filters/></ns1:rule>";
}

TEST_F(EventsXMLSerializerTest, EveryKindRoundTripsThroughAFileThatValidatesAndIsWrittenTheSameTwice)
{
	const EventSinkMap sinks = goldenSinks();
	const EventRuleList rules = goldenRules(sinks);
	const CEventSettings settings = goldenSettings();
	const CEventsXMLSerializer writer;
	ASSERT_TRUE(writer.serializeXMLToFile(sinks, rules, settings, wpath("events_11.0.xml")));

	std::string messages;
	EXPECT_EQ(schematest::validateWithXmllint(dir(), path("events_11.0.xml"), "EventType", messages), 0) << messages;
	const std::string first = readFile(path("events_11.0.xml"));
	for (const char* secret : {kSmtpPassword, kTransferPassword, kKeyPass})
		EXPECT_EQ(first.find(secret), std::string::npos) << secret << " is stored in clear";
	EXPECT_EQ(first.find("{SCAN_FOLDER_EVENT_SINK_GUID}\" enable"), std::string::npos) << "built-ins are not stored";

	CEventsXMLSerializer reader;
	const CDataFileReadResult read = reader.readFile(wpath("events_11.0.xml"), m_sinks, m_rules, m_settings);
	ASSERT_TRUE(read.loaded());
	expectSinksReadBack(m_sinks, sinks);
	expectSameRules(m_rules, rules);
	EXPECT_EQ(m_settings, settings);
	ASSERT_TRUE(reader.getDefaultSmtpSink());
	EXPECT_EQ(reader.getDefaultSmtpSink()->guid, kSmtpGuid);

	ASSERT_TRUE(writer.serializeXMLToFile(m_sinks, m_rules, m_settings, wpath("events_11.0.xml")));
	EXPECT_EQ(readFile(path("events_11.0.xml")), first);
}

TEST_F(EventsXMLSerializerTest, TheTextFormIsOneUnindentedDocumentThatReadsBackTheSame)
{
	const EventSinkMap sinks = goldenSinks();
	const EventRuleList rules = goldenRules(sinks);
	std::wstring text;
	ASSERT_TRUE(CEventsXMLSerializer().serializeXMLToString(sinks, rules, goldenSettings(), text));
	EXPECT_EQ(text.find(L"\n<ns1:"), std::wstring::npos);
	ASSERT_TRUE(CEventsXMLSerializer().serializeXMLFromString(text, m_sinks, m_rules, m_settings));
	expectSinksReadBack(m_sinks, sinks);
	expectSameRules(m_rules, rules);
	EXPECT_EQ(m_settings, goldenSettings());
	std::wstring again;
	ASSERT_TRUE(CEventsXMLSerializer().serializeXMLToString(m_sinks, m_rules, m_settings, again));
	EXPECT_EQ(again, text);
}

TEST_F(EventsXMLSerializerTest, OptionalPartsAreWrittenOnlyWhenTheyHoldSomething)
{
	auto move = action<CFileOpEventTarget>(L"move", eventsink::kFileOpGuid);
	move->op = kMoveFile;
	move->pathFrom = L"/a";
	move->pathTo = L"/b";
	move->overwriteExistingOnMove = true;
	auto remove = action<CFileOpEventTarget>(L"remove", eventsink::kFileOpGuid);
	remove->op = kDeleteFile;
	remove->pathFrom = L"/c";
	remove->pathTo = L"/ignored";
	remove->failCopyIfExist = true;
	auto process = action<CExternalProcessEventTarget>(L"process", kProcessGuid);
	process->waitTimeSeconds = 0;
	auto scan = action<CScanFolderEventTarget>(L"scan", eventsink::kScanFolderGuid);
	auto mail = action<CSmtpEventTarget>(L"mail", kSmtpGuid);
	EventRulePtr never = createEventRule(6, L"never", L"never ran");
	never->enabled = false;
	never->setTargets({move, remove, process, scan, mail});
	auto unlabelled = std::make_shared<CExternalProcessEventSink>(L"{U}");
	std::wstring text;
	ASSERT_TRUE(CEventsXMLSerializer().serializeXMLToString({{L"{U}", unlabelled}}, {never}, CEventSettings(), text));
	const std::string xml = convert::WideToUtf8(text);
	const std::pair<std::string, bool> fragments[] = {
		// A move carries its paths and overwrite flag; a deletion only its
		// source. (The runtime puts the identifier first.)
		{"<ns1:target xsi:type=\"ns1:FileOpEventTarget\" guid=\"move\" op=\"moveFile\" pathFrom=\"/a\" "
		 "pathTo=\"/b\" overwriteExistingOnMove=\"true\" sinkID=\"{FILE_OP_EVENT_SINK_GUID}\"></ns1:target>",
			true},
		{"<ns1:target xsi:type=\"ns1:FileOpEventTarget\" guid=\"remove\" op=\"deleteFile\" pathFrom=\"/c\" "
		 "sinkID=\"{FILE_OP_EVENT_SINK_GUID}\"></ns1:target>",
			true},
		{"guid=\"never\" name=\"never ran\" filterMode=\"matchAnyOf\" enabled=\"false\">", true},
		{"lastExecuteTime", false},
		{"stopOnFailure", false},
		{"waitTimeSeconds", false},
		{"failIf", false},
		{"varIncList", false},
		{"ns1:subject", false},
		{"ns1:label", false},
		{"<ns1:filters></ns1:filters>", true},
	};
	for (const auto& [fragment, present] : fragments)
		EXPECT_EQ(xml.find(fragment) != std::string::npos, present) << fragment << "\n" << xml;
}

TEST_F(EventsXMLSerializerTest, AFailureActionIsStoredOneLevelDeepWithoutItsStopFlag)
{
	auto inner = action<CFileOpEventTarget>(L"inner", eventsink::kFileOpGuid);
	inner->op = kDeleteFile;
	auto middle = action<CFileOpEventTarget>(L"middle", eventsink::kFileOpGuid);
	middle->op = kDeleteDir;
	middle->stopOnFailure = true;
	middle->failureTarget = inner;
	auto outer = action<CFileOpEventTarget>(L"outer", eventsink::kFileOpGuid);
	outer->op = kDeleteFile;
	outer->failureTarget = middle;
	EventRulePtr rule = createEventRule(1, L"r", L"n");
	rule->addTarget(outer);
	std::wstring text;
	ASSERT_TRUE(CEventsXMLSerializer().serializeXMLToString({}, {rule}, CEventSettings(), text));
	EXPECT_EQ(text.find(L"inner"), std::wstring::npos);
	ASSERT_TRUE(CEventsXMLSerializer().serializeXMLFromString(text, m_sinks, m_rules, m_settings));
	ASSERT_EQ(m_rules.size(), 1U);
	ASSERT_EQ(m_rules[0]->targets.size(), 1U);
	const EventTargetPtr failure = m_rules[0]->targets[0]->failureTarget;
	ASSERT_TRUE(failure);
	EXPECT_EQ(failure->guid, L"middle");
	EXPECT_FALSE(failure->stopOnFailure);
	EXPECT_FALSE(failure->failureTarget);
}

TEST_F(EventsXMLSerializerTest, ApprovingAnAccountRequestHasNoStoredFormAndIsLeftOutWithAWarning)
{
	logtest::LogCapture capture(L"server");
	auto approve = action<CServerOpEventTarget>(L"approve", eventsink::kServerOpGuid);
	approve->op = serverop::kApproveAccountRequest;
	approve->target = L"{{U}}";
	auto kept = action<CServerOpEventTarget>(L"kept", eventsink::kServerOpGuid);
	kept->op = serverop::kWait;
	kept->target = L"5";
	EventRulePtr rule = createEventRule(5, L"r", L"n");
	rule->setTargets({approve, kept});
	std::wstring text;
	ASSERT_TRUE(CEventsXMLSerializer().serializeXMLToString({}, {rule}, CEventSettings(), text));
	EXPECT_EQ(text.find(L"approve"), std::wstring::npos);
	ASSERT_TRUE(CEventsXMLSerializer().serializeXMLFromString(text, m_sinks, m_rules, m_settings));
	ASSERT_EQ(m_rules.size(), 1U);
	ASSERT_EQ(m_rules[0]->targets.size(), 1U);
	EXPECT_TRUE(m_rules[0]->targets[0]->equals(*kept));
	const auto warnings = capture.texts(log4cxx::Level::WARN_INT);
	ASSERT_EQ(warnings.size(), 1U);
	EXPECT_NE(warnings[0].find(L"approve"), std::wstring::npos);
}

TEST_F(EventsXMLSerializerTest, ValuesWithoutAStoredFormFailTheSaveAndLeaveTheFileAsItWas)
{
	writeFile(path("events_11.0.xml"), "old content");
	struct Case {
		const char* what;
		std::function<void(CEventRule&)> spoil;
	};
	const Case cases[] = {
		{"filter mode", [](CEventRule& rule) { rule.filterMode = 3; }},
		{"comparison",
			[](CEventRule& rule) {
				auto filter = std::make_shared<CStringEventFilter>();
				filter->comparisonType = 11;
				rule.addFilter(filter);
			}},
		{"repeat unit",
			[](CEventRule& rule) {
				auto filter = std::make_shared<CScheduleEventFilter>();
				filter->addEntry(ScheduleEntry{0, 8, 1, 0});
				rule.addFilter(filter);
			}},
		{"file operation",
			[](CEventRule& rule) {
				auto fileOp = std::make_shared<CFileOpEventTarget>();
				fileOp->op = 7;
				rule.addTarget(fileOp);
			}},
	};
	for (const Case& c : cases) {
		EventRulePtr rule = createEventRule(1, L"r", L"n");
		c.spoil(*rule);
		EXPECT_FALSE(CEventsXMLSerializer().serializeXMLToFile({}, {rule}, CEventSettings(), wpath("events_11.0.xml")))
			<< c.what;
		EXPECT_EQ(readFile(path("events_11.0.xml")), "old content") << c.what;
	}
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), std::filesystem::directory_iterator()), 1)
		<< "no temporary file is left";
}

TEST_F(EventsXMLSerializerTest, ADocumentThatDoesNotReadIsCopiedAsideAndNothingChanges)
{
	const std::string broken[] = {
		"<quillmar version=\"1.0\"><ns1:sinks",
		document("", "<ns1:rule xsi:type=\"ns1:UserLoginEventRule\" guid=\"g\" name=\"n\" filterMode=\"matchAnyOf\">"
					 "<ns1:targets/></ns1:rule>"), // no filters
		document("", ruleWithTargets("", " enabled=\"yes\"")),
		document("", ruleWithTargets("<ns1:target xsi:type=\"ns1:FileOpEventTarget\" guid=\"t\" sinkID=\"s\" "
									 "op=\"renameFile\"/>")),
		document("", ruleWithTargets("<ns1:target xsi:type=\"ns1:ExternalProcessEventTarget\" guid=\"t\" sinkID=\"s\"/>")),
		document("<ns1:sink xsi:type=\"ns1:SmtpEventSink\" guid=\"s\" enable=\"true\"><ns1:host>h</ns1:host></ns1:sink>",
			""),
		std::string(kHead) + "<ns1:rules/></quillmar>", // no sinks
	};
	int index = 0;
	for (const std::string& text : broken) {
		SCOPED_TRACE(text);
		const std::string name = "events-" + std::to_string(index++) + ".xml";
		writeFile(path(name), text);
		EventSinkMap sinks{{L"keep", std::make_shared<CHttpSendEventSink>(L"keep")}};
		EventRuleList rules{createEventRule(6, L"kept", L"kept")};
		CEventSettings settings = goldenSettings();
		const CDataFileReadResult read = CEventsXMLSerializer().readFile(convert::Utf8ToWide(path(name)), sinks,
			rules, settings);
		EXPECT_FALSE(read.loaded());
		EXPECT_FALSE(read.ok);
		EXPECT_TRUE(read.backedUp);
		EXPECT_EQ(readFile(path(name)), text);
		ASSERT_TRUE(read.backedUp);
		EXPECT_EQ(readFile(convert::WideToUtf8(read.backupPath)), text);
		EXPECT_EQ(sinks.size(), 1U);
		ASSERT_EQ(rules.size(), 1U);
		EXPECT_EQ(rules[0]->guid, L"kept");
		EXPECT_EQ(settings, goldenSettings());
	}
}

TEST_F(EventsXMLSerializerTest, AMissingFileChangesNothingAndAddsNoBuiltInSinks)
{
	const CDataFileReadResult read =
		CEventsXMLSerializer().readFile(wpath("events_11.0.xml"), m_sinks, m_rules, m_settings);
	EXPECT_EQ(read.status, CDataFileReadResult::Missing);
	EXPECT_TRUE(read.ok);
	EXPECT_TRUE(m_sinks.empty());
	EXPECT_TRUE(m_rules.empty());
}

TEST_F(EventsXMLSerializerTest, AnEmptyDocumentReadsIntoTheFiveBuiltInSinks)
{
	ASSERT_TRUE(readText(document("", "")));
	std::vector<std::wstring> keys;
	for (const auto& [key, sink] : m_sinks) {
		keys.push_back(key);
		EXPECT_EQ(sink->guid, key);
	}
	EXPECT_EQ(keys, (std::vector<std::wstring>{eventsink::kFileOpGuid, eventsink::kSavedReportGuid,
						eventsink::kScanFolderGuid, eventsink::kServerOpGuid, eventsink::kSessionReportGuid}));
	EXPECT_TRUE(std::dynamic_pointer_cast<CFileOpEventSink>(m_sinks.at(eventsink::kFileOpGuid)));
}

TEST_F(EventsXMLSerializerTest, AbsentOptionalPartsTakeTheReadersDefaults)
{
	ASSERT_TRUE(readText(document("",
		ruleWithTargets("<ns1:target xsi:type=\"ns1:ExternalProcessEventTarget\" guid=\"p\" sinkID=\"s\">"
						"<ns1:cmdLine/></ns1:target>"
						"<ns1:target xsi:type=\"ns1:HttpSendEventTarget\" guid=\"h1\" sinkID=\"s\">"
						"<ns1:varIncList>U,,FILENAME, T</ns1:varIncList></ns1:target>"
						"<ns1:target xsi:type=\"ns1:HttpSendEventTarget\" guid=\"h2\" sinkID=\"s\">"
						"<ns1:varIncList/></ns1:target>"
						"<ns1:target xsi:type=\"ns1:HttpSendEventTarget\" guid=\"h3\" sinkID=\"s\"/>"
						"<ns1:target xsi:type=\"ns1:ScanFolderEventTarget\" guid=\"sc\" sinkID=\"s\"/>"),
		"<ns1:settings><ns1:emailEventTitle>t</ns1:emailEventTitle><ns1:emailIncludeOrigin>false"
		"</ns1:emailIncludeOrigin><ns1:emailIncludeDescription>false</ns1:emailIncludeDescription>"
		"<ns1:emailImageLogoPath/><ns1:includeEmailImageLogo>false</ns1:includeEmailImageLogo></ns1:settings>")));
	ASSERT_EQ(m_rules.size(), 1U);
	const CEventRule& rule = *m_rules[0];
	EXPECT_TRUE(rule.enabled);
	EXPECT_EQ(rule.lastExecuteTime.load(), 0);
	ASSERT_EQ(rule.targets.size(), 5U);
	EXPECT_EQ(std::dynamic_pointer_cast<CExternalProcessEventTarget>(rule.targets[0])->waitTimeSeconds, 60U);
	EXPECT_EQ(std::dynamic_pointer_cast<CHttpSendEventTarget>(rule.targets[1])->varIncList,
		(VariableIncludeList{L"U", L"FILENAME", L" T"}));
	EXPECT_EQ(std::dynamic_pointer_cast<CHttpSendEventTarget>(rule.targets[2])->varIncList, VariableIncludeList{L""});
	EXPECT_TRUE(std::dynamic_pointer_cast<CHttpSendEventTarget>(rule.targets[3])->varIncList.empty());
	EXPECT_EQ(std::dynamic_pointer_cast<CScanFolderEventTarget>(rule.targets[4])->transferSinkID,
		eventsink::kScanFolderGuid);
	EXPECT_TRUE(m_settings.emailIncludeSource && m_settings.emailIncludeType && m_settings.emailIncludeTime);
	EXPECT_FALSE(m_settings.emailIncludeOrigin);
}

TEST_F(EventsXMLSerializerTest, OlderAndUnknownFormsReadAsTheirSuccessorsOrAreDropped)
{
	const std::string mailSink = "<ns1:sink xsi:type=\"ns1:SmtpEventSink\" guid=\"{B}\" enable=\"true\">"
								 "<ns1:host>mail.example.net</ns1:host><ns1:port>25</ns1:port><ns1:useSmtpAuth>false"
								 "</ns1:useSmtpAuth><ns1:username>u</ns1:username><ns1:password>bm90IGNpcGhlcg==</ns1:password>"
								 "<ns1:fromName/><ns1:fromEmail/></ns1:sink>";
	const std::string otherMail = "<ns1:sink xsi:type=\"ns1:SmtpEventSink\" guid=\"{A}\" enable=\"true\">"
								  "<ns1:host>a</ns1:host><ns1:port>25</ns1:port><ns1:useSmtpAuth>false</ns1:useSmtpAuth>"
								  "<ns1:username/><ns1:password/><ns1:fromName/><ns1:fromEmail/></ns1:sink>";
	const std::string reportSink = "<ns1:sink xsi:type=\"ns1:SessionReportEventSink\" guid=\"{R}\" enable=\"true\">"
								   "<ns1:guidSmtpSink>{A}</ns1:guidSmtpSink></ns1:sink>";
	const std::string targets =
		"<ns1:target xsi:type=\"ns1:SmtpEventTarget\" guid=\"old-report\" sinkID=\"{SESSION_REPORT_EVENT_SINK_GUID}\">"
		"<ns1:emailList name=\"n\" email=\"e@example.net\"/></ns1:target>"
		"<ns1:target xsi:type=\"ns1:ServerOpEventTarget\" guid=\"dropped\" sinkID=\"s\" op=\"moveFile\" target=\"x\"/>"
		"<ns1:target guid=\"plain\" sinkID=\"s\"/>";
	const std::string plainRule = "<ns1:rule guid=\"plain-rule\" name=\"p\" filterMode=\"2\"><ns1:filters/><ns1:targets/></ns1:rule>";
	logtest::LogCapture capture(L"server");
	ASSERT_TRUE(readText(document(otherMail + mailSink + reportSink, ruleWithTargets(targets) + plainRule)));
	EXPECT_EQ(m_sinks.count(L"{R}"), 0U);
	const auto mail = std::dynamic_pointer_cast<CSmtpEventSink>(m_sinks.at(L"{B}"));
	ASSERT_TRUE(mail);
	EXPECT_TRUE(mail->smtpConfig.useSmtpAuth) << "a user name turns authentication on";
	EXPECT_FALSE(mail->smtpConfig.verifyHost);
	EXPECT_EQ(mail->smtpConfig.security, kSmtpSecurityNone);
	EXPECT_TRUE(mail->smtpConfig.password.empty());
	const auto warnings = capture.texts(log4cxx::Level::WARN_INT);
	ASSERT_EQ(warnings.size(), 1U);
	EXPECT_NE(warnings[0].find(L"{B}"), std::wstring::npos);

	ASSERT_EQ(m_rules.size(), 1U) << "a rule of no kind is dropped";
	ASSERT_EQ(m_rules[0]->targets.size(), 1U) << "actions of no kind are dropped";
	const auto report = std::dynamic_pointer_cast<CSessionReportEmailEventTarget>(m_rules[0]->targets[0]);
	ASSERT_TRUE(report);
	EXPECT_EQ(report->sinkID, eventsink::kSessionReportGuid);
	EXPECT_EQ(report->guidSmtpSink, L"{B}") << "without a configured default, the last mail sink in key order";
}

TEST_F(EventsXMLSerializerTest, TheOlderSessionReportGoesThroughTheConfiguredDefaultOrNoSink)
{
	const std::string mail = "<ns1:sink xsi:type=\"ns1:SmtpEventSink\" guid=\"{A}\" enable=\"true\"><ns1:host>a</ns1:host>"
							 "<ns1:port>25</ns1:port><ns1:useSmtpAuth>false</ns1:useSmtpAuth><ns1:username/><ns1:password/>"
							 "<ns1:fromName/><ns1:fromEmail/></ns1:sink>";
	const std::string later = std::string(mail).replace(mail.find("{A}"), 3, "{Z}");
	const std::string rule = ruleWithTargets("<ns1:target xsi:type=\"ns1:SmtpEventTarget\" guid=\"t\" "
											 "sinkID=\"{SESSION_REPORT_EVENT_SINK_GUID}\"/>");
	struct Case {
		const wchar_t* configured;
		std::string sinks;
		const wchar_t* through;
	};
	const Case cases[] = {
		{L"{A}", mail + later, L"{A}"},
		{L"", mail + later, L"{Z}"},
		{L"{Q}", mail + later, L"{Z}"},
		{L"", "", eventsink::kNoSmtpSinkAvailable},
	};
	for (const Case& c : cases) {
		m_defaultSmtp = c.configured;
		m_rules.clear();
		ASSERT_TRUE(readText(document(c.sinks, rule)));
		ASSERT_EQ(m_rules.size(), 1U);
		const auto report = std::dynamic_pointer_cast<CSessionReportEmailEventTarget>(m_rules[0]->targets.at(0));
		ASSERT_TRUE(report);
		EXPECT_EQ(report->guidSmtpSink, c.through) << convert::WideToUtf8(c.configured);
	}
}

TEST_F(EventsXMLSerializerTest, ReadingAppendsRulesAndKeepsTheFirstOfTwoSinksWithOneIdentifier)
{
	const std::string sink = "<ns1:sink xsi:type=\"ns1:ExternalProcessEventSink\" guid=\"{SERVER_OP_EVENT_SINK_GUID}\" "
							 "enable=\"true\"><ns1:exePath>first</ns1:exePath><ns1:workingDir/></ns1:sink>";
	const std::string second = std::string(sink).replace(sink.find("first"), 5, "second");
	const std::string doc = document(sink + second, ruleWithTargets(""));
	ASSERT_TRUE(readText(doc));
	ASSERT_TRUE(readText(doc));
	EXPECT_EQ(m_rules.size(), 2U);
	const auto process = std::dynamic_pointer_cast<CExternalProcessEventSink>(m_sinks.at(eventsink::kServerOpGuid));
	ASSERT_TRUE(process) << "a stored sink keeps a built-in identifier";
	EXPECT_EQ(process->exePath, L"first");
}

} // namespace
