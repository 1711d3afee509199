#include "shared/smtp/SmtpAddress.h"

#include <cwctype>

std::wstring CSmtpAddress::toString() const
{
	std::wstring text;
	if (!name.empty())
		text += L'"' + name + L"\" ";
	if (!address.empty())
		text += L'<' + address + L'>';
	return text;
}

bool CSmtpAddress::operator==(const CSmtpAddress& other) const
{
	if (address.size() != other.address.size())
		return false;
	for (std::size_t i = 0; i < address.size(); ++i) {
		if (std::towlower(static_cast<wint_t>(address[i])) != std::towlower(static_cast<wint_t>(other.address[i])))
			return false;
	}
	return true;
}

std::wstring formatAddressList(const SmtpAddressList& addresses)
{
	std::wstring text;
	for (const CSmtpAddress& address : addresses) {
		if (!text.empty())
			text += L", ";
		text += address.toString();
	}
	return text;
}
