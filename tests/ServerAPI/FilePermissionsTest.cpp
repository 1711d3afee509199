#include "ServerAPI/FilePermissions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(FilePermissions, TableHasFourteenDistinctBitsInTableOrder) {
    std::set<std::int32_t> bits;
    std::int32_t all = 0;
    for (std::size_t i = 0; i < kFilePermissions.size(); ++i) {
        EXPECT_EQ(kFilePermissions[i].position, static_cast<std::int32_t>(i));
        bits.insert(kFilePermissions[i].bit);
        all |= kFilePermissions[i].bit;
    }
    EXPECT_EQ(bits.size(), 14u);
    EXPECT_EQ(all, 0xFFF3); // bits 0x4 and 0x8 belong to no permission
    EXPECT_EQ(getPermissionKeyNames(),
              (std::vector<std::wstring>{L"Download", L"Upload", L"RenameDir", L"RenameFiles", L"DeleteDir",
                                         L"DeleteFiles", L"CreateDir", L"DisplayHidden", L"ListDir", L"ListFiles",
                                         L"Zip", L"Unzip", L"PubDownload", L"PubUpload"}));
}

TEST(FilePermissions, CheckPermissionFlag) {
    struct Case {
        std::int32_t position;
        std::int32_t mask;
        bool expected;
    };
    const Case cases[] = {
        {0, FilePermission::Download, true},
        {0, FilePermission::Upload, false},
        {2, FilePermission::RenameDir, true},
        {5, FilePermission::DeleteFiles, true},
        {7, 0x80, true},
        {7, 0x7F, false},
        {13, FilePermission::PubUpload, true},
        {14, -1, false},
        {-1, -1, false},
        {1000, -1, false},
        {INT32_MIN, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkPermissionFlag(c.position, c.mask), c.expected) << c.position << " " << c.mask;
}

TEST(FilePermissions, Marks) {
    const auto none = getPermissionMarks(0);
    ASSERT_EQ(none.size(), 14u);
    for (const auto& mark : none)
        EXPECT_TRUE(mark.empty());

    const auto some = getPermissionMarks(FilePermission::Download | FilePermission::DeleteFiles | 0x4);
    ASSERT_EQ(some.size(), 14u);
    for (std::size_t i = 0; i < some.size(); ++i)
        EXPECT_EQ(some[i], (i == 0 || i == 5) ? L"X" : L"") << i;
    EXPECT_EQ(getPermissionMarks(-1), std::vector<std::wstring>(14, L"X"));
}

TEST(FilePermissions, Codes) {
    struct Case {
        std::int32_t mask;
        bool fixedWidth;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {0x61 | 0x2, false, L"[D][U][LD][LF]"},
        {0x73, false, L"[D][U][C][LD][LF]"},
        {0x73, true, L"DU    C LDLF    "},
        {0, false, L""},
        {0, true, L"              "},
        {0xC, false, L""}, // bits of no permission
        {-1, false, L"[D][U][RD][RF][XD][XF][C][H][LD][LF][Z][UZ][PD][PU]"},
        {-1, true, L"DURDRFXDXFCHLDLFZUZPDPU"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPermissionCodes(c.mask, c.fixedWidth), c.expected) << c.mask << " " << c.fixedWidth;
    EXPECT_EQ(formatPermissionCodes(0x73, true).size(), 16u);
}

TEST(FilePermissions, Spans) {
    std::wstring expected = L"<span class=''>";
    for (const auto& entry : kFilePermissions)
        expected += std::wstring(L"<span class=\"vdw\" title=\"") + entry.title + L"\">&nbsp;</span>";
    expected += L"</span>";
    EXPECT_EQ(formatPermissionSpans(0), expected);

    const std::wstring some = formatPermissionSpans(FilePermission::DisplayHidden);
    EXPECT_NE(some.find(L"title=\"Show Hidden Files & Folders\">H</span>"), std::wstring::npos);
    EXPECT_NE(some.find(L"title=\"Download\">&nbsp;</span>"), std::wstring::npos);
    EXPECT_EQ(some.rfind(L"</span></span>"), some.size() - 14);
}

} // namespace
