#include "XmlSerializers/Events/EventTargetXmlMapping.h"

#include "XmlSerializers/Schema/SoapValue.h"
#include "XmlSerializers/XmlSerializers/XmlTranslator.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"
#include "shared/Events/EventSinks.h"
#include "shared/Events/EventTargets.h"
#include "shared/Events/ReportEventTargets.h"

#include <array>
#include <memory>
#include <optional>

using namespace serialize;

namespace eventsxml {

namespace {

// Domain server operations and their stored values; approving an account
// request has none.
struct ServerOpForm {
	std::int32_t op;
	ns1__ServerOpType stored;
};

constexpr std::array<ServerOpForm, 7> kServerOpForms{{
	{serverop::kDeleteUser, ns1__ServerOpType__deleteUser},
	{serverop::kDisableUser, ns1__ServerOpType__disableUser},
	{serverop::kDeleteGroup, ns1__ServerOpType__deleteGroup},
	{serverop::kDisableGroup, ns1__ServerOpType__disableGroup},
	{serverop::kRevokePublicShare, ns1__ServerOpType__revokePublicShare},
	{serverop::kWait, ns1__ServerOpType__wait},
	{serverop::kPerformBackup, ns1__ServerOpType__performBackup},
}};

std::optional<ns1__ServerOpType> storedServerOp(std::int32_t op)
{
	for (const ServerOpForm& form : kServerOpForms)
		if (form.op == op)
			return form.stored;
	return std::nullopt;
}

std::int32_t serverOpOfStored(ns1__ServerOpType stored)
{
	for (const ServerOpForm& form : kServerOpForms)
		if (form.stored == stored)
			return form.op;
	return serverop::kNone;
}

// A copy of the text held by the context, also when it is empty; null when
// the context is out of memory.
std::wstring* storedText(soap* ctx, const std::wstring& text)
{
	std::wstring* copy = soap_new_std__wstring(ctx);
	if (copy)
		*copy = text;
	return copy;
}

// An empty list is left out; one empty name is an empty element.
std::wstring* variableListToXml(soap* ctx, const VariableIncludeList& names, bool& failed)
{
	if (names.empty())
		return nullptr;
	std::wstring joined;
	for (std::size_t i = 0; i < names.size(); ++i) {
		if (i != 0)
			joined += L',';
		joined += names[i];
	}
	std::wstring* text = storedText(ctx, joined);
	failed = text == nullptr;
	return text;
}

// Absent: the list as constructed; present and empty: one empty name;
// otherwise the names between commas, empty pieces skipped, not trimmed.
void variableListFromXml(const std::wstring* text, VariableIncludeList& names)
{
	if (!text)
		return;
	names.clear();
	if (text->empty()) {
		names.emplace_back();
		return;
	}
	std::vector<std::wstring> pieces;
	tokenizeString(*text, pieces, L",");
	for (std::wstring& piece : pieces)
		if (!piece.empty())
			names.push_back(std::move(piece));
}

// Sets an optional text member; false when the context is out of memory.
bool setText(soap* ctx, std::wstring*& member, const std::wstring& value)
{
	member = storedText(ctx, value);
	return member != nullptr;
}

bool setFlag(soap* ctx, bool*& member, bool value)
{
	member = CXmlTranslator::getOptionalBool(ctx, value);
	return member != nullptr;
}

template <class Record>
bool pathsToXml(soap* ctx, const std::wstring& from, const std::wstring& to, Record& record)
{
	return setText(ctx, record.pathFrom, from) && setText(ctx, record.pathTo, to);
}

// The fields of the three mail kinds.
bool smtpFieldsToXml(soap* ctx, const CSmtpEventTarget& target, ns1__SmtpEventTarget& record)
{
	for (const CSmtpAddress& recipient : target.envelope.to) {
		ns1__EmailRecipient* item = soap_new_req_ns1__EmailRecipient(ctx, recipient.name, recipient.address);
		if (!item)
			return false;
		record.emailList.push_back(item);
	}
	if (!target.envelope.subject.empty() && !setText(ctx, record.subject, target.envelope.subject))
		return false;
	if (!target.body.empty() && !setText(ctx, record.body, target.body))
		return false;
	bool failed = false;
	record.varIncList = variableListToXml(ctx, target.varIncList, failed);
	if (failed)
		return false;
	return !target.doNotSendReportIfEmpty || setFlag(ctx, record.doNotSendReportIfEmpty, true);
}

// The mail record of the action's class; `sinkID` becomes the sending
// mail sink for a saved report.
ns1__SmtpEventTarget* smtpTargetToXml(soap* ctx, const CSmtpEventTarget& target, std::wstring& sinkID)
{
	ns1__SmtpEventTarget* record = nullptr;
	if (const auto* session = dynamic_cast<const CSessionReportEmailEventTarget*>(&target)) {
		auto* report = soap_new_ns1__SessionReportEmailEventTarget(ctx);
		if (report)
			report->guidSmtpSink = session->guidSmtpSink;
		record = report;
	} else if (const auto* saved = dynamic_cast<const CSavedReportEmailEventTarget*>(&target)) {
		auto* report = soap_new_ns1__SavedReportEmailEventTarget(ctx);
		if (report)
			report->guidSavedReport = saved->guidSavedReport;
		sinkID = saved->guidSmtpSink;
		record = report;
	} else {
		record = soap_new_ns1__SmtpEventTarget(ctx);
	}
	if (!record || !smtpFieldsToXml(ctx, target, *record))
		return nullptr;
	return record;
}

ns1__EventTarget* fileOpToXml(soap* ctx, const CFileOpEventTarget& target, bool& failed)
{
	if (target.op < kCopyFile || target.op > kUnzipFile) {
		XLOG_ERROR(loggers::server(), L"Events file write error : the file operation " << target.op << L" of action '"
		                                                                             << target.guid
		                                                                             << L"' has no stored form");
		ctx->error = SOAP_TYPE;
		failed = true;
		return nullptr;
	}
	auto* record = soap_new_ns1__FileOpEventTarget(ctx);
	failed = record == nullptr;
	if (failed)
		return nullptr;
	record->op = static_cast<ns1__FileOpType>(target.op);
	bool ok = setText(ctx, record->pathFrom, target.pathFrom);
	switch (target.op) {
	case kCopyFile:
		ok = ok && setText(ctx, record->pathTo, target.pathTo) &&
		     setFlag(ctx, record->failCopyIfExist, target.failCopyIfExist);
		break;
	case kMoveFile:
		ok = ok && setText(ctx, record->pathTo, target.pathTo) &&
		     setFlag(ctx, record->overwriteExistingOnMove, target.overwriteExistingOnMove);
		break;
	case kCreateDir:
		ok = ok && setFlag(ctx, record->createIntermediateFolders, target.createIntermediateFolders);
		break;
	case kZipFile:
	case kUnzipFile:
		ok = ok && setText(ctx, record->pathTo, target.pathTo);
		break;
	default:
		break;
	}
	failed = !ok;
	return ok ? record : nullptr;
}

ns1__EventTarget* scanFolderToXml(soap* ctx, const CScanFolderEventTarget& target, bool& failed)
{
	auto* record = soap_new_ns1__ScanFolderEventTarget(ctx);
	bool ok = record && setText(ctx, record->pathFrom, target.pathFrom) &&
	          setText(ctx, record->searchFilter, target.searchFilter) &&
	          setText(ctx, record->transferSinkID, target.transferSinkID) &&
	          setFlag(ctx, record->recurseFolders, target.recurseFolders) &&
	          setFlag(ctx, record->abortOnFail, target.abortOnFail);
	if (ok && target.failIf != 0) {
		record->failIf = soapvalue::newValue(ctx, static_cast<int>(target.failIf));
		ok = record->failIf != nullptr;
	}
	failed = !ok;
	return ok ? record : nullptr;
}

ns1__EventTarget* serverOpToXml(soap* ctx, const CServerOpEventTarget& target, bool& failed)
{
	const std::optional<ns1__ServerOpType> stored = storedServerOp(target.op);
	if (!stored) {
		XLOG_WARN(loggers::server(), L"The server operation '" << getServerOpName(target.op) << L"' of action '"
		                                                      << target.guid
		                                                      << L"' has no stored form and is not saved");
		return nullptr;
	}
	auto* record = soap_new_ns1__ServerOpEvtTarget(ctx);
	failed = record == nullptr;
	if (failed)
		return nullptr;
	record->op = *stored;
	record->target = target.target;
	return record;
}

// The record of one action by its class, without its failure action; null
// for a class of no stored kind (failed false) or on failure (failed true).
ns1__EventTarget* targetRecord(soap* ctx, const CEventTarget& target, std::wstring& sinkID, bool& failed)
{
	failed = false;
	if (const auto* mail = dynamic_cast<const CSmtpEventTarget*>(&target)) {
		ns1__EventTarget* record = smtpTargetToXml(ctx, *mail, sinkID);
		failed = record == nullptr;
		return record;
	}
	if (const auto* process = dynamic_cast<const CExternalProcessEventTarget*>(&target)) {
		auto* record = soap_new_ns1__ExternalProcessEventTarget(ctx);
		if (record) {
			record->cmdLine = process->cmdLine;
			if (process->waitTimeSeconds != 0)
				record->waitTimeSeconds = soapvalue::newValue(ctx, static_cast<unsigned int>(process->waitTimeSeconds));
		}
		failed = !record || (process->waitTimeSeconds != 0 && !record->waitTimeSeconds);
		return failed ? nullptr : record;
	}
	if (const auto* http = dynamic_cast<const CHttpSendEventTarget*>(&target)) {
		auto* record = soap_new_ns1__HttpSendEventTarget(ctx);
		failed = record == nullptr;
		if (record)
			record->varIncList = variableListToXml(ctx, http->varIncList, failed);
		if (!failed && !http->extraParameters.empty())
			failed = !setText(ctx, record->extraParameters, http->extraParameters);
		return failed ? nullptr : record;
	}
	if (const auto* transfer = dynamic_cast<const CTransferEventTarget*>(&target)) {
		auto* record = soap_new_ns1__TransferEventTarget(ctx);
		failed = !record || !pathsToXml(ctx, transfer->pathFrom, transfer->pathTo, *record);
		return failed ? nullptr : record;
	}
	if (const auto* scan = dynamic_cast<const CScanFolderEventTarget*>(&target))
		return scanFolderToXml(ctx, *scan, failed);
	if (const auto* retrieve = dynamic_cast<const CRetrieveEventTarget*>(&target)) {
		auto* record = soap_new_ns1__RetrieveEventTarget(ctx);
		failed = !record || !pathsToXml(ctx, retrieve->pathFrom, retrieve->pathTo, *record);
		return failed ? nullptr : record;
	}
	if (const auto* fileOp = dynamic_cast<const CFileOpEventTarget*>(&target))
		return fileOpToXml(ctx, *fileOp, failed);
	if (const auto* serverOp = dynamic_cast<const CServerOpEventTarget*>(&target))
		return serverOpToXml(ctx, *serverOp, failed);
	return nullptr;
}

// One action with its identifiers; its stop flag and failure action are
// the caller's.
ns1__EventTarget* targetToXml(soap* ctx, const CEventTarget& target, bool& failed)
{
	std::wstring sinkID = target.sinkID;
	ns1__EventTarget* record = targetRecord(ctx, target, sinkID, failed);
	if (!record)
		return nullptr;
	record->guid = target.guid;
	record->sinkID = sinkID;
	return record;
}

void smtpFieldsFromXml(const ns1__SmtpEventTarget& record, CSmtpEventTarget& target)
{
	CSmtpEnvelope envelope;
	for (const ns1__EmailRecipient* recipient : record.emailList)
		if (recipient)
			envelope.to.emplace_back(recipient->name, recipient->email);
	envelope.subject = CXmlTranslator::getString(record.subject);
	target.body = CXmlTranslator::getString(record.body);
	variableListFromXml(record.varIncList, target.varIncList);
	target.doNotSendReportIfEmpty = record.doNotSendReportIfEmpty && *record.doNotSendReportIfEmpty;
	target.envelope = std::move(envelope);
}

template <class Target, class Record>
EventTargetPtr pathTargetFromXml(const Record& record)
{
	auto target = std::make_shared<Target>();
	if (record.pathFrom)
		target->pathFrom = *record.pathFrom;
	if (record.pathTo)
		target->pathTo = *record.pathTo;
	return target;
}

EventTargetPtr mailTargetFromXml(const ns1__SmtpEventTarget& record, const CTargetReadContext& context)
{
	switch (record.soap_type()) {
	case SOAP_TYPE_serialize_ns1__SessionReportEmailEventTarget: {
		auto target = std::make_shared<CSessionReportEmailEventTarget>();
		smtpFieldsFromXml(record, *target);
		target->guidSmtpSink = static_cast<const ns1__SessionReportEmailEventTarget&>(record).guidSmtpSink;
		return target;
	}
	case SOAP_TYPE_serialize_ns1__SavedReportEmailEventTarget: {
		auto target = std::make_shared<CSavedReportEmailEventTarget>();
		smtpFieldsFromXml(record, *target);
		target->setSavedReportGuid(static_cast<const ns1__SavedReportEmailEventTarget&>(record).guidSavedReport);
		target->guidSmtpSink = record.sinkID;
		const auto found = context.sinks.find(record.sinkID);
		if (found != context.sinks.end())
			if (const auto* mailSink = dynamic_cast<const CSmtpEventSink*>(found->second.get()))
				target->smtpSinkName = mailSink->getEmailUsingText();
		return target;
	}
	default:
		break;
	}
	if (record.sinkID == eventsink::kSessionReportGuid) {
		// The older form of a session report: a mail action of the report
		// sink, sent through the default mail sink.
		auto target = std::make_shared<CSessionReportEmailEventTarget>();
		smtpFieldsFromXml(record, *target);
		target->guidSmtpSink =
			context.defaultSmtpSinkGuid.empty() ? eventsink::kNoSmtpSinkAvailable : context.defaultSmtpSinkGuid;
		return target;
	}
	auto target = std::make_shared<CSmtpEventTarget>();
	smtpFieldsFromXml(record, *target);
	return target;
}

EventTargetPtr fileOpFromXml(const ns1__FileOpEventTarget& record)
{
	auto target = std::make_shared<CFileOpEventTarget>();
	target->op = static_cast<std::int32_t>(record.op);
	if (record.pathFrom)
		target->pathFrom = *record.pathFrom;
	if (record.pathTo)
		target->pathTo = *record.pathTo;
	if (record.failCopyIfExist)
		target->failCopyIfExist = *record.failCopyIfExist;
	if (record.overwriteExistingOnMove)
		target->overwriteExistingOnMove = *record.overwriteExistingOnMove;
	target->createIntermediateFolders = record.createIntermediateFolders && *record.createIntermediateFolders;
	return target;
}

EventTargetPtr scanFolderFromXml(const ns1__ScanFolderEventTarget& record)
{
	auto target = std::make_shared<CScanFolderEventTarget>();
	if (record.pathFrom)
		target->pathFrom = *record.pathFrom;
	if (record.searchFilter)
		target->searchFilter = *record.searchFilter;
	if (record.recurseFolders)
		target->recurseFolders = *record.recurseFolders;
	if (record.abortOnFail)
		target->abortOnFail = *record.abortOnFail;
	if (record.failIf)
		target->failIf = *record.failIf;
	if (record.transferSinkID)
		target->transferSinkID = *record.transferSinkID;
	return target;
}

// The action a record stands for, by its kind, without identifiers; null
// for a record of no kind that the server runs.
EventTargetPtr targetOfRecord(const ns1__EventTarget& record, const CTargetReadContext& context)
{
	switch (record.soap_type()) {
	case SOAP_TYPE_serialize_ns1__SmtpEventTarget:
	case SOAP_TYPE_serialize_ns1__SessionReportEmailEventTarget:
	case SOAP_TYPE_serialize_ns1__SavedReportEmailEventTarget:
		return mailTargetFromXml(static_cast<const ns1__SmtpEventTarget&>(record), context);
	case SOAP_TYPE_serialize_ns1__ExternalProcessEventTarget: {
		const auto& process = static_cast<const ns1__ExternalProcessEventTarget&>(record);
		auto target = std::make_shared<CExternalProcessEventTarget>();
		target->cmdLine = process.cmdLine;
		// Absent: one minute, not the constructor's two.
		target->waitTimeSeconds = process.waitTimeSeconds ? *process.waitTimeSeconds : 60;
		return target;
	}
	case SOAP_TYPE_serialize_ns1__HttpSendEventTarget: {
		const auto& http = static_cast<const ns1__HttpSendEventTarget&>(record);
		auto target = std::make_shared<CHttpSendEventTarget>();
		variableListFromXml(http.varIncList, target->varIncList);
		target->extraParameters = CXmlTranslator::getString(http.extraParameters);
		return target;
	}
	case SOAP_TYPE_serialize_ns1__FileOpEventTarget:
		return fileOpFromXml(static_cast<const ns1__FileOpEventTarget&>(record));
	case SOAP_TYPE_serialize_ns1__ServerOpEvtTarget: {
		const auto& op = static_cast<const ns1__ServerOpEvtTarget&>(record);
		auto target = std::make_shared<CServerOpEventTarget>();
		target->op = serverOpOfStored(op.op);
		target->target = op.target;
		return target;
	}
	case SOAP_TYPE_serialize_ns1__TransferEventTarget:
		return pathTargetFromXml<CTransferEventTarget>(static_cast<const ns1__TransferEventTarget&>(record));
	case SOAP_TYPE_serialize_ns1__RetrieveEventTarget:
		return pathTargetFromXml<CRetrieveEventTarget>(static_cast<const ns1__RetrieveEventTarget&>(record));
	case SOAP_TYPE_serialize_ns1__ScanFolderEventTarget:
		return scanFolderFromXml(static_cast<const ns1__ScanFolderEventTarget&>(record));
	default:
		return nullptr;
	}
}

// One action with its identifiers; a saved report keeps its own sink.
EventTargetPtr targetFromXml(const ns1__EventTarget& record, const CTargetReadContext& context)
{
	EventTargetPtr target = targetOfRecord(record, context);
	if (!target)
		return nullptr;
	target->guid = record.guid;
	if (record.soap_type() != SOAP_TYPE_serialize_ns1__SavedReportEmailEventTarget)
		target->sinkID = record.sinkID;
	return target;
}

} // namespace

bool targetsToXml(soap* ctx, const EventTargetList& targets, ns1__EventTargetList& out)
{
	out.target.reserve(targets.size());
	for (const EventTargetPtr& target : targets) {
		if (!target)
			continue;
		bool failed = false;
		ns1__EventTarget* record = targetToXml(ctx, *target, failed);
		if (failed)
			return false;
		if (!record)
			continue;
		if (target->stopOnFailure && !setFlag(ctx, record->stopOnFailure, true))
			return false;
		if (target->failureTarget) {
			// One level: the failure action's own stop flag and failure
			// action are not stored.
			record->failureTarget = targetToXml(ctx, *target->failureTarget, failed);
			if (failed)
				return false;
		}
		out.target.push_back(record);
	}
	return true;
}

EventTargetList targetsFromXml(const ns1__EventTargetList& list, const CTargetReadContext& context)
{
	EventTargetList targets;
	targets.reserve(list.target.size());
	for (const ns1__EventTarget* record : list.target) {
		if (!record)
			continue;
		EventTargetPtr target = targetFromXml(*record, context);
		if (!target)
			continue;
		target->stopOnFailure = record->stopOnFailure && *record->stopOnFailure;
		if (record->failureTarget)
			target->failureTarget = targetFromXml(*record->failureTarget, context);
		targets.push_back(std::move(target));
	}
	return targets;
}

} // namespace eventsxml
