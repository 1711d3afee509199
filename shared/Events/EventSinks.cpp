#include "shared/Events/EventSinks.h"

#include "shared/Common/xlogger.h"
#include "shared/Events/EventTargets.h"

namespace {

log4cxx::LoggerPtr sinksLogger()
{
	return log4cxx::XLogger::getLogger(L"server.events");
}

std::wstring inQuotes(const std::wstring& text)
{
	return L"\"" + text + L"\"";
}

} // namespace

EventSinkResult CUnavailableEventSink::sendEvent(const CSystemEvent& /*event*/, EventTargetPtr /*target*/,
                                                 const std::wstring& ruleName,
                                                 const EventVariableList& /*ruleVariables*/,
                                                 const EventSinkMap& /*sinks*/)
{
	XLOG_WARN(sinksLogger(), L"Rule '" << ruleName << L"': the action \"" << name << L"\" is not available yet");
	return {false, SystemEventList(), FAIL_NEVER};
}

std::wstring CSmtpEventSink::getActionText() const
{
	return labelPrefix() + L"Send email through " + inQuotes(smtpConfig.host) + L" to ";
}

std::wstring CSmtpEventSink::getSummaryText() const
{
	return labelPrefix() + smtpConfig.host;
}

std::wstring CSmtpEventSink::getEmailUsingText() const
{
	return L"email using " + labelPrefix() + inQuotes(smtpConfig.host);
}

std::wstring CHttpSendEventSink::getUrlText() const
{
	return (useSSL ? L"https://" : L"http://") + host + L":" + std::to_wstring(port) + path;
}

std::wstring CHttpSendEventSink::getActionText() const
{
	return labelPrefix() + L"Send POST to " + inQuotes(getUrlText());
}

std::wstring CHttpSendEventSink::getSummaryText() const
{
	return labelPrefix() + getUrlText();
}

std::wstring CTransferEventSink::getUrlText() const
{
	std::wstring text = protocol + L"://";
	if (!username.empty())
		text += username + L"@";
	text += server;
	if (custPort)
		text += L":" + std::to_wstring(port);
	if (!path.empty())
		text += L"/" + path;
	return text;
}

std::wstring CTransferEventSink::getActionText() const
{
	return labelPrefix() + L"Send file to " + inQuotes(getUrlText());
}

std::wstring CTransferEventSink::getSummaryText() const
{
	return labelPrefix() + getUrlText();
}

std::wstring CTransferEventSink::getTargetDescription(EventTargetPtr target, EventSinkMap sinks) const
{
	if (const auto* send = dynamic_cast<const CTransferEventTarget*>(target.get())) {
		std::wstring text = labelPrefix() + L"Send file to " + inQuotes(getUrlText() + L"/" + send->pathTo);
		if (!send->pathFrom.empty())
			text += L" from " + inQuotes(send->pathFrom);
		return text;
	}
	if (const auto* get = dynamic_cast<const CRetrieveEventTarget*>(target.get())) {
		std::wstring text = labelPrefix() + L"Get file from " + inQuotes(getUrlText() + L"/" + get->pathFrom);
		if (!get->pathTo.empty())
			text += L" to " + inQuotes(get->pathTo);
		return text;
	}
	return CEventSink::getTargetDescription(std::move(target), std::move(sinks));
}

std::wstring CExternalProcessEventSink::getActionText() const
{
	return labelPrefix() + L"Launch the process " + inQuotes(exePath);
}

std::wstring CExternalProcessEventSink::getSummaryText() const
{
	return labelPrefix() + exePath;
}

std::wstring CScanFolderEventSink::getActionText() const
{
	return labelPrefix() + L"Scanning folder";
}

std::wstring CScanFolderEventSink::eventsinkGuid()
{
	return eventsink::kScanFolderGuid;
}

std::wstring CServerOpEventSink::eventsinkGuid()
{
	return eventsink::kServerOpGuid;
}

std::wstring CSessionReportEventSink::eventsinkGuid()
{
	return eventsink::kSessionReportGuid;
}

std::wstring CSavedReportEventSink::eventsinkGuid()
{
	return eventsink::kSavedReportGuid;
}
