// Custom web themes must exist for both page generations.

#include "ServerAPI/ThemeLocator.h"

#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(ThemeLocator, ThemeMustExistForBothGenerations) {
    std::string pattern = (fs::temp_directory_path() / "quillmar-theme-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path base = pattern;
    const fs::path bs3 = base / "webadmin/client/custom/css";
    const fs::path bs5 = base / "webadmin/client/css/bs5";
    fs::create_directories(bs3);
    fs::create_directories(bs5);
    std::ofstream(bs3 / "both.css") << "a{}";
    std::ofstream(bs5 / "both.css") << "a{}";
    std::ofstream(bs3 / "old.css") << "a{}";
    fs::create_directories(bs5 / "folder.css");
    std::ofstream(bs3 / "folder.css") << "a{}";

    const CThemeLocator locator(base.wstring());
    EXPECT_EQ(locator.getThemePath(L"x.css", CThemeLocator::Bootstrap5), (bs5 / "x.css").wstring());

    struct Case {
        const wchar_t* theme;
        bool valid;
        std::vector<std::wstring> missing;
    };
    const Case cases[] = {
        {L"both.css", true, {}},
        {L"old.css", false, {(bs5 / "old.css").wstring()}},
        {L"none.css", false, {(bs3 / "none.css").wstring(), (bs5 / "none.css").wstring()}},
        {L"folder.css", false, {(bs5 / "folder.css").wstring()}},
    };
    for (const auto& c : cases) {
        logtest::LogCapture log(L"server");
        EXPECT_EQ(locator.validateTheme(c.theme), c.valid) << c.theme;
        std::vector<std::wstring> expected;
        for (const auto& path : c.missing)
            expected.push_back(L"Unable to find theme file \"" + path + L"\"");
        if (!c.valid)
            expected.push_back(L"Custom themes must have both Bootstrap 3 and Bootstrap 5 versions located at \"" +
                               bs3.wstring() + L"\" and \"" + bs5.wstring() + L"\", respectively");
        EXPECT_EQ(log.texts(log4cxx::Level::getError()->toInt()), expected) << c.theme;
    }
    fs::remove_all(base);
}

} // namespace
