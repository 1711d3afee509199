#include "shared/Common/RegEx.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logmanager.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

struct LogLine {
    std::wstring level;
    std::wstring message;
};

// Captures what the "server" logger writes, with every level let through.
class RegExTest : public ::testing::Test {
protected:
    void SetUp() override {
        log4cxx::LogManager::resetConfiguration();
        m_appender = std::make_shared<logtest::CapturingAppender>();
        log4cxx::Logger::getRootLogger()->addAppender(m_appender);
        log4cxx::XLogger::getLogger(L"server")->setLevel(log4cxx::Level::getDebug());
    }
    void TearDown() override { log4cxx::LogManager::resetConfiguration(); }

    std::vector<LogLine> lines() const {
        std::vector<LogLine> result;
        for (const auto& event : m_appender->events()) {
            LogLine line;
            event->getLevel()->toString(line.level);
            log4cxx::helpers::Transcoder::encode(event->getMessage(), line.message);
            result.push_back(line);
        }
        return result;
    }

    std::shared_ptr<logtest::CapturingAppender> m_appender;
};

TEST_F(RegExTest, MatchesTheWholeTextWithTheGivenCaseRule) {
    struct Case {
        std::wstring pattern, text;
        int flags;
        bool matches;
    };
    const int cs = CRegEx::kEcmaScript;
    const int ci = CRegEx::kEcmaScriptIgnoreCase;
    const Case cases[] = {
        {L"abc", L"xabcx", cs, false},  // a part is not enough
        {L"x.*x", L"xabcx", cs, true},
        {L"ABC", L"abc", ci, true},
        {L"ABC", L"abc", cs, false},
        {L"", L"", cs, true},
        {L"", L"a", ci, false},
        {L"[a-z]+\\d{2}", L"Log42", ci, true},
        {L"[a-z]+\\d{2}", L"Log42", cs, false},
        {L".*\\.log", L"server.LOG", ci, true},
        {L"(err|warn)-\\d+", L"warn-17", cs, true},
        {L"caf\u00e9", L"CAF\u00c9", ci, true},
    };
    for (const auto& c : cases) {
        std::wstring error;
        EXPECT_EQ(CRegEx::matchPattern(c.text, c.pattern, error, std::nullopt, c.flags), c.matches)
            << "pattern '" << convert::WideToUtf8(c.pattern) << "' text '" << convert::WideToUtf8(c.text) << "'";
        EXPECT_TRUE(error.empty());
    }
}

TEST_F(RegExTest, ShortFormsIgnoreCase) {
    std::wstring error;
    EXPECT_TRUE(CRegEx::matchPattern(L"abc", L"ABC", error));
    auto compiled = CRegEx::compile(L"A.C", CRegEx::kEcmaScriptIgnoreCase, error);
    ASSERT_TRUE(compiled);
    EXPECT_TRUE(CRegEx::matchPattern(L"abc", L"A.C", error, compiled));
    EXPECT_FALSE(CRegEx::matchPattern(L"abcd", L"A.C", error, compiled));
}

TEST_F(RegExTest, LogsOneDebugLineWithTheResult) {
    std::wstring error;
    ASSERT_TRUE(CRegEx::matchPattern(L"xabcx", L"x.*x", error, std::nullopt, CRegEx::kEcmaScript));
    ASSERT_FALSE(CRegEx::matchPattern(L"xabcx", L"abc", error, std::nullopt, CRegEx::kEcmaScript));
    const auto logged = lines();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].level, L"DEBUG");
    EXPECT_EQ(logged[0].message, L"RegEx trying to match 'xabcx' against pattern 'x.*x' : true");
    EXPECT_EQ(logged[1].message, L"RegEx trying to match 'xabcx' against pattern 'abc' : false");
}

TEST_F(RegExTest, NoDebugLineWhenDebugIsOff) {
    log4cxx::XLogger::getLogger(L"server")->setLevel(log4cxx::Level::getInfo());
    std::wstring error;
    EXPECT_TRUE(CRegEx::matchPattern(L"a", L"a", error));
    EXPECT_TRUE(lines().empty());
}

TEST_F(RegExTest, BadPatternsGiveFalseAnErrorTextAndOneErrorLine) {
    for (const std::wstring pattern : {L"(", L"[", L"*abc", L"a{2,1}", L"(?<"}) {
        const std::size_t before = lines().size();
        std::wstring error;
        EXPECT_FALSE(CRegEx::matchPattern(L"abc", pattern, error, std::nullopt, CRegEx::kEcmaScript))
            << convert::WideToUtf8(pattern);
        EXPECT_FALSE(error.empty()) << convert::WideToUtf8(pattern);
        const auto logged = lines();
        ASSERT_EQ(logged.size(), before + 1) << convert::WideToUtf8(pattern);
        EXPECT_EQ(logged.back().level, L"ERROR");
        EXPECT_EQ(logged.back().message.rfind(L"Regular Expression exception: ", 0), 0u);
        EXPECT_TRUE(logged.back().message.ends_with(L" : " + error));
    }
}

TEST_F(RegExTest, CompiledExpressionDecidesWhateverThePatternTextSays) {
    std::wstring error;
    const auto compiled = CRegEx::compile(L"a+", CRegEx::kEcmaScript, error);
    ASSERT_TRUE(compiled);
    EXPECT_TRUE(CRegEx::matchPattern(L"aaa", L"((( not compiled", error, compiled, CRegEx::kEcmaScript));
    EXPECT_FALSE(CRegEx::matchPattern(L"b", L"b", error, compiled, CRegEx::kEcmaScript));
    EXPECT_TRUE(error.empty());
    const auto logged = lines();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].message, L"RegEx trying to match 'aaa' against pattern '((( not compiled' : true");

    // An expression that holds no pattern matches nothing.
    EXPECT_FALSE(CRegEx::matchPattern(L"", L"", error, CRegEx::Compiled(), CRegEx::kEcmaScript));
}

TEST_F(RegExTest, ErrorTextIsKeptUnlessAnErrorOccurs) {
    std::wstring error = L"earlier";
    EXPECT_TRUE(CRegEx::matchPattern(L"a", L"a", error));
    EXPECT_FALSE(CRegEx::matchPattern(L"b", L"a", error));
    EXPECT_EQ(error, L"earlier");
    EXPECT_FALSE(CRegEx::matchPattern(L"b", L"(", error));
    EXPECT_NE(error, L"earlier");
}

TEST_F(RegExTest, CompileReportsBadPatternsWithoutLogging) {
    std::wstring error;
    EXPECT_FALSE(CRegEx::compile(L"[z-a]", CRegEx::kEcmaScript, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(lines().empty());
}

// Nested repeats backtrack exponentially on a text that almost matches; the
// engine's bound ends the attempt with an error instead of hanging.
TEST_F(RegExTest, PathologicalPatternEndsWithAnErrorInBoundedTime) {
    const std::wstring text = std::wstring(5000, L'a') + L"c";
    for (const std::wstring pattern : {L"(a*)*b", L"(a|aa)+b", L"(a+)+b"}) {
        std::wstring error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(CRegEx::matchPattern(text, pattern, error, std::nullopt, CRegEx::kEcmaScriptIgnoreCase));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(30)) << convert::WideToUtf8(pattern);
        EXPECT_FALSE(error.empty()) << convert::WideToUtf8(pattern);
    }
    bool sawError = false;
    for (const auto& line : lines())
        sawError = sawError || line.message.rfind(L"Regular Expression exception: ", 0) == 0;
    EXPECT_TRUE(sawError);
}

TEST_F(RegExTest, DeepNestingEndsWithAnError) {
    const std::wstring pattern = std::wstring(5000, L'(') + L"a" + std::wstring(5000, L')');
    std::wstring error;
    EXPECT_FALSE(CRegEx::matchPattern(L"a", pattern, error, std::nullopt, CRegEx::kEcmaScript));
    EXPECT_FALSE(error.empty());
}

} // namespace
