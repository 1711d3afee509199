#include "shared/Security/SshKeyTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Match = CSshAlgorithms::KeyTypeMatch;

} // namespace

TEST(SshKeyTypes, ShortNames)
{
    const struct {
        std::int32_t keyType;
        const wchar_t* name;
    } cases[] = {
        {6, L"RSA"}, {116, L"DSA"}, {408, L"EC"}, {1087, L"25519"}, {1088, L"448"},
        {0, L"Unknown"}, {-1, L"Unknown"}, {1089, L"Unknown"}, {28, L"Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getKeyTypeShortName(c.keyType), c.name) << c.keyType;
}

TEST(SshKeyTypes, SupportedTypesDependOnFipsMode)
{
    EXPECT_EQ(CSshAlgorithms::getSupportedKeyTypes(false), (std::vector<std::int32_t>{6, 116, 408, 1087, 1088}));
    EXPECT_EQ(CSshAlgorithms::getSupportedKeyTypes(true), (std::vector<std::int32_t>{6, 408}));
}

TEST(SshKeyTypes, MatchKeyTypeListEnablesListedTypesOnly)
{
    const struct {
        bool fips;
        const wchar_t* list;
        std::vector<Match> expected;
    } cases[] = {
        {false, L"", {{false, 6}, {false, 116}, {false, 408}, {false, 1087}, {false, 1088}}},
        {false, L"6,408", {{true, 6}, {false, 116}, {true, 408}, {false, 1087}, {false, 1088}}},
        // Order in the list does not matter; the result follows the type numbers.
        {false, L"1088,116", {{false, 6}, {true, 116}, {false, 408}, {false, 1087}, {true, 1088}}},
        // Tokens compare whole and untrimmed: a blank, a leading zero or a sign names nothing.
        {false, L"6, 408", {{true, 6}, {false, 116}, {false, 408}, {false, 1087}, {false, 1088}}},
        {false, L"06,+408,1087 ", {{false, 6}, {false, 116}, {false, 408}, {false, 1087}, {false, 1088}}},
        // Empty tokens and separators at the ends are ignored.
        {false, L",,1087,,", {{false, 6}, {false, 116}, {false, 408}, {true, 1087}, {false, 1088}}},
        // Unknown numbers enable nothing.
        {false, L"7,999,RSA", {{false, 6}, {false, 116}, {false, 408}, {false, 1087}, {false, 1088}}},
        // FIPS mode drops the types it does not allow even when listed.
        {true, L"6,116,408,1087,1088", {{true, 6}, {true, 408}}},
        {true, L"1087", {{false, 6}, {false, 408}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSshAlgorithms::matchKeyTypeList(c.fips, c.list), c.expected)
            << "fips " << c.fips << " list '" << std::string(c.list, c.list + std::wcslen(c.list)) << "'";
}
