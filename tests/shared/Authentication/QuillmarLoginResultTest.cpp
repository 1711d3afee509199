#include "ServerAPI/UserAccount.h"
#include "shared/Authentication/QuillmarLoginResult.h"

#include <gtest/gtest.h>

TEST(QuillmarLoginResultTest, SetAccountTakesTheAccountAndIgnoresItsOwnMember)
{
    CQuillmarLoginResult result(nullptr, nullptr);
    EXPECT_FALSE(result.account);

    auto first = std::make_unique<CUserAccount>();
    first->name = L"first";
    result.setAccount(first);
    EXPECT_FALSE(first);
    ASSERT_TRUE(result.account);
    EXPECT_EQ(result.account->name, L"first");

    result.setAccount(result.account);
    ASSERT_TRUE(result.account);
    EXPECT_EQ(result.account->name, L"first");

    auto second = std::make_unique<CUserAccount>();
    second->name = L"second";
    result.setAccount(second);
    EXPECT_FALSE(second);
    EXPECT_EQ(result.account->name, L"second");
}
