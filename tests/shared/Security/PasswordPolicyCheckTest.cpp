#include "shared/Security/PasswordPolicyCheck.h"

#include "shared/Security/SSLUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PasswordPolicyCheckTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    static CPassword stored(const std::wstring& text)
    {
        CPassword password;
        password.setPassword(text, CPassword::PBKDF2_HMAC_SHA256, 10);
        return password;
    }
};

} // namespace

TEST_F(PasswordPolicyCheckTest, HistoryAndComplexity)
{
    // Most recent first: current password, then older ones.
    const std::vector<CPassword> history = {stored(L"current-1!"), stored(L"older-2!aa"), stored(L"oldest-3!a")};
    CPasswordPolicy policy;
    policy.setNoReuseLastCount(2);

    EXPECT_TRUE(isPasswordAllowed(policy, L"brand-new-1!", history));
    EXPECT_TRUE(isPasswordAllowed(policy, L"brand-new-1!", {}));
    EXPECT_FALSE(isPasswordAllowed(policy, L"current-1!", history));
    EXPECT_FALSE(isPasswordAllowed(policy, L"older-2!aa", history));
    EXPECT_TRUE(isPasswordAllowed(policy, L"oldest-3!a", history)); // beyond the no-reuse depth
    EXPECT_FALSE(isPasswordAllowed(policy, L"short1!", history));

    policy.setNoReuseLastCount(0);
    EXPECT_TRUE(isPasswordAllowed(policy, L"current-1!", history));
}
