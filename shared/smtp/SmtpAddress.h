#pragma once
// A mailbox: display name and address. Two mailboxes are the same when
// their addresses agree ignoring case; the names do not count.

#include <string>
#include <vector>

class CSmtpAddress {
public:
	CSmtpAddress() = default;
	CSmtpAddress(std::wstring displayName, std::wstring mailAddress)
		: name(std::move(displayName)), address(std::move(mailAddress))
	{
	}

	// "\"name\" <address>"; each half left out when empty. The name is
	// neither escaped nor encoded.
	std::wstring toString() const;
	bool operator==(const CSmtpAddress& other) const;

	std::wstring name;
	std::wstring address;
};

using SmtpAddressList = std::vector<CSmtpAddress>;

// The mailboxes' text forms joined with ", "; empty for an empty list.
std::wstring formatAddressList(const SmtpAddressList& addresses);
