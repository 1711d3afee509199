#include "shared/Common/ReleaseNames.h"

#include "shared/Common/CharConvert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReleaseNames, ReleaseTypes) {
    struct Case {
        const wchar_t* text;
        bool ok;
        ReleaseType type;
    };
    for (const Case& c : {Case{L"production", true, ReleaseType::Production}, Case{L"beta", true, ReleaseType::Beta},
                          Case{L"Beta", false, ReleaseType::None}, Case{L"PRODUCTION", false, ReleaseType::None},
                          Case{L" beta", false, ReleaseType::None}, Case{L"beta ", false, ReleaseType::None},
                          Case{L"", false, ReleaseType::None}, Case{L"none", false, ReleaseType::None}}) {
        const std::string name = convert::WideToUtf8(c.text);
        ReleaseType type = ReleaseType::Beta; // overwritten whatever the text
        EXPECT_EQ(releaseTypeFromString(c.text, type), c.ok) << name;
        EXPECT_EQ(type, c.type) << name;
        EXPECT_EQ(releaseTypeFromString(c.text), c.type) << name;
    }
}

TEST(ReleaseNames, Architectures) {
    struct Case {
        const wchar_t* text;
        bool ok;
        bool written;
        ReleaseArchitecture value;
    };
    for (const Case& c : {Case{L"i386", true, true, ReleaseArchitecture::X86},
                          Case{L"amd64", true, true, ReleaseArchitecture::X64},
                          Case{L"IA64", true, true, ReleaseArchitecture::IA64},
                          Case{L"UNKNOWN", false, true, ReleaseArchitecture::Unknown},
                          Case{L"", false, true, ReleaseArchitecture::Unknown},
                          Case{L"x64", true, false, ReleaseArchitecture::Unknown},
                          Case{L"ia64", true, false, ReleaseArchitecture::Unknown},
                          Case{L"AMD64", true, false, ReleaseArchitecture::Unknown},
                          Case{L"unknown", true, false, ReleaseArchitecture::Unknown}}) {
        const std::string name = convert::WideToUtf8(c.text);
        for (const ReleaseArchitecture before : {ReleaseArchitecture::Unknown, ReleaseArchitecture::IA64}) {
            ReleaseArchitecture value = before;
            EXPECT_EQ(releaseArchitectureFromString(c.text, value), c.ok) << name;
            EXPECT_EQ(value, c.written ? c.value : before) << name;
        }
        EXPECT_EQ(releaseArchitectureFromString(c.text), c.value) << name;
    }
}

TEST(ReleaseNames, ValuesAreTheStoredNumbers) {
    EXPECT_EQ(static_cast<int>(ReleaseType::None), 0);
    EXPECT_EQ(static_cast<int>(ReleaseType::Production), 1);
    EXPECT_EQ(static_cast<int>(ReleaseType::Beta), 2);
    EXPECT_EQ(static_cast<int>(ReleaseArchitecture::Unknown), 0);
    EXPECT_EQ(static_cast<int>(ReleaseArchitecture::X86), 1);
    EXPECT_EQ(static_cast<int>(ReleaseArchitecture::IA64), 2);
    EXPECT_EQ(static_cast<int>(ReleaseArchitecture::X64), 3);
}

} // namespace
