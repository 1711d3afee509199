#pragma once
// The two e-mail actions that mail reports: a session report at logoff and
// a saved report query's result. Both are e-mail actions that also name
// the mail sink through which the report leaves.

#include "shared/Events/EventTargets.h"

#include <string>

// E-mail a session report; sinkID is the session report sink's id.
class CSessionReportEmailEventTarget : public CEventTargetCRTP<CSessionReportEmailEventTarget, CSmtpEventTarget> {
public:
	CSessionReportEmailEventTarget() { sinkID = eventsink::kSessionReportGuid; }
	bool usesSink(const std::wstring& sinkGuid) const override;
	bool sameFields(const CSessionReportEmailEventTarget& other) const;

	std::wstring getSmtpSinkGuid() const { return guidSmtpSink; }
	void setSmtpSinkGuid(const std::wstring& value) { guidSmtpSink = value; }

	std::wstring guidSmtpSink;
};

// E-mail the result of a saved report query; sinkID is the saved report
// sink's id.
class CSavedReportEmailEventTarget : public CEventTargetCRTP<CSavedReportEmailEventTarget, CSmtpEventTarget> {
public:
	CSavedReportEmailEventTarget() { sinkID = eventsink::kSavedReportGuid; }
	std::wstring getDescription() const override;
	bool usesSink(const std::wstring& sinkGuid) const override;
	bool sameFields(const CSavedReportEmailEventTarget& other) const;

	std::wstring getSmtpSinkGuid() const { return guidSmtpSink; }
	void setSmtpSinkGuid(const std::wstring& value) { guidSmtpSink = value; }
	std::wstring getSavedReportGuid() const { return guidSavedReport; }
	// Saved report ids are kept in lower case.
	void setSavedReportGuid(const std::wstring& value);
	std::wstring getSmtpSinkName() const { return smtpSinkName; }
	void setSmtpSinkName(const std::wstring& value) { smtpSinkName = value; }
	std::wstring getSavedReportName() const { return savedReportName; }
	void setSavedReportName(const std::wstring& value) { savedReportName = value; }

	std::wstring guidSmtpSink;
	std::wstring guidSavedReport;
	std::wstring smtpSinkName;    // "email using " ... of the mail sink, for display
	std::wstring savedReportName; // the saved query's label, for display and the subject
};
