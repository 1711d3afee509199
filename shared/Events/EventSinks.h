#pragma once
// The sink kinds other than the file operation (FileOpEventSink.h): their
// configuration, texts and icons. Mail, HTTP POST, remote transfer,
// external program, folder scan, server operation and report mail are not
// performed yet: their sendEvent logs at WARN that the action is not
// available and fails, so the rule's failure handling runs.

#include "shared/Events/EventSettings.h"
#include "shared/Events/EventSink.h"
#include "shared/smtp/SmtpConfig.h"

#include <cstdint>
#include <string>

// The stand-in of a kind whose actions are not performed yet.
class CUnavailableEventSink : public CEventSink {
public:
	using CEventSink::CEventSink;
	EventSinkResult sendEvent(const CSystemEvent& event, EventTargetPtr target, const std::wstring& ruleName,
	                          const EventVariableList& ruleVariables, const EventSinkMap& sinks) override;
};

// One configured mail server.
class CSmtpEventSink : public CUnavailableEventSink {
public:
	explicit CSmtpEventSink(std::wstring sinkGuid = std::wstring())
		: CUnavailableEventSink(std::move(sinkGuid), L"SMTP Server")
	{
	}
	std::wstring getActionText() const override;
	std::wstring getSummaryText() const override;
	std::string getIconName() const override { return "envelope"; }
	// "email using ", the label and the quoted host.
	std::wstring getEmailUsingText() const;
	// Takes over the event mails' layout settings.
	void applyEventSettings(const CEventSettings& settings) { eventSettings = settings; }

	CSmtpConfig smtpConfig;
	CEventSettings eventSettings; // the event mails' layout, taken over from the rules' settings
};

// One configured web server that receives event posts.
class CHttpSendEventSink : public CUnavailableEventSink {
public:
	explicit CHttpSendEventSink(std::wstring sinkGuid = std::wstring())
		: CUnavailableEventSink(std::move(sinkGuid), L"HTTP Send")
	{
	}
	std::wstring getActionText() const override;
	std::wstring getSummaryText() const override;
	std::string getIconName() const override { return "globe"; }
	// "http(s)://host:port" and the path as stored.
	std::wstring getUrlText() const;

	std::wstring host;
	std::uint32_t port = 80;
	std::wstring path;
	bool useSSL = false;
	bool verifyHost = true;
};

// One configured remote file server.
class CTransferEventSink : public CUnavailableEventSink {
public:
	explicit CTransferEventSink(std::wstring sinkGuid = std::wstring())
		: CUnavailableEventSink(std::move(sinkGuid), L"Transfer File")
	{
	}
	std::wstring getActionText() const override;
	std::wstring getTargetDescription(EventTargetPtr target, EventSinkMap sinks) const override;
	std::wstring getSummaryText() const override;
	std::string getIconName() const override { return "transfer"; }
	// protocol://[user@]server[:port][/path]; never the password.
	std::wstring getUrlText() const;

	std::int32_t port = 0;
	bool custPort = false;
	bool ftpSSL = true;
	bool verifyHost = true;
	bool followRedirect = false;
	bool keyReqPass = false;
	std::wstring protocol;
	std::wstring server;
	std::wstring path;
	std::wstring username;
	std::wstring password;
	std::wstring certPath;
	std::wstring keyPath;
	std::wstring keyPass;
};

// One configured external program.
class CExternalProcessEventSink : public CUnavailableEventSink {
public:
	explicit CExternalProcessEventSink(std::wstring sinkGuid = std::wstring())
		: CUnavailableEventSink(std::move(sinkGuid), L"External Process")
	{
	}
	std::wstring getActionText() const override;
	std::wstring getSummaryText() const override;
	std::string getIconName() const override { return "modal-window"; }

	std::wstring exePath;
	std::wstring workingDir;
};

// The built-in folder scanner.
class CScanFolderEventSink : public CUnavailableEventSink {
public:
	explicit CScanFolderEventSink(std::wstring sinkGuid = eventsinkGuid())
		: CUnavailableEventSink(std::move(sinkGuid), L"Scan Folder")
	{
	}
	std::wstring getActionText() const override;
	std::wstring getSummaryText() const override { return L"Folder Scanner"; }
	std::string getIconName() const override { return "duplicate"; }

private:
	static std::wstring eventsinkGuid();
};

// The built-in operations on the server itself.
class CServerOpEventSink : public CUnavailableEventSink {
public:
	explicit CServerOpEventSink(std::wstring sinkGuid = eventsinkGuid())
		: CUnavailableEventSink(std::move(sinkGuid), L"Server Operation")
	{
	}
	std::wstring getActionText() const override { return L"Execute a server operation"; }
	std::wstring getSummaryText() const override { return L"Execute a server operation"; }
	std::string getIconName() const override { return "duplicate"; }

private:
	static std::wstring eventsinkGuid();
};

// The built-in session report mailer.
class CSessionReportEventSink : public CUnavailableEventSink {
public:
	explicit CSessionReportEventSink(std::wstring sinkGuid = eventsinkGuid())
		: CUnavailableEventSink(std::move(sinkGuid), L"Session report emailer")
	{
	}
	std::wstring getActionText() const override { return L"Email a logoff session report for a user to "; }
	std::wstring getSummaryText() const override { return smtpConfig.host; }
	std::string getIconName() const override { return "inbox"; }

	CSmtpConfig smtpConfig; // its host is the summary; sending does not use it

private:
	static std::wstring eventsinkGuid();
};

// The built-in saved report mailer.
class CSavedReportEventSink : public CUnavailableEventSink {
public:
	CSavedReportEventSink() : CUnavailableEventSink(eventsinkGuid(), L"Saved report emailer") {}
	std::wstring getActionText() const override { return std::wstring(); }
	std::wstring getSummaryText() const override { return std::wstring(); }
	std::string getIconName() const override { return "inbox"; }

private:
	static std::wstring eventsinkGuid();
};
