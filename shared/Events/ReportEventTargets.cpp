#include "shared/Events/ReportEventTargets.h"

#include "shared/Common/StringUtil.h"

bool CSessionReportEmailEventTarget::usesSink(const std::wstring& sinkGuid) const
{
	return guidSmtpSink == sinkGuid || sinkID == sinkGuid;
}

bool CSessionReportEmailEventTarget::sameFields(const CSessionReportEmailEventTarget& other) const
{
	return CSmtpEventTarget::sameFields(other) && guidSmtpSink == other.guidSmtpSink;
}

std::wstring CSavedReportEmailEventTarget::getDescription() const
{
	return L"Generate Report: \"" + savedReportName + L"\" and send via " + smtpSinkName + L" to " +
	       describeEnvelope(envelope);
}

bool CSavedReportEmailEventTarget::usesSink(const std::wstring& sinkGuid) const
{
	return guidSmtpSink == sinkGuid || sinkID == sinkGuid;
}

bool CSavedReportEmailEventTarget::sameFields(const CSavedReportEmailEventTarget& other) const
{
	return CSmtpEventTarget::sameFields(other) && guidSmtpSink == other.guidSmtpSink &&
	       guidSavedReport == other.guidSavedReport && smtpSinkName == other.smtpSinkName &&
	       savedReportName == other.savedReportName;
}

void CSavedReportEmailEventTarget::setSavedReportGuid(const std::wstring& value)
{
	guidSavedReport = toLowerCase(value);
}
