#pragma once
// One account found in an LDAP directory: its name and whether the
// directory has it disabled or locked out.

#include <cstdint>
#include <string>
#include <utility>

class CLdapAccount {
public:
	// Bits of an entry's "userAccountControl" value.
	static constexpr std::uint32_t kAccountDisabled = 0x2;
	static constexpr std::uint32_t kLockedOut = 0x10;

	CLdapAccount(std::wstring accountName, bool isDisabled, bool isLockedOut)
		: name(std::move(accountName)), disabled(isDisabled), lockedOut(isLockedOut)
	{
	}

	// The account of a directory entry with that "userAccountControl" value.
	static CLdapAccount fromUserAccountControl(std::wstring accountName, std::uint32_t userAccountControl)
	{
		return CLdapAccount(std::move(accountName), (userAccountControl & kAccountDisabled) != 0,
			(userAccountControl & kLockedOut) != 0);
	}

	std::wstring name;
	bool disabled;
	bool lockedOut;
};
