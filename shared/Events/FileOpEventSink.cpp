#include "shared/Events/FileOpEventSink.h"

#include "shared/Common/xlogger.h"
#include "shared/Events/EventTargets.h"
#include "shared/Events/LocalActionPath.h"
#include "shared/Events/LocalFileOperations.h"

namespace {

log4cxx::LoggerPtr fileOpLogger()
{
	return log4cxx::XLogger::getLogger(L"server.events");
}

// Whether the operation writes to its destination path.
bool usesDestination(std::int32_t op)
{
	return op == kCopyFile || op == kMoveFile || op == kZipFile || op == kUnzipFile;
}

} // namespace

CFileOpEventSink::CFileOpEventSink(std::wstring sinkGuid) : CEventSink(std::move(sinkGuid), L"File Operation") {}

std::wstring CFileOpEventSink::defaultGuid()
{
	return eventsink::kFileOpGuid;
}

EventSinkResult CFileOpEventSink::sendEvent(const CSystemEvent& event, EventTargetPtr target,
                                            const std::wstring& ruleName, const EventVariableList& ruleVariables,
                                            const EventSinkMap& /*sinks*/)
{
	const auto* action = dynamic_cast<const CFileOpEventTarget*>(target.get());
	if (action == nullptr)
		return {false, SystemEventList(), FAIL_NEVER};

	const ResolvedEventVariables variables = resolveEventVariables(event.variables, ruleVariables);
	const LocalActionPath from = expandLocalActionPath(action->pathFrom, variables);
	const LocalActionPath to = usesDestination(action->op) ? expandLocalActionPath(action->pathTo, variables)
	                                                       : LocalActionPath{true, std::wstring(), std::wstring()};
	std::wstring source = from.path;
	std::wstring destination = to.path;
	std::wstring reason;
	bool succeeded = false;
	if (!from.ok)
		reason = from.reason;
	else if (!to.ok)
		reason = to.reason;
	else
		succeeded = runOperation(*action, source, destination, reason);

	const std::wstring description = action->describe(source.empty() ? action->pathFrom : source,
	                                                  destination.empty() ? action->pathTo : destination);
	if (succeeded)
		XLOG_INFO(fileOpLogger(), L"Rule '" << ruleName << L"': " << description << L" executed successfully");
	else
		XLOG_WARN(fileOpLogger(), L"Rule '" << ruleName << L"': " << description << L" failed: " << reason);
	return {succeeded, SystemEventList(), FAIL_NEVER};
}

bool CFileOpEventSink::runOperation(const CFileOpEventTarget& action, const std::wstring& source,
                                    std::wstring& destination, std::wstring& reason)
{
	if (source.empty()) {
		reason = L"No source path";
		return false;
	}
	switch (action.op) {
	case kCopyFile:
		destination = localfileop::resolveCopyDestination(source, destination);
		return localfileop::copyFile(source, destination, action.failCopyIfExist, reason);
	case kMoveFile:
		destination = localfileop::resolveCopyDestination(source, destination);
		return localfileop::moveFile(source, destination, action.overwriteExistingOnMove, reason);
	case kDeleteFile:
		return localfileop::deleteFile(source, reason);
	case kCreateDir:
		return localfileop::createDirectory(source, action.createIntermediateFolders, reason);
	case kDeleteDir:
		return localfileop::deleteDirectory(source, reason);
	case kZipFile:
		return localfileop::zipItem(source, destination, reason);
	case kUnzipFile:
		return localfileop::unzipArchive(source, destination, reason);
	default:
		return false;
	}
}
