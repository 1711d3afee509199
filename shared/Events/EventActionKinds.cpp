#include "shared/Events/EventActionKinds.h"

#include "shared/Events/EventSinkLookup.h"
#include "shared/Events/EventTargets.h"
#include "shared/Events/FileOpEventSink.h"
#include "shared/Events/ReportEventTargets.h"
#include "shared/Events/SystemEvent.h"

#include <algorithm>
#include <array>

namespace {

template <typename Kind, typename Object>
const Kind* as(const Object* object)
{
	return dynamic_cast<const Kind*>(object);
}

// Whether the sink lists or transfers files for the send, get and scan kinds.
bool transfersFiles(const CEventSink* sink)
{
	return as<CScanFolderEventSink>(sink) != nullptr || as<CTransferEventSink>(sink) != nullptr;
}

// Whether the sink offers itself for the kind.
bool sinkOffersKind(const CEventSink& sink, std::int32_t kind, std::int32_t ruleType)
{
	using namespace actionkind;
	if (as<CSmtpEventSink>(&sink))
		return kind == kEmail || kind == kSessionReport || kind == kSavedReport;
	if (as<CExternalProcessEventSink>(&sink))
		return kind == kExternalProcess;
	if (as<CHttpSendEventSink>(&sink))
		return kind == kHttpPost;
	if (const auto* transfer = as<CTransferEventSink>(&sink)) {
		return kind == kSendFile || kind == kGetFile ||
		       (kind == kScanFolder && (transfer->protocol == L"ftp" || transfer->protocol == L"ftps"));
	}
	if (as<CScanFolderEventSink>(&sink))
		return kind == kScanFolder || ((kind == kSendFile || kind == kGetFile) && ruleType == eventtype::kFileScanned);
	return false;
}

ActionChoice choiceFor(const CEventSink& sink, std::int32_t kind)
{
	if (as<CScanFolderEventSink>(&sink) && kind != actionkind::kScanFolder)
		return {L"From {{TARGETGUID}}", sink.guid};
	return {sink.getSummaryText(), sink.guid};
}

void sortAndDropRepeats(ActionChoiceList& choices)
{
	ActionChoiceList unique;
	for (const ActionChoice& choice : choices) {
		const std::wstring key = choice.first + choice.second;
		const bool seen = std::any_of(unique.begin(), unique.end(),
		                              [&](const ActionChoice& kept) { return kept.first + kept.second == key; });
		if (!seen)
			unique.push_back(choice);
	}
	std::stable_sort(unique.begin(), unique.end(), [](const ActionChoice& a, const ActionChoice& b) {
		return a.first + a.second > b.first + b.second;
	});
	choices = std::move(unique);
}

} // namespace

std::wstring getActionTypeName(std::uint32_t kind)
{
	static const std::array<const wchar_t*, 10> names = {
		L"Email Event Notification", L"Launch an Executable", L"Launch File Operation", L"Launch Server Operation",
		L"Send HTTP POST",           L"Email Session Report", L"Send a File",           L"Get a File",
		L"Email Saved Report",       L"Scan a Folder"};
	return kind < names.size() ? names[kind] : std::wstring();
}

std::vector<std::int32_t> getActionTypesForRule(std::int32_t ruleType)
{
	using namespace actionkind;
	std::vector<std::int32_t> kinds{kEmail};
	if (ruleType == eventtype::kLogoff)
		kinds.push_back(kSessionReport);
	if (ruleType == eventtype::kTimer) {
		kinds.push_back(kSavedReport);
		kinds.push_back(kScanFolder);
	}
	for (const std::int32_t kind : {kExternalProcess, kFileOperation, kServerOperation, kHttpPost, kSendFile, kGetFile})
		kinds.push_back(kind);
	return kinds;
}

std::pair<std::int32_t, std::wstring> getActionType(const EventSinkMap& sinks, const EventTargetPtr& action)
{
	using namespace actionkind;
	const CEventTarget* target = action.get();
	if (target == nullptr)
		return {kUnknown, std::wstring()};
	const auto* scan = as<CScanFolderEventTarget>(target);
	const EventSinkPtr found = findEventSink(sinks, scan ? scan->getTransferSinkID() : target->sinkID);
	const CEventSink* sink = found.get();
	if (sink == nullptr)
		return {kUnknown, std::wstring()};

	if (as<CSmtpEventSink>(sink) && as<CSmtpEventTarget>(target))
		return {kEmail, sink->guid};
	if (const auto* saved = as<CSavedReportEmailEventTarget>(target); saved && as<CSavedReportEventSink>(sink))
		return {kSavedReport, saved->guidSmtpSink};
	if (as<CSessionReportEventSink>(sink)) {
		if (const auto* session = as<CSessionReportEmailEventTarget>(target))
			return {kSessionReport, session->guidSmtpSink};
		if (as<CSmtpEventTarget>(target))
			return {kSessionReport, eventsink::kSessionReportGuid};
		return {kUnknown, std::wstring()};
	}
	if (as<CExternalProcessEventTarget>(target) && as<CExternalProcessEventSink>(sink))
		return {kExternalProcess, sink->guid};
	if (as<CHttpSendEventTarget>(target) && as<CHttpSendEventSink>(sink))
		return {kHttpPost, sink->guid};
	if (const auto* fileOp = as<CFileOpEventTarget>(target); fileOp && as<CFileOpEventSink>(sink))
		return {kFileOperation, std::to_wstring(fileOp->op)};
	if (const auto* serverOp = as<CServerOpEventTarget>(target); serverOp && as<CServerOpEventSink>(sink))
		return {kServerOperation, std::to_wstring(serverOp->op)};
	if (as<CTransferEventTarget>(target) && transfersFiles(sink))
		return {kSendFile, sink->guid};
	if (scan && transfersFiles(sink))
		return {kScanFolder, sink->guid};
	if (as<CRetrieveEventTarget>(target) && transfersFiles(sink))
		return {kGetFile, sink->guid};
	return {kUnknown, std::wstring()};
}

ActionChoiceList getActionChoices(std::int32_t kind, std::int32_t ruleType, const EventSinkMap& sinks)
{
	ActionChoiceList choices;
	if (kind == actionkind::kFileOperation) {
		for (std::int32_t op = kCopyFile; op <= kUnzipFile; ++op)
			choices.emplace_back(getFileOpName(op), std::to_wstring(op));
	} else if (kind == actionkind::kServerOperation) {
		for (const std::int32_t op : {serverop::kDeleteUser, serverop::kDisableUser, serverop::kDeleteGroup,
		                              serverop::kDisableGroup, serverop::kWait, serverop::kPerformBackup})
			choices.emplace_back(getServerOpName(op), std::to_wstring(op));
		if (ruleType == eventtype::kPublicFileShared || ruleType == eventtype::kPublicFileTransfer)
			choices.emplace_back(getServerOpName(serverop::kRevokePublicShare),
			                     std::to_wstring(serverop::kRevokePublicShare));
	} else {
		for (const auto& [guid, sink] : sinks) {
			if (sink && sinkOffersKind(*sink, kind, ruleType))
				choices.push_back(choiceFor(*sink, kind));
		}
	}
	sortAndDropRepeats(choices);
	return choices;
}
