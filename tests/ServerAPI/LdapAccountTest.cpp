#include "ServerAPI/LdapAccount.h"

#include <gtest/gtest.h>

namespace {

TEST(LdapAccountTest, TheFlagsComeFromTheirOwnBitsOfUserAccountControl)
{
	struct Case {
		std::uint32_t control;
		bool disabled;
		bool lockedOut;
	};
	for (const Case& c : {Case{0x12, true, true}, Case{0x200, false, false}, Case{0x2, true, false},
			 Case{0x10, false, true}, Case{0x202, true, false}, Case{0xFFFFFFED, false, false}}) {
		const CLdapAccount account = CLdapAccount::fromUserAccountControl(L"jdoe", c.control);
		EXPECT_EQ(account.name, L"jdoe");
		EXPECT_EQ(account.disabled, c.disabled) << std::hex << c.control;
		EXPECT_EQ(account.lockedOut, c.lockedOut) << std::hex << c.control;
	}
	const CLdapAccount given(L"x", false, true);
	EXPECT_FALSE(given.disabled);
	EXPECT_TRUE(given.lockedOut);
}

} // namespace
