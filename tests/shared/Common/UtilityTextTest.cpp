#include "shared/Common/Utility.h"

#include "shared/Common/CharConvert.h"
#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using logtest::readFile;
using logtest::TempDir;
using logtest::writeFile;

namespace {

TEST(UtilityText, ToHexDigits) {
    struct Case {
        std::uint32_t value;
        std::size_t count;
        const wchar_t* expected;
    };
    for (const Case& c : {Case{0x1A2B, 6, L"001A2B"}, Case{0xDEADBEEF, 8, L"DEADBEEF"}, Case{0xDEADBEEF, 4, L"BEEF"},
                          Case{0xFFFFFFFF, 10, L"00FFFFFFFF"}, Case{0, 1, L"0"}, Case{7, 0, L""}}) {
        wchar_t buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        CUtility::toHexDigits(c.value, buffer, c.count);
        EXPECT_EQ(std::wstring(buffer), c.expected);
        EXPECT_EQ(buffer[c.count + 1], L'#') << "nothing written past the terminator";
    }
}

TEST(UtilityText, ToCrlfText) {
    struct Case {
        std::wstring text;
        std::wstring expected;
    };
    for (const Case& c : {Case{L"a\nb", L"a\r\nb\r\n"}, Case{L"a\r\nb", L"a\r\r\nb\r\n"}, Case{L"", L"\r\n"},
                          Case{L"a\r\n", L"a\r\r\n"}, Case{L"\n\n", L"\r\n\r\n"}, Case{L"line", L"line\r\n"},
                          Case{L"a\r", L"a\r\r\n"}}) {
        EXPECT_EQ(CUtility::toCrlfText(c.text), c.expected) << convert::WideToUtf8(c.text);
    }
}

TEST(UtilityText, MultiLineReplyFromText) {
    EXPECT_EQ(CUtility::formatReplyText(L"Hello\n\nWorld", L"220"), L"220-Hello\r\n220 World\r\n");
    EXPECT_EQ(CUtility::formatReplyText(L"", L"220"), L"220 \r\n");
    EXPECT_EQ(CUtility::formatReplyText(L"\n\n", L"421"), L"421 \r\n");
    EXPECT_EQ(CUtility::formatReplyText(L"Welcome to Quillmar\r\nFiles are logged\r\nBe nice\r\n", L"220"),
              L"220-Welcome to Quillmar\r\n220-Files are logged\r\n220 Be nice\r\n");
    EXPECT_EQ(CUtility::formatReplyText(L"Goodbye", L"221"), L"221 Goodbye\r\n");
    // A carriage return inside a line goes too.
    EXPECT_EQ(CUtility::formatReplyText(L"a\rb\nc", L"220"), L"220-ab\r\n220 c\r\n");
}

TEST(UtilityText, MultiLineReplyFromLines) {
    EXPECT_EQ(CUtility::formatReplyLines({L"one", L"two\r", L"three"}, L"220"),
              L"220-one\r\n220-two\r\n220 three\r\n");
    EXPECT_EQ(CUtility::formatReplyLines({L""}, L"230"), L"230 \r\n");
    EXPECT_EQ(CUtility::formatReplyLines({}, L"230"), L"230 \r\n");
}

TEST(UtilityText, StripReplyCodes) {
    EXPECT_EQ(CUtility::stripReplyCodes(L"220-Welcome\r\n220 Bye\r\n", L"\r\n"), L"Welcome\r\nBye\r\n");
    EXPECT_EQ(CUtility::stripReplyCodes(L"220 Hi", L"\r\n"), L"Hi\r\n");
    // A line of the code alone keeps nothing of its text; empty lines vanish.
    EXPECT_EQ(CUtility::stripReplyCodes(L"220\r\n221 x", L"|"), L"|x|");
    EXPECT_EQ(CUtility::stripReplyCodes(L"220 \r\n\r\n", L"|"), L"|");
    EXPECT_EQ(CUtility::stripReplyCodes(L"", L"\r\n"), L"");
}

TEST(UtilityText, ReplyRoundTrip) {
    const std::wstring message = L"Welcome\nto the server\n\nof files";
    const std::wstring reply = CUtility::formatReplyText(CUtility::toCrlfText(message), L"220");
    EXPECT_EQ(reply, L"220-Welcome\r\n220-to the server\r\n220-\r\n220 of files\r\n");
    EXPECT_EQ(CUtility::stripReplyCodes(reply, L"\n"), L"Welcome\nto the server\n\nof files\n");
}

TEST(UtilityText, ParseKeyValueList) {
    std::map<std::wstring, std::wstring> map;
    CUtility::parseKeyValueList(L" Name=abc; Version=1.0;; x=1=2 ;noequals", map, L";", L"=");
    const std::map<std::wstring, std::wstring> expected = {{L"Name", L"abc"}, {L"Version", L"1.0"}, {L"x", L"1=2"}};
    EXPECT_EQ(map, expected);

    // Entries are added to and replaced in what the map holds; the last
    // occurrence wins; key and value are not trimmed after the split.
    std::map<std::wstring, std::wstring> more = {{L"keep", L"me"}, {L"Name", L"old"}};
    CUtility::parseKeyValueList(L"Name=first;\tName=second\r\n;k = v ;;;", more, L";", L"=");
    const std::map<std::wstring, std::wstring> merged = {{L"keep", L"me"}, {L"Name", L"second"}, {L"k ", L" v"}};
    EXPECT_EQ(more, merged);

    std::map<std::wstring, std::wstring> empty;
    CUtility::parseKeyValueList(L";;;", empty, L";", L"=");
    CUtility::parseKeyValueList(L"", empty, L";", L"=");
    EXPECT_TRUE(empty.empty());

    // Several separators of each kind.
    std::map<std::wstring, std::wstring> several;
    CUtility::parseKeyValueList(L"a:1,b=2;c", several, L",;", L"=:");
    const std::map<std::wstring, std::wstring> severalExpected = {{L"a", L"1"}, {L"b", L"2"}};
    EXPECT_EQ(several, severalExpected);
}

TEST(UtilityText, FormatKeyValueListRoundTrips) {
    EXPECT_EQ(CUtility::formatKeyValueList({{L"type", L"file"}, {L"size", L"12"}}), L"type=file;size=12;");
    EXPECT_EQ(CUtility::formatKeyValueList({}), L"");

    const std::vector<std::pair<std::wstring, std::wstring>> facts = {
        {L"modify", L"20240101120000"}, {L"perm", L"adfrw"}, {L"size", L"0"}};
    std::map<std::wstring, std::wstring> parsed;
    CUtility::parseKeyValueList(CUtility::formatKeyValueList(facts), parsed, L";", L"=");
    EXPECT_EQ(parsed, (std::map<std::wstring, std::wstring>(facts.begin(), facts.end())));
}

TEST(UtilityText, ReplaceAndErase) {
    EXPECT_EQ(CUtility::replaceFirstCopy(L"a-b-c", L"-", L"+"), L"a+b-c");
    EXPECT_EQ(CUtility::replaceFirstCopy(L"abc", L"x", L"+"), L"abc");
    EXPECT_EQ(CUtility::replaceFirstCopy(L"abc", L"", L">"), L">abc");

    EXPECT_EQ(CUtility::replaceAllCopy(L"a-b-c", L"-", L"+"), L"a+b+c");
    EXPECT_EQ(CUtility::replaceAllCopy(L"aaa", L"a", L"aa"), L"aaaaaa"); // never inside a replacement
    EXPECT_EQ(CUtility::replaceAllCopy(L"abab", L"ab", L""), L"");
    EXPECT_EQ(CUtility::replaceAllCopy(L"abc", L"", L"x"), L"abc");

    struct Case {
        std::wstring text, search, expected;
    };
    for (const Case& c : {Case{L"aabb", L"ab", L""}, Case{L"a--b---c", L"--", L"ab-c"}, Case{L"xyz", L"q", L"xyz"},
                          Case{L"", L"a", L""}, Case{L"abc", L"", L"abc"}}) {
        std::wstring text = c.text;
        CUtility::eraseAll(text, c.search);
        EXPECT_EQ(text, c.expected) << convert::WideToUtf8(c.text);
    }
}

// ------------------------------------------------------------- whole files

TEST(UtilityFiles, ReadsBytesAsCharactersWithoutDecoding) {
    TempDir dir;
    const fs::path file = dir.path() / "key.pub";
    writeFile(file, "\xC3\xA9");
    EXPECT_EQ(CUtility::readFileToString(file.wstring()), std::wstring({wchar_t(0xC3), wchar_t(0xA9)}));
    EXPECT_EQ(CUtility::readFileToBytes(file.wstring()), "\xC3\xA9");
}

TEST(UtilityFiles, WriteAndReadRoundTrip) {
    TempDir dir;
    const fs::path file = dir.path() / "id_rsa.pub";
    std::wstring text = L"ssh-rsa AAAAB3NzaC1yc2E= user@host\r\n";
    for (int c = 0; c < 256; ++c)
        text += static_cast<wchar_t>(c); // every byte value, NUL included
    ASSERT_TRUE(CUtility::writeStringToFile(file.wstring(), text));
    EXPECT_EQ(fs::file_size(file), text.size());
    EXPECT_EQ(CUtility::readFileToString(file.wstring()), text);

    const std::string bytes = CUtility::readFileToBytes(file.wstring());
    ASSERT_EQ(bytes.size(), text.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(bytes[i]), static_cast<unsigned>(text[i])) << i;

    // A second write truncates.
    ASSERT_TRUE(CUtility::writeStringToFile(file.wstring(), L"short"));
    EXPECT_EQ(readFile(file), "short");
    ASSERT_TRUE(CUtility::writeStringToFile(file.wstring(), L""));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(CUtility::readFileToString(file.wstring()), L"");
}

TEST(UtilityFiles, LargeFileIsReadWhole) {
    TempDir dir;
    const fs::path file = dir.path() / "large.txt";
    std::string content;
    for (int i = 0; i < 200'000; ++i)
        content += static_cast<char>('a' + i % 26);
    writeFile(file, content);
    EXPECT_EQ(CUtility::readFileToBytes(file.wstring()), content);
    EXPECT_EQ(CUtility::readFileToString(file.wstring()).size(), content.size());
}

TEST(UtilityFiles, CharactersAboveByteRangeAreWrittenAsQuestionMarks) {
    TempDir dir;
    const fs::path file = dir.path() / "wide.txt";
    ASSERT_TRUE(CUtility::writeStringToFile(file.wstring(), L"a\u20ACb\U0001F600c"));
    EXPECT_EQ(readFile(file), "a?b?c");
}

TEST(UtilityFiles, NonAsciiFileNames) {
    TempDir dir;
    const std::string name = "cl\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.pub"; // UTF-8 on disk
    const std::wstring file = convert::Utf8ToWide(dir.path().string() + "/" + name);
    ASSERT_TRUE(CUtility::writeStringToFile(file, L"data"));
    EXPECT_EQ(CUtility::readFileToString(file), L"data");
    EXPECT_EQ(readFile(dir.path() / name), "data");
}

TEST(UtilityFiles, FilesThatCannotBeOpened) {
    TempDir dir;
    const std::wstring missing = (dir.path() / "missing.txt").wstring();
    EXPECT_EQ(CUtility::readFileToString(missing), L"");
    EXPECT_EQ(CUtility::readFileToBytes(missing), "");
    EXPECT_FALSE(CUtility::writeStringToFile((dir.path() / "no" / "such" / "folder.txt").wstring(), L"x"));
    EXPECT_FALSE(CUtility::writeStringToFile(dir.path().wstring(), L"x")); // a folder
    EXPECT_EQ(CUtility::readFileToString(dir.path().wstring()), L"");

    if (::geteuid() != 0) { // root opens anything
        const fs::path locked = dir.path() / "locked.txt";
        writeFile(locked, "secret");
        ::chmod(locked.c_str(), 0);
        EXPECT_EQ(CUtility::readFileToString(locked.wstring()), L"");
        EXPECT_FALSE(CUtility::writeStringToFile(locked.wstring(), L"x"));
    }
}

TEST(UtilityFiles, FailedWriteIsReported) {
    // /dev/full opens but refuses every byte.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(CUtility::writeStringToFile(L"/dev/full", L"data"));
}

} // namespace
