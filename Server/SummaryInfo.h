#pragma once
// The server summary: the security facts of the running configuration and
// the advisory messages built from them, made anew on every summary request.
// The field names are those of the administration API's fields they are
// sent as; the agent queue sizes and the service accounts are not sent.

#include "Server/UpdateInfo.h"
#include "ServerAPI/MessagePart.h"
#include "shared/Net/IPAddress.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CSummaryInfo {
public:
	// Of a protocol family's listeners.
	enum ProtocolStatus : std::int32_t {
		NoListener = 0,
		AtRisk = 1,
		Secure = 2,
	};
	// Values of vulnerabilityStatus; any other is sent as None.
	enum VulnerabilityAssessmentStatus : std::int32_t {
		VulnerabilityNone = 0,
		VulnerabilityDetected = 1,
		VulnerabilityDisabled = 2,
		VulnerabilityUnsupported = 3,
		VulnerabilityError = 4,
	};
	using Messages = std::vector<MessageParts>;

	CSummaryInfo() = default;
	// Back to the state of a new record.
	void reset() { *this = CSummaryInfo(); }

	// vulnerabilityStatus as the administration API sends it: a value
	// outside the enumeration goes as None.
	std::int32_t apiVulnerabilityStatus() const
	{
		return vulnerabilityStatus >= VulnerabilityNone && vulnerabilityStatus <= VulnerabilityError
		           ? vulnerabilityStatus
		           : VulnerabilityNone;
	}

	// Filled only when "advanced.agents.showQueueSizes" is on.
	std::vector<std::pair<std::wstring, std::uint64_t>> agentQueueSizes;
	std::wstring localWebAccessKey;
	std::uint16_t localWebAccessPort = 0;
	std::wstring sslKeyType;
	std::uint16_t sslKeyBits = 0;
	std::uint16_t sslCipherMinSymmetricBits = 0;
	std::uint16_t ssh2CipherMinSymmetricBits = 0;
	bool isSslEnabled = false;
	bool isClientVerifyEnabled = false;
	bool isFipsEnabled = false;
	bool isSoapSecure = false;
	std::uint16_t soapPort = 0;
	bool isWebAdminEnabled = false;
	bool isWebAdminSecure = false;
	std::wstring webAdminAddress;
	std::uint16_t webAdminPort = 0;
	CIPAddress ipPublic;
	std::int32_t ftpStatus = NoListener;
	Messages ftpStatusMsgs;
	std::int32_t sftpStatus = NoListener;
	Messages sftpStatusMsgs;
	std::int32_t httpStatus = NoListener;
	Messages httpStatusMsgs;
	bool hipaaCompliant = false;
	Messages hipaaCompliantMsgs;
	Messages generalMsgs;  // notices
	Messages securityMsgs; // security warnings
	std::int32_t vulnerabilityStatus = VulnerabilityDisabled;
	CUpdateInfo updateInfo;
	std::wstring previousServiceAccount;
	std::wstring currentServiceAccount;
};
