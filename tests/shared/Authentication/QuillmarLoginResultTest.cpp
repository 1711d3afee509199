#include "ServerAPI/UserAccount.h"
#include "shared/Authentication/QuillmarLoginResult.h"

#include <gtest/gtest.h>

TEST(QuillmarLoginResultTest, SetUserAccountTakesTheAccountAndFreesTheOneBefore)
{
    // The accounts a record frees are seen by the leak checker of the sanitizer build.
    CQuillmarLoginResult result(nullptr, nullptr);
    EXPECT_FALSE(result.getAccount());
    EXPECT_EQ(result.getAccountUserName(), L"");

    auto first = std::make_unique<CUserAccount>();
    first->name = L"first";
    result.setUserAccount(std::move(first));
    EXPECT_FALSE(first);
    ASSERT_TRUE(result.getAccount());
    EXPECT_EQ(result.getAccountUserName(), L"first");

    // Handing the record its own account back keeps it.
    result.setUserAccount(std::move(result.getAccount()));
    EXPECT_EQ(result.getAccountUserName(), L"first");

    auto second = std::make_unique<CUserAccount>();
    second->name = L"second";
    result.setUserAccount(std::move(second));
    EXPECT_EQ(result.getAccountUserName(), L"second");
}

TEST(QuillmarLoginResultTest, HasGroupNeedsAnAccountThatNamesOne)
{
    struct Case {
        const char* name;
        bool withAccount;
        const wchar_t* group;
        bool hasGroup;
    };
    for (const Case& c : {Case{"no account", false, L"", false}, Case{"no group", true, L"", false},
             Case{"a group", true, L"Sales", true}}) {
        CQuillmarLoginResult result(nullptr, nullptr);
        if (c.withAccount) {
            auto account = std::make_unique<CUserAccount>();
            account->setGroup(c.group, false);
            result.setUserAccount(std::move(account));
        }
        EXPECT_EQ(result.hasGroup(), c.hasGroup) << c.name;
    }
}
