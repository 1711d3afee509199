#include "shared/Events/EventTargets.h"

#include "shared/Common/StringUtil.h"

#include <array>

namespace {

// ", and include ..." from the list of included variables.
std::wstring describeIncludedVariables(const VariableIncludeList& names)
{
	if (names.empty())
		return L", and include all variables";
	if (names.size() == 1 && names.front().empty())
		return L", and include no variables";
	return L", and include variables " + joinStrings(names, L",");
}

std::wstring quoted(const std::wstring& text)
{
	return L"'" + text + L"'";
}

} // namespace

std::wstring describeEnvelope(const CSmtpEnvelope& envelope)
{
	std::wstring text = envelope.to.empty() ? L"no one" : formatAddressList(envelope.to);
	if (!envelope.cc.empty())
		text += L", copied to " + formatAddressList(envelope.cc);
	if (!envelope.bcc.empty())
		text += L", blind copied to " + formatAddressList(envelope.bcc);
	if (envelope.subject.empty())
		text += L" with the default subject";
	else
		text += L" with subject \"" + envelope.subject + L"\"";
	return text;
}

std::wstring CSmtpEventTarget::getDescription() const
{
	std::wstring text = describeEnvelope(envelope) + describeIncludedVariables(varIncList);
	if (!body.empty())
		text += L", and include custom body message";
	if (doNotSendReportIfEmpty)
		text += L", but do not send if empty";
	return text;
}

bool CSmtpEventTarget::sameFields(const CSmtpEventTarget& other) const
{
	return baseEquals(other) && envelope == other.envelope && varIncList == other.varIncList &&
	       doNotSendReportIfEmpty == other.doNotSendReportIfEmpty && body == other.body;
}

std::wstring CExternalProcessEventTarget::getDescription() const
{
	std::wstring text;
	if (!cmdLine.empty())
		text = L"\"" + cmdLine + L"\"";
	return text + L", max wait " + std::to_wstring(waitTimeSeconds) + L" seconds";
}

bool CExternalProcessEventTarget::sameFields(const CExternalProcessEventTarget& other) const
{
	return baseEquals(other) && cmdLine == other.cmdLine && waitTimeSeconds == other.waitTimeSeconds;
}

std::wstring CHttpSendEventTarget::getDescription() const
{
	std::wstring text;
	if (!extraParameters.empty())
		text = L" with extra parameters \"" + extraParameters + L"\"";
	return text + describeIncludedVariables(varIncList);
}

bool CHttpSendEventTarget::sameFields(const CHttpSendEventTarget& other) const
{
	return baseEquals(other) && extraParameters == other.extraParameters && varIncList == other.varIncList;
}

std::wstring getFileOpName(std::int32_t op)
{
	static const std::array<const wchar_t*, 7> names = {L"Copy",           L"Move",     L"Delete file",
	                                                    L"Create directory", L"Delete directory", L"Zip file",
	                                                    L"Unzip file"};
	if (op < 0 || op >= static_cast<std::int32_t>(names.size()))
		return std::wstring();
	return names[static_cast<std::size_t>(op)];
}

std::wstring CFileOpEventTarget::describe(const std::wstring& from, const std::wstring& to) const
{
	std::wstring text = getFileOpName(op) + L" '" + from;
	switch (op) {
	case kCopyFile:
		text += L"' to " + quoted(to);
		if (failCopyIfExist)
			text += L" and fail if the destination exists";
		break;
	case kMoveFile:
		text += L"' to " + quoted(to);
		if (overwriteExistingOnMove)
			text += L" and overwrite the destination file";
		break;
	case kCreateDir:
		text += L"'";
		if (createIntermediateFolders)
			text += L" and intermediate directories";
		break;
	case kZipFile:
	case kUnzipFile:
		text += L"' to " + quoted(to);
		break;
	default:
		text += L"'";
		break;
	}
	return text;
}

std::wstring CFileOpEventTarget::getDescription() const
{
	return describe(pathFrom, pathTo);
}

bool CFileOpEventTarget::sameFields(const CFileOpEventTarget& other) const
{
	return baseEquals(other) && op == other.op && pathFrom == other.pathFrom && pathTo == other.pathTo &&
	       failCopyIfExist == other.failCopyIfExist && overwriteExistingOnMove == other.overwriteExistingOnMove &&
	       createIntermediateFolders == other.createIntermediateFolders;
}

std::wstring getServerOpName(std::int32_t op)
{
	static const std::array<const wchar_t*, 8> names = {
		L"Delete User",
		L"Disable User",
		L"Delete Group",
		L"Disable Group",
		L"Approve Account Request",
		L"Revoke a Public Share",
		L"Wait for the specified number of seconds",
		L"Create a backup file of the server configuration"};
	if (op < serverop::kDeleteUser || op > serverop::kPerformBackup)
		return std::wstring();
	return names[static_cast<std::size_t>(op - 1)];
}

std::wstring CServerOpEventTarget::describe(const std::wstring& parameter) const
{
	if (op == serverop::kWait)
		return L" Wait for " + quoted(parameter) + L" seconds";
	if (op < serverop::kDeleteUser || op > serverop::kPerformBackup)
		return std::wstring();
	return getServerOpName(op) + L" " + quoted(parameter);
}

std::wstring CServerOpEventTarget::getDescription() const
{
	return describe(target);
}

bool CServerOpEventTarget::sameFields(const CServerOpEventTarget& other) const
{
	return baseEquals(other) && op == other.op && target == other.target;
}

namespace {

std::wstring describeTransferPaths(const std::wstring& pathFrom, const std::wstring& pathTo)
{
	std::wstring text = L"/" + pathTo;
	if (!pathFrom.empty())
		text += L" from " + pathFrom;
	return text;
}

} // namespace

std::wstring CTransferEventTarget::getDescription() const
{
	return describeTransferPaths(pathFrom, pathTo);
}

bool CTransferEventTarget::sameFields(const CTransferEventTarget& other) const
{
	return baseEquals(other) && pathFrom == other.pathFrom && pathTo == other.pathTo;
}

std::wstring CRetrieveEventTarget::getDescription() const
{
	return describeTransferPaths(pathFrom, pathTo);
}

bool CRetrieveEventTarget::sameFields(const CRetrieveEventTarget& other) const
{
	return baseEquals(other) && pathFrom == other.pathFrom && pathTo == other.pathTo;
}

std::wstring CScanFolderEventTarget::getDescription() const
{
	std::wstring text = L"Scanning for files from /" + pathFrom;
	if (recurseFolders)
		text += L" recursively";
	return text;
}

bool CScanFolderEventTarget::sameFields(const CScanFolderEventTarget& other) const
{
	return baseEquals(other) && pathFrom == other.pathFrom && searchFilter == other.searchFilter &&
	       recurseFolders == other.recurseFolders && abortOnFail == other.abortOnFail && failIf == other.failIf &&
	       transferSinkID == other.transferSinkID;
}
