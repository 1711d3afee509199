#include "shared/Security/HmacSha256Token.h"

#include "shared/Security/SSLUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(HmacSha256Token, FortyThreeUrlSafeCharactersDifferentEachCall)
{
    ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
    std::set<std::wstring> seen;
    for (int i = 0; i < 20; ++i) {
        const std::wstring token = computeHmacSha256Token();
        ASSERT_EQ(token.size(), 43u) << i;
        EXPECT_EQ(token.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::wstring::npos)
            << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 20u);
}
