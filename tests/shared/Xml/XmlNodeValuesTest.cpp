// Typed node texts and attributes: text forms, parsing, and what a missing
// or empty text means for each type.

#include "shared/Xml/Xml/Xml.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using RkXml::CXml;
using RkXml::CXmlNode;
using RkXml::CXmlNodePtr;
using xmltest::TempDir;

namespace {

class XmlNodeValuesTest : public ::testing::Test {
protected:
    // A fresh element <v> holding the text (no text node when empty).
    CXmlNodePtr element(const std::wstring& text) {
        EXPECT_EQ(m_xml.LoadXml(L"<r><v/></r>"), 1);
        CXmlNodePtr node = m_xml.GetRoot()->GetChild(L"v");
        if (!text.empty()) {
            EXPECT_EQ(node->_SetValue(text), 1);
        }
        return node;
    }

    // A fresh element carrying the attribute a="text".
    CXmlNodePtr withAttribute(const std::wstring& text) {
        EXPECT_EQ(m_xml.LoadXml(L"<r/>"), 1);
        CXmlNodePtr node = m_xml.GetRoot();
        EXPECT_EQ(node->_SetAttribute(L"a", text, L"", L""), 1);
        return node;
    }

    CXml m_xml;
};

} // namespace

TEST_F(XmlNodeValuesTest, EmptyNodeTextTakesTheDefaultAndWritesIt) {
    struct Case {
        const char* label;
        std::function<bool(CXmlNode&)> readDefault; // true when the returned value is right
        std::wstring written;
    };
    const std::vector<Case> cases = {
        {"int", [](CXmlNode& n) { return n.GetValue(-42) == -42; }, L"-42"},
        {"unsigned int", [](CXmlNode& n) { return n.GetValue(4000000000u) == 4000000000u; }, L"4000000000"},
        {"long", [](CXmlNode& n) { return n.GetValue(7L) == 7L; }, L"7"},
        {"unsigned long", [](CXmlNode& n) { return n.GetValue(8UL) == 8UL; }, L"8"},
        {"64-bit", [](CXmlNode& n) { return n.GetValue(-9000000000LL) == -9000000000LL; }, L"-9000000000"},
        {"float", [](CXmlNode& n) { return n.GetValue(2.5f) == 2.5f; }, L"2.500000"},
        {"double", [](CXmlNode& n) { return n.GetValue(0.1234567891) == 0.1234568; }, L"1.234568e-01"},
        {"bool true", [](CXmlNode& n) { return n.GetValue(true); }, L"1"},
        {"bool false", [](CXmlNode& n) { return !n.GetValue(false); }, L"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CXmlNodePtr node = element(L"");
        EXPECT_TRUE(c.readDefault(*node));
        EXPECT_EQ(node->GetValue(), c.written);
        EXPECT_EQ(m_xml.GetRoot()->GetOuterXml(), L"<r><v>" + c.written + L"</v></r>") << "saved with the document";
    }
}

TEST_F(XmlNodeValuesTest, NodeTextIsParsedLikeTheCRuntime) {
    struct Case {
        std::wstring text;
        int asInt;
        long long asInt64;
        unsigned int asUnsigned32;
        double asDouble;
    };
    const std::vector<Case> cases = {
        {L"12px", 12, 12, 12u, 12.0},
        {L"  -7", -7, -7, 4294967289u, -7.0},
        {L"+5", 5, 5, 5u, 5.0},
        {L"abc", 0, 0, 0u, 0.0},
        {L"-1", -1, -1, 4294967295u, -1.0},
        {L"99999999999", INT_MAX, 99999999999LL, 4294967295u, 99999999999.0},
        {L"-99999999999", INT_MIN, -99999999999LL, 4294967295u, -99999999999.0},
        {L"1.5e3", 1, 1, 1u, 1500.0},
        {L"\t3", 3, 3, 3u, 3.0},
        {L"99999999999999999999999", INT_MAX, LLONG_MAX, 4294967295u, 1e23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.text));
        CXmlNodePtr node = element(c.text);
        EXPECT_EQ(node->GetValue(100), c.asInt);
        EXPECT_EQ(node->GetValue(100LL), c.asInt64);
        EXPECT_EQ(node->GetValue(100u), c.asUnsigned32);
        EXPECT_DOUBLE_EQ(node->GetValue(100.0), c.asDouble);
        EXPECT_EQ(node->GetValue(), c.text) << "a non-empty text is never replaced by a number getter";
    }
    EXPECT_EQ(element(L"-1")->GetValue(0UL), ULONG_MAX);
}

TEST_F(XmlNodeValuesTest, NodeTextFollowsTheOneTruthRuleAndOnlyEmptyTakesTheDefault) {
    struct Case {
        std::wstring text;
        bool defaultValue;
        bool expected;
        std::wstring textAfter;
    };
    const std::vector<Case> cases = {
        {L"1", false, true, L"1"},       {L"0", true, false, L"0"},       {L"true", false, true, L"true"},
        {L"TRUE", false, true, L"TRUE"}, {L"False", true, false, L"False"}, {L"yes", true, false, L"yes"},
        {L"", true, true, L"1"},         {L"", false, false, L"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.text));
        CXmlNodePtr node = element(c.text);
        EXPECT_EQ(node->GetValue(c.defaultValue), c.expected);
        EXPECT_EQ(node->GetValue(), c.textAfter);
    }
}

TEST_F(XmlNodeValuesTest, SettersWriteTheDocumentTextForms) {
    struct Case {
        const char* label;
        std::function<int(CXmlNode&)> set;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"text", [](CXmlNode& n) { return n.SetValue(L"a&b"); }, L"a&b"},
        {"null text", [](CXmlNode& n) { return n.SetValue(static_cast<const wchar_t*>(nullptr)); }, L""},
        {"bool", [](CXmlNode& n) { return n.SetValue(true); }, L"1"},
        {"int", [](CXmlNode& n) { return n.SetValue(-3); }, L"-3"},
        {"unsigned int", [](CXmlNode& n) { return n.SetValue(4294967295u); }, L"4294967295"},
        {"long", [](CXmlNode& n) { return n.SetValue(-5L); }, L"-5"},
        {"unsigned long", [](CXmlNode& n) { return n.SetValue(6UL); }, L"6"},
        {"64-bit", [](CXmlNode& n) { return n.SetValue(-9223372036854775807LL - 1); }, L"-9223372036854775808"},
        {"float", [](CXmlNode& n) { return n.SetValue(1.5f); }, L"1.500000"},
        {"double", [](CXmlNode& n) { return n.SetValue(1.5); }, L"1.500000e+00"},
        {"small double", [](CXmlNode& n) { return n.SetValue(-2.5e-300); }, L"-2.500000e-300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CXmlNodePtr node = element(L"old");
        EXPECT_EQ(c.set(*node), 1);
        EXPECT_EQ(node->GetValue(), c.text);
    }
}

TEST_F(XmlNodeValuesTest, AttributeGettersAndTheirDefaults) {
    // Missing attribute: each getter's own default; nothing is written.
    EXPECT_EQ(m_xml.LoadXml(L"<r/>"), 1);
    CXmlNodePtr bare = m_xml.GetRoot();
    EXPECT_EQ(bare->GetAttribute(L"a", std::wstring(L"def")), L"") << "a missing attribute reads as empty text";
    EXPECT_EQ(bare->GetAttribute(L"a", L"def"), L"");
    EXPECT_TRUE(bare->GetAttribute(L"a", true));
    EXPECT_FALSE(bare->GetAttribute(L"a", false));
    EXPECT_EQ(bare->GetAttribute<unsigned int>(L"a"), 1u);
    EXPECT_EQ(bare->GetAttribute<int>(L"a"), 0);
    EXPECT_EQ(bare->GetAttribute(L"a", 77L), 77L);
    EXPECT_EQ(bare->GetAttribute<long long>(L"a"), 0LL);
    EXPECT_EQ(bare->GetAttribute(L"a", 0.1234567f), 0.123457f);
    EXPECT_EQ(bare->GetAttribute(L"a", 0.1234567891), 0.1234568);
    EXPECT_EQ(bare->GetAttribute<unsigned long>(L"a"), 0UL);
    EXPECT_EQ(bare->GetOuterXml(), L"<r/>");

    // No node at all: only the string getter gives its default.
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXmlNode none;
    EXPECT_EQ(none.GetAttribute(L"a", std::wstring(L"def")), L"def");
    EXPECT_TRUE(none.GetAttribute(L"a", true));
    EXPECT_EQ(none.GetAttribute<unsigned int>(L"a"), 1u);
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(XmlNodeValuesTest, AttributeTextsAreParsed) {
    struct Case {
        std::wstring text;
        bool asBool;
        std::optional<unsigned int> asStreamed; // unchecked where the stream's reading of a sign is its own
        int asInt;
        long asLong;
        long long asInt64;
        double asDouble;
        unsigned long asUnsignedLong;
    };
    const std::vector<Case> cases = {
        {L"1", true, 1u, 1, 1L, 1LL, 1.0, 1UL},
        {L"0", false, 0u, 0, 0L, 0LL, 0.0, 0UL},
        {L"TRUE", true, 0u, 0, 0L, 0LL, 0.0, 0UL},
        {L"true", true, 0u, 0, 0L, 0LL, 0.0, 0UL},
        {L"yes", false, 0u, 0, 0L, 0LL, 0.0, 0UL},
        {L"42", false, 42u, 42, 42L, 42LL, 42.0, 42UL},
        {L" 8080 ", false, 8080u, 8080, 8080L, 8080LL, 8080.0, 8080UL},
        {L"-12abc", false, std::nullopt, -12, -12L, -12LL, -12.0, static_cast<unsigned long>(-12L)},
        {L"2.5", false, 2u, 2, 2L, 2LL, 2.5, 2UL},
        {L"12345678901", false, 4294967295u, INT_MAX, 12345678901L, 12345678901LL, 12345678901.0, 12345678901UL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.text));
        CXmlNodePtr node = withAttribute(c.text);
        EXPECT_EQ(node->GetAttribute(L"a", !c.asBool), c.asBool);
        if (c.asStreamed) {
            EXPECT_EQ(node->GetAttribute<unsigned int>(L"a"), *c.asStreamed);
        }
        EXPECT_EQ(node->GetAttribute<int>(L"a"), c.asInt);
        EXPECT_EQ(node->GetAttribute(L"a", -1L), c.asLong);
        EXPECT_EQ(node->GetAttribute<long long>(L"a"), c.asInt64);
        EXPECT_DOUBLE_EQ(node->GetAttribute(L"a", -1.0), c.asDouble);
        EXPECT_FLOAT_EQ(node->GetAttribute(L"a", -1.0f), static_cast<float>(c.asDouble));
        EXPECT_EQ(node->GetAttribute<unsigned long>(L"a"), c.asUnsignedLong);
        EXPECT_EQ(node->GetAttribute(L"a", std::wstring(L"def")), c.text);
    }
}

TEST_F(XmlNodeValuesTest, AttributeSettersWriteTheDocumentTextForms) {
    struct Case {
        const char* label;
        std::function<int(CXmlNode&)> set;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"string", [](CXmlNode& n) { return n.SetAttribute(L"a", std::wstring(L"<&>\"")); }, L"<&>\""},
        {"text", [](CXmlNode& n) { return n.SetAttribute(L"a", L"t"); }, L"t"},
        {"null text", [](CXmlNode& n) { return n.SetAttribute(L"a", static_cast<const wchar_t*>(nullptr)); }, L""},
        {"bool", [](CXmlNode& n) { return n.SetAttribute(L"a", true); }, L"1"},
        {"int", [](CXmlNode& n) { return n.SetAttribute(L"a", -1); }, L"-1"},
        {"long", [](CXmlNode& n) { return n.SetAttribute(L"a", 123456L); }, L"123456"},
        {"byte", [](CXmlNode& n) { return n.SetAttribute(L"a", static_cast<unsigned char>(200)); }, L"200"},
        {"unsigned int", [](CXmlNode& n) { return n.SetAttribute(L"a", 3000000000u); }, L"3000000000"},
        {"unsigned 64-bit",
         [](CXmlNode& n) { return n.SetAttribute(L"a", 18446744073709551615ULL); }, L"18446744073709551615"},
        {"64-bit", [](CXmlNode& n) { return n.SetAttribute(L"a", -5000000000LL); }, L"-5000000000"},
        {"float", [](CXmlNode& n) { return n.SetAttribute(L"a", 0.25f); }, L"0.250000"},
        {"double", [](CXmlNode& n) { return n.SetAttribute(L"a", 123456.0); }, L"1.234560e+05"},
        {"unsigned long", [](CXmlNode& n) { return n.SetAttribute(L"a", 9UL); }, L"9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CXmlNodePtr node = withAttribute(L"old");
        EXPECT_EQ(c.set(*node), 1);
        std::wstring value;
        EXPECT_EQ(node->_GetAttribute(L"a", value), 1);
        EXPECT_EQ(value, c.text);
    }
    CXmlNodePtr node = withAttribute(L"old");
    EXPECT_EQ(node->SetAttribute(L"k", 5, L"p", L"urn:p"), 1);
    EXPECT_EQ(node->GetAttribute<int>(L"p:k"), 5);
}

TEST_F(XmlNodeValuesTest, TypedGettersOnNoNodeLogAndReturnTheDefaultAsReadBack) {
    CXmlNode none;
    {
        logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
        EXPECT_DOUBLE_EQ(none.GetValue(0.1234567891), 0.1234568);
        const auto messages = log.texts();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], L"CXmlNode::_GetValue failed: Invalid pointer");
        EXPECT_EQ(messages[1], L"CXmlNode::_SetValue failed: Invalid pointer");
    }
    {
        logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
        EXPECT_TRUE(none.GetValue(true));
        EXPECT_EQ(none.GetValue(5), 5);
        EXPECT_EQ(log.texts().size(), 4u);
    }
    {
        logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
        EXPECT_EQ(none.GetValue(), L"");
        EXPECT_EQ(log.texts().size(), 1u);
    }
}

TEST_F(XmlNodeValuesTest, TypedValuesSurviveASaveAndReload) {
    TempDir dir;
    ASSERT_EQ(m_xml.Create(L"settings", L"", L""), 1);
    CXmlNodePtr root = m_xml.GetRoot();
    root->GetChild(L"port")->SetValue(2121);
    root->GetChild(L"ratio")->SetValue(0.75);
    root->GetChild(L"enabled")->SetValue(true);
    root->GetChild(L"listener")->SetAttribute(L"secure", false);
    root->GetChild(L"listener")->SetAttribute(L"limit", 18446744073709551615ULL);
    ASSERT_EQ(m_xml.SaveWithFormatted(dir.wide("settings.xml").c_str(), L"UTF-8"), 1);
    EXPECT_EQ(xmltest::xmllintStatus(dir.file("settings.xml")), 0);

    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("settings.xml").c_str()), 1);
    CXmlNodePtr readRoot = reread.GetRoot();
    EXPECT_EQ(readRoot->GetChild(L"port")->GetValue(0), 2121);
    EXPECT_DOUBLE_EQ(readRoot->GetChild(L"ratio")->GetValue(0.0), 0.75);
    EXPECT_TRUE(readRoot->GetChild(L"enabled")->GetValue(false));
    EXPECT_FALSE(readRoot->GetChild(L"listener")->GetAttribute(L"secure", true));
    EXPECT_EQ(readRoot->GetChild(L"listener")->GetAttribute(L"limit", std::wstring()), L"18446744073709551615");
}
