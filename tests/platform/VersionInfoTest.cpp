#include "platform/VersionInfo.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string ownPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

TEST(VersionBlock, RunningProgramCarriesTheBuildVersion) {
    const auto block = platform::VersionBlock::read(ownPath());
    ASSERT_TRUE(block.has_value());
    const platform::FixedFileInfo& info = block->fixedInfo();
    EXPECT_EQ(info.fileVersionMS >> 16, DWORD{QUILLMAR_VERSION_MAJOR});
    EXPECT_EQ(info.fileVersionMS & 0xFFFFu, DWORD{QUILLMAR_VERSION_MINOR});
    EXPECT_EQ(info.fileVersionLS >> 16, DWORD{QUILLMAR_VERSION_PATCH});
    EXPECT_EQ(info.fileVersionLS & 0xFFFFu, DWORD{QUILLMAR_VERSION_BUILD});
    EXPECT_EQ(info.productVersionMS, info.fileVersionMS);
    EXPECT_EQ(info.productVersionLS, info.fileVersionLS);

    ASSERT_EQ(block->translations().size(), 1u);
    EXPECT_EQ(block->translations()[0].language, 0x0409);
    EXPECT_EQ(block->translations()[0].codePage, 0x04b0);
}

TEST(VersionBlock, StringQueries) {
    const auto block = platform::VersionBlock::read(ownPath());
    ASSERT_TRUE(block.has_value());
    const std::wstring version = std::to_wstring(QUILLMAR_VERSION_MAJOR) + L"." +
                                 std::to_wstring(QUILLMAR_VERSION_MINOR) + L"." +
                                 std::to_wstring(QUILLMAR_VERSION_PATCH) + L"." + std::to_wstring(QUILLMAR_VERSION_BUILD);
    struct Case {
        const wchar_t* query;
        const wchar_t* value; // null: no value
    };
    const Case cases[] = {
        {L"\\StringFileInfo\\040904b0\\ProductVersion", version.c_str()},
        {L"\\StringFileInfo\\040904b0\\FileVersion", version.c_str()},
        {L"\\StringFileInfo\\040904B0\\productname", L"Quillmar FTP Server"},
        {L"\\stringfileinfo\\040904b0\\CompanyName", L"Quillmar LLC"},
        {L"\\StringFileInfo\\040904b0\\SpecialBuild", nullptr},
        {L"\\StringFileInfo\\040704b0\\ProductName", nullptr}, // other language
        {L"\\StringFileInfo\\040904e4\\ProductName", nullptr}, // other code page
        {L"\\StringFileInfo\\040904b\\ProductName", nullptr},
        {L"\\StringFileInfo\\040904bx\\ProductName", nullptr},
        {L"\\StringFileInfo\\040904b0ProductName", nullptr},
        {L"\\StringFileInfo\\040904b0\\", nullptr},
        {L"\\VarFileInfo\\Translation", nullptr},
        {L"\\", nullptr},
        {L"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query, c.query + std::wcslen(c.query)));
        const auto value = block->queryString(c.query);
        if (c.value == nullptr)
            EXPECT_FALSE(value.has_value());
        else
            EXPECT_EQ(value, std::wstring(c.value));
    }
}

TEST(VersionBlock, OtherFilesHaveNone) {
    platform::setLastError(ERROR_SUCCESS);
    EXPECT_FALSE(platform::VersionBlock::read("/bin/sh").has_value());
    EXPECT_EQ(platform::getLastError(), 1813u);
    EXPECT_FALSE(platform::systemMessage(platform::getLastError()).empty());

    EXPECT_FALSE(platform::VersionBlock::read("/no/such/program").has_value());
    EXPECT_EQ(platform::getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(platform::VersionBlock::read("").has_value());
    EXPECT_EQ(platform::getLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(DllVersion, LibrariesWithoutTheExportOrThatDoNotLoad) {
    EXPECT_FALSE(platform::queryDllVersion("libz.so.1").has_value());     // loads, no export
    EXPECT_FALSE(platform::queryDllVersion("comctl32.dll").has_value()); // does not load
    EXPECT_FALSE(platform::queryDllVersion("").has_value());
}

} // namespace
