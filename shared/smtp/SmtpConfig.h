#pragma once
// The settings of one outgoing mail server. A plain value: whoever keeps
// one stores it (the password encrypted at rest by its owner).

#include "shared/smtp/SmtpAddress.h"

#include <cstdint>
#include <string>

// How the connection to the mail server is protected.
enum SmtpSecurity : std::int32_t {
	kSmtpSecurityNone = 0,
	kSmtpSecurityStartTls = 1, // STARTTLS, required once configured
	kSmtpSecurityImplicitTls = 2,
};

class CSmtpConfig {
public:
	bool operator==(const CSmtpConfig&) const = default;

	// The configuration's default sender.
	CSmtpAddress defaultSender() const { return CSmtpAddress(fromName, fromEmail); }

	std::wstring host;
	std::uint16_t port = 25;
	bool useSmtpAuth = false;
	std::wstring username;
	std::wstring password;
	SmtpSecurity security = kSmtpSecurityNone;
	bool verifyHost = true;
	std::wstring fromName;
	std::wstring fromEmail;
};
