#pragma once
// The kinds of rule actions with the parameters their sinks read and the
// descriptions the rule pages show. The field names are the names under
// which the events file keeps them.

#include "shared/Events/EventTarget.h"
#include "shared/smtp/SmtpAddress.h"

#include <cstdint>
#include <string>
#include <vector>

// The addressing of one mail; texts may hold variable markers.
struct CSmtpEnvelope {
	bool operator==(const CSmtpEnvelope&) const = default;

	CSmtpAddress from;
	SmtpAddressList to;
	SmtpAddressList cc;
	SmtpAddressList bcc;
	std::wstring subject;
};

// "no one" or the recipients, the copies and the subject clause.
std::wstring describeEnvelope(const CSmtpEnvelope& envelope);

// Which event variables a mail or a post lists: empty means all, one empty
// entry none, otherwise the names given.
using VariableIncludeList = std::vector<std::wstring>;

// E-mail an event notification.
class CSmtpEventTarget : public CEventTargetCRTP<CSmtpEventTarget> {
public:
	std::wstring getDescription() const override;
	bool sameFields(const CSmtpEventTarget& other) const;

	CSmtpEnvelope envelope;
	VariableIncludeList varIncList;
	bool doNotSendReportIfEmpty = false;
	std::wstring body;
};

// Launch an executable.
class CExternalProcessEventTarget : public CEventTargetCRTP<CExternalProcessEventTarget> {
public:
	std::wstring getDescription() const override;
	bool sameFields(const CExternalProcessEventTarget& other) const;

	std::wstring cmdLine;
	std::uint32_t waitTimeSeconds = 120;
};

// Send an HTTP POST.
class CHttpSendEventTarget : public CEventTargetCRTP<CHttpSendEventTarget> {
public:
	std::wstring getDescription() const override;
	bool sameFields(const CHttpSendEventTarget& other) const;

	std::wstring extraParameters;
	VariableIncludeList varIncList;
};

// File operations; the events file stores them as "copyFile", "moveFile",
// "deleteFile", "createDir", "deleteDir", "zipFile", "unzipFile", with the
// same values.
enum FileOpType : std::int32_t {
	kCopyFile = 0,
	kMoveFile = 1,
	kDeleteFile = 2,
	kCreateDir = 3,
	kDeleteDir = 4,
	kZipFile = 5,
	kUnzipFile = 6,
};

// "Copy" ... "Unzip file"; empty outside 0-6.
std::wstring getFileOpName(std::int32_t op);

// A file operation on the server's own disks.
class CFileOpEventTarget : public CEventTargetCRTP<CFileOpEventTarget> {
public:
	std::wstring getDescription() const override;
	bool sameFields(const CFileOpEventTarget& other) const;
	// The operation's text for the given source and destination.
	std::wstring describe(const std::wstring& from, const std::wstring& to) const;

	std::int32_t op = kCopyFile;
	std::wstring pathFrom;
	std::wstring pathTo;
	bool failCopyIfExist = false;
	bool overwriteExistingOnMove = false;
	bool createIntermediateFolders = false;
};

// Server operations as held in memory; the events file stores them one
// lower (approving an account request has no stored form).
namespace serverop {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kDeleteUser = 1;
inline constexpr std::int32_t kDisableUser = 2;
inline constexpr std::int32_t kDeleteGroup = 3;
inline constexpr std::int32_t kDisableGroup = 4;
inline constexpr std::int32_t kApproveAccountRequest = 5;
inline constexpr std::int32_t kRevokePublicShare = 6;
inline constexpr std::int32_t kWait = 7;
inline constexpr std::int32_t kPerformBackup = 8;
} // namespace serverop

// "Delete User" ... "Create a backup file of the server configuration";
// empty outside 1-8.
std::wstring getServerOpName(std::int32_t op);

// An operation on the server itself.
class CServerOpEventTarget : public CEventTargetCRTP<CServerOpEventTarget> {
public:
	std::wstring getDescription() const override;
	bool sameFields(const CServerOpEventTarget& other) const;
	// The operation's text for the given parameter.
	std::wstring describe(const std::wstring& parameter) const;

	std::int32_t op = serverop::kNone;
	std::wstring target;
};

// Send a file: pathFrom local, pathTo on the remote server.
class CTransferEventTarget : public CEventTargetCRTP<CTransferEventTarget> {
public:
	std::wstring getDescription() const override;
	bool sameFields(const CTransferEventTarget& other) const;

	std::wstring pathFrom;
	std::wstring pathTo;
};

// Get a file: pathFrom on the remote server, pathTo local.
class CRetrieveEventTarget : public CEventTargetCRTP<CRetrieveEventTarget> {
public:
	std::wstring getDescription() const override;
	bool sameFields(const CRetrieveEventTarget& other) const;

	std::wstring pathFrom;
	std::wstring pathTo;
};

// When a folder scan counts as failed ("SCAN_FOLDER_FAIL_IF_EVERY" ... on
// the pages); a bit set, stored as a number.
enum ScanFolderFailIf : std::int32_t {
	kScanFailEvery = 1,
	kScanFailSome = 2,
	kScanFailZero = 4,
	kScanFailEventRule = 8,
};

// The built-in sinks' fixed ids.
namespace eventsink {
inline constexpr wchar_t kFileOpGuid[] = L"{FILE_OP_EVENT_SINK_GUID}";
inline constexpr wchar_t kScanFolderGuid[] = L"{SCAN_FOLDER_EVENT_SINK_GUID}";
inline constexpr wchar_t kServerOpGuid[] = L"{SERVER_OP_EVENT_SINK_GUID}";
inline constexpr wchar_t kSessionReportGuid[] = L"{SESSION_REPORT_EVENT_SINK_GUID}";
inline constexpr wchar_t kSavedReportGuid[] = L"{SAVED_REPORT_EVENT_SINK_GUID}";
// A report action's mail sink id that names no sink.
inline constexpr wchar_t kNoSmtpSinkAvailable[] = L"{NO_SMTP_SINK_AVAILABLE}";
} // namespace eventsink

// Scan a folder, locally or through a transfer sink.
class CScanFolderEventTarget : public CEventTargetCRTP<CScanFolderEventTarget> {
public:
	std::wstring getDescription() const override;
	bool sameFields(const CScanFolderEventTarget& other) const;
	std::wstring getTransferSinkID() const { return transferSinkID; }
	bool hasFailIf(std::int32_t bit) const { return (failIf & bit) != 0; }
	void setFailIf(std::int32_t bit, bool on) { failIf = on ? (failIf | bit) : (failIf & ~bit); }

	std::wstring pathFrom;
	std::wstring searchFilter;
	bool recurseFolders = false;
	bool abortOnFail = false;
	std::int32_t failIf = 0;
	std::wstring transferSinkID = eventsink::kScanFolderGuid;
};
