// CXml: loading files and texts safely, saving plain and indented, and the
// document's life beyond the CXml.

#include "shared/Xml/Xml/Xml.h"
#include "shared/Xml/Xml/XmlNodes.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using RkXml::CXml;
using RkXml::CXmlNodePtr;
using xmltest::readFile;
using xmltest::TempDir;
using xmltest::writeFile;

namespace {

bool anyMessageStartsWith(const std::vector<std::wstring>& messages, const std::wstring& lead) {
    for (const auto& m : messages)
        if (m.rfind(lead, 0) == 0)
            return true;
    return false;
}

constexpr char kSettings[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<settings version=\"3\">\n"
                             "  <general>\n"
                             "    <name>Caf\xC3\xA9 \xE2\x82\xAC</name>\n"
                             "    <port>2121</port>\n"
                             "  </general>\n"
                             "</settings>\n";

} // namespace

TEST(XmlTest, FreshObjectHasNoRootAndNoFileName) {
    CXml xml;
    EXPECT_EQ(xml.GetRoot(), nullptr);
    EXPECT_TRUE(xml.GetFileName().empty());
}

TEST(XmlTest, OpenReadsFileWithNonAsciiTextAndDropsBlankText) {
    TempDir dir;
    writeFile(dir.file("settings.xml"), kSettings);
    CXml xml;
    ASSERT_EQ(xml.Open(dir.wide("settings.xml").c_str()), 1);
    EXPECT_EQ(xml.GetFileName(), dir.wide("settings.xml"));
    EXPECT_TRUE(xml.GetParseError().empty());

    CXmlNodePtr root = xml.GetRoot();
    ASSERT_TRUE(root && root->IsValid());
    EXPECT_EQ(root->GetName(), L"settings");
    EXPECT_EQ(root->GetChild(L"general")->GetChild(L"name")->GetValue(), L"Caf\u00e9 \u20ac");
    EXPECT_EQ(root->GetChild(L"general")->GetChild(L"port")->GetValue(0), 2121);
    // Blank text between elements is not kept: only the two elements remain.
    EXPECT_EQ(root->GetChild(L"general")->GetOuterXml(), L"<general><name>Caf\u00e9 \u20ac</name><port>2121</port></general>");
}

TEST(XmlTest, OpenOfMissingPathKeepsTheLoadedDocumentAndLogsNothing) {
    TempDir dir;
    writeFile(dir.file("settings.xml"), kSettings);
    CXml xml;
    ASSERT_EQ(xml.Open(dir.wide("settings.xml").c_str()), 1);

    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    EXPECT_EQ(xml.Open(dir.wide("missing.xml").c_str()), 0);
    EXPECT_EQ(xml.Open(nullptr), 0);
    EXPECT_TRUE(log.texts().empty());
    EXPECT_EQ(xml.GetFileName(), dir.wide("settings.xml"));
    ASSERT_NE(xml.GetRoot(), nullptr);
    EXPECT_EQ(xml.GetRoot()->GetName(), L"settings");
}

TEST(XmlTest, MalformedInputGivesParseErrorWithoutLogOrDocument) {
    struct Case {
        const char* label;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"mismatched tags", "<a><b></a>"},
        {"unclosed element", "<a><b>text</b>"},
        {"two roots", "<a/><b/>"},
        {"empty input", ""},
        {"text only", "just text"},
        {"bare ampersand", "<a>fish & chips</a>"},
        {"undeclared prefix", "<p:a/>"},
        {"invalid UTF-8", "<a>\xC3\x28</a>"},
        {"attribute without quotes", "<a b=1/>"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
        writeFile(dir.file("bad.xml"), c.text);
        CXml fromFile;
        EXPECT_EQ(fromFile.Open(dir.wide("bad.xml").c_str()), 0);
        EXPECT_FALSE(fromFile.GetParseError().empty());
        EXPECT_EQ(fromFile.GetFileName(), dir.wide("bad.xml"));
        ASSERT_NE(fromFile.GetRoot(), nullptr);
        EXPECT_FALSE(fromFile.GetRoot()->IsValid());

        CXml fromText;
        if (c.text.find('\xC3') == std::string::npos) { // wide text cannot carry broken UTF-8
            EXPECT_EQ(fromText.LoadXml(convert::Utf8ToWide(c.text).c_str()), 0);
            EXPECT_FALSE(fromText.GetParseError().empty());
        }
        EXPECT_TRUE(log.texts().empty());
    }
}

TEST(XmlTest, ParseErrorNamesTheProblemAndIsClearedBySuccess) {
    CXml xml;
    ASSERT_EQ(xml.LoadXml(L"<a>\n<b></a>"), 0);
    EXPECT_NE(xml.GetParseError().find(L"line 2"), std::wstring::npos) << convert::WideToUtf8(xml.GetParseError());
    ASSERT_EQ(xml.LoadXml(L"<a/>"), 1);
    EXPECT_TRUE(xml.GetParseError().empty());
}

TEST(XmlTest, DocumentTypeDeclarationsAreRefusedSoNoEntityIsExpanded) {
    TempDir dir;
    writeFile(dir.file("secret.txt"), "TOP-SECRET-CONTENT");
    const std::string secretUri = "file://" + dir.file("secret.txt").string();
    const std::vector<std::string> documents = {
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>",
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"" + secretUri + "\">]><x>&e;</x>",
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"" + secretUri + "\">]><x a=\"&e;\"/>",
        "<!DOCTYPE x SYSTEM \"http://127.0.0.1:9/x.dtd\"><x/>",
        "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><x>&c;</x>",
    };
    for (const auto& text : documents) {
        SCOPED_TRACE(text);
        writeFile(dir.file("entity.xml"), text);
        CXml fromFile;
        EXPECT_EQ(fromFile.Open(dir.wide("entity.xml").c_str()), 0);
        EXPECT_FALSE(fromFile.GetRoot()->IsValid());
        EXPECT_EQ(fromFile.GetParseError(), L"Document type declarations are not allowed");

        CXml fromText;
        EXPECT_EQ(fromText.LoadXml(convert::Utf8ToWide(text).c_str()), 0);
        EXPECT_FALSE(fromText.GetRoot()->IsValid());
        EXPECT_EQ(fromText.GetParseError(), L"Document type declarations are not allowed");
    }
}

TEST(XmlTest, LoadXmlIgnoresTheDeclaredEncodingOfTheText) {
    CXml xml;
    ASSERT_EQ(xml.LoadXml(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00fc\u6f22</a>"), 1);
    EXPECT_EQ(xml.GetRoot()->GetValue(), L"\u00fc\u6f22");
    EXPECT_TRUE(xml.GetFileName().empty());
}

TEST(XmlTest, SaveWithFormattedWritesIndentedUtf8ThatXmllintAccepts) {
    TempDir dir;
    CXml xml;
    ASSERT_EQ(xml.LoadXml(L"<settings><general><port>21</port><name>caf\u00e9</name></general><empty/></settings>"), 1);
    ASSERT_EQ(xml.SaveWithFormatted(dir.wide("out.xml").c_str(), L"UTF-8"), 1);
    EXPECT_EQ(xml.GetFileName(), dir.wide("out.xml"));

    const std::string saved = readFile(dir.file("out.xml"));
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("\n  <general>\n    <port>21</port>\n    <name>caf\xC3\xA9</name>\n  </general>\n"),
              std::string::npos)
        << saved;
    EXPECT_EQ(xmltest::xmllintStatus(dir.file("out.xml")), 0);

    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("out.xml").c_str()), 1);
    EXPECT_EQ(reread.GetRoot()->GetChild(L"general")->GetChild(L"name")->GetValue(), L"caf\u00e9");
}

TEST(XmlTest, MarkupCharactersRoundTripThroughTextAndAttributes) {
    const std::wstring tricky = L"a & b < c > d \"double\" 'single' ]]> &amp; \u00e9\u20ac\U0001F600\ttab\nline";
    TempDir dir;
    for (const bool formatted : {true, false}) {
        SCOPED_TRACE(formatted ? "formatted" : "plain");
        CXml xml;
        ASSERT_EQ(xml.Create(L"root", L"", L""), 1);
        CXmlNodePtr item = xml.GetRoot()->NewChild(L"item");
        ASSERT_EQ(item->SetValue(tricky.c_str()), 1);
        ASSERT_EQ(item->SetAttribute(L"value", tricky), 1);
        const std::string name = formatted ? "formatted.xml" : "plain.xml";
        ASSERT_EQ(formatted ? xml.SaveWithFormatted(dir.wide(name).c_str(), L"UTF-8") : xml.Save(dir.wide(name).c_str()), 1);
        EXPECT_EQ(xmltest::xmllintStatus(dir.file(name)), 0) << readFile(dir.file(name));

        CXml reread;
        ASSERT_EQ(reread.Open(dir.wide(name).c_str()), 1);
        CXmlNodePtr readItem = reread.GetRoot()->GetChild(L"item");
        EXPECT_EQ(readItem->GetValue(), tricky);
        EXPECT_EQ(readItem->GetAttribute(L"value", std::wstring(L"default")), tricky);
    }
}

TEST(XmlTest, BlankValuesSurviveAnIndentedSave) {
    const std::vector<std::wstring> values = {L" ", L"   ", L"\t", L"  padded  ", L"\nline\n"};
    TempDir dir;
    CXml xml;
    ASSERT_EQ(xml.Create(L"root", L"", L""), 1);
    for (const auto& value : values) {
        CXmlNodePtr item = xml.GetRoot()->NewChild(L"item");
        item->SetValue(value.c_str());
        item->SetAttribute(L"a", value);
    }
    ASSERT_EQ(xml.SaveWithFormatted(dir.wide("blank.xml").c_str(), L"UTF-8"), 1);
    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("blank.xml").c_str()), 1);
    RkXml::CXmlNodesPtr items = reread.GetRoot()->GetChildren();
    ASSERT_EQ(items->GetCount(), static_cast<long>(values.size()));
    for (long i = 0; i < items->GetCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items->GetItem(i)->GetValue(), values[static_cast<std::size_t>(i)]);
        EXPECT_EQ(items->GetItem(i)->GetAttribute(L"a", L""), values[static_cast<std::size_t>(i)]);
    }
}

TEST(XmlTest, SaveWithoutDocumentWritesNothing) {
    TempDir dir;
    CXml xml;
    EXPECT_EQ(xml.Save(dir.wide("none.xml").c_str()), 1);
    EXPECT_EQ(xml.SaveWithFormatted(dir.wide("none.xml").c_str(), L"UTF-8"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.xml")));
}

TEST(XmlTest, SaveWithNullPathWritesBackToTheOpenedFile) {
    TempDir dir;
    writeFile(dir.file("settings.xml"), kSettings);
    CXml xml;
    ASSERT_EQ(xml.Open(dir.wide("settings.xml").c_str()), 1);
    xml.GetRoot()->GetChild(L"general")->GetChild(L"port")->SetValue(990);
    ASSERT_EQ(xml.SaveWithFormatted(nullptr, L"UTF-8"), 1);

    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("settings.xml").c_str()), 1);
    EXPECT_EQ(reread.GetRoot()->GetChild(L"general")->GetChild(L"port")->GetValue(0), 990);

    xml.GetRoot()->SetAttribute(L"version", 4);
    ASSERT_EQ(xml.Save(nullptr), 1);
    ASSERT_EQ(reread.Open(dir.wide("settings.xml").c_str()), 1);
    EXPECT_EQ(reread.GetRoot()->GetAttribute<int>(L"version"), 4);
}

TEST(XmlTest, FormattedSaveOfParsedTextWithoutPathFailsWithSystemText) {
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXml xml;
    ASSERT_EQ(xml.LoadXml(L"<a/>"), 1);
    EXPECT_EQ(xml.SaveWithFormatted(nullptr, L"UTF-8"), 0);
    const auto messages = log.texts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(L"Error saving XML file '' : ", 0), 0u);
    EXPECT_GT(messages[0].size(), std::wstring(L"Error saving XML file '' : ").size());
}

TEST(XmlTest, RefusedEncodingLeavesTargetUntouched) {
    TempDir dir;
    writeFile(dir.file("keep.xml"), "<old/>");
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXml xml;
    ASSERT_EQ(xml.LoadXml(L"<a/>"), 1);
    EXPECT_EQ(xml.SaveWithFormatted(dir.wide("keep.xml").c_str(), L"NO-SUCH-ENCODING"), 0);
    EXPECT_EQ(xml.SaveWithFormatted(dir.wide("keep.xml").c_str(), nullptr), 0);
    EXPECT_EQ(readFile(dir.file("keep.xml")), "<old/>");
    EXPECT_TRUE(log.texts().empty());
}

TEST(XmlTest, FormattedSaveInAnotherEncodingIsReadBack) {
    TempDir dir;
    CXml xml;
    ASSERT_EQ(xml.LoadXml(L"<a>gr\u00fc\u00dfe</a>"), 1);
    ASSERT_EQ(xml.SaveWithFormatted(dir.wide("latin1.xml").c_str(), L"ISO-8859-1"), 1);
    const std::string saved = readFile(dir.file("latin1.xml"));
    EXPECT_NE(saved.find("encoding=\"ISO-8859-1\""), std::string::npos);
    EXPECT_NE(saved.find("gr\xFC\xDF" "e"), std::string::npos);
    EXPECT_EQ(xmltest::xmllintStatus(dir.file("latin1.xml")), 0);
    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("latin1.xml").c_str()), 1);
    EXPECT_EQ(reread.GetRoot()->GetValue(), L"gr\u00fc\u00dfe");
}

TEST(XmlTest, SaveToUnwritablePlaceLogsAndFails) {
    TempDir dir;
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXml xml;
    ASSERT_EQ(xml.LoadXml(L"<a/>"), 1);
    const std::wstring target = dir.wide("no-such-folder") + L"/out.xml";
    EXPECT_EQ(xml.Save(target.c_str()), 0);
    EXPECT_EQ(xml.SaveWithFormatted(target.c_str(), L"UTF-8"), 0);
    EXPECT_TRUE(xml.GetFileName().empty());
    const auto messages = log.texts();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind(L"XML exception saving file '" + target + L"' : ", 0), 0u);
    EXPECT_EQ(messages[1].rfind(L"Error saving XML file '" + target + L"' : ", 0), 0u);
}

TEST(XmlTest, SaveStreamToFileReplacesContentInPlace) {
    TempDir dir;
    writeFile(dir.file("data.xml"), std::string(4096, 'x'));
    ASSERT_EQ(CXml::SaveStreamToFile("<short/>", dir.wide("data.xml").c_str()), 1);
    EXPECT_EQ(readFile(dir.file("data.xml")), "<short/>");
}

TEST(XmlTest, CreateMakesDeclarationAndNamespacedRoot) {
    TempDir dir;
    CXml xml;
    ASSERT_EQ(xml.Create(L"config", L"q", L"urn:quillmar:config"), 1);
    CXmlNodePtr root = xml.GetRoot();
    EXPECT_EQ(root->GetName(), L"q:config");
    EXPECT_TRUE(xml.GetFileName().empty());

    ASSERT_EQ(xml.Save(dir.wide("plain.xml").c_str()), 1);
    EXPECT_EQ(readFile(dir.file("plain.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<q:config xmlns:q=\"urn:quillmar:config\"/>\n");
    ASSERT_EQ(xml.SaveWithFormatted(dir.wide("formatted.xml").c_str(), L"UTF-8"), 1);
    EXPECT_EQ(xmltest::xmllintStatus(dir.file("formatted.xml")), 0);

    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("formatted.xml").c_str()), 1);
    reread.AddSelectionNamespace(L"c", L"urn:quillmar:config");
    CXmlNodePtr found = reread.GetRoot()->SelectSingleNode(L"/c:config");
    EXPECT_TRUE(found->IsValid());
}

TEST(XmlTest, CreateWithInvalidNameFailsAndLogsBothFrames) {
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXml xml;
    EXPECT_EQ(xml.Create(L"1bad", L"", L""), 0);
    const auto messages = log.texts();
    EXPECT_TRUE(anyMessageStartsWith(messages, L"XML exception creating node '1bad', prefix: '', namespace URI: '' : "));
    EXPECT_TRUE(anyMessageStartsWith(messages,
                                     L"XML exception attemping to create file '1bad', prefix: '', namespace URI: '' : "));
}

TEST(XmlTest, SelectionNamespacesNeedADocumentAndAreUsableInXPath) {
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXml xml;
    xml.AddSelectionNamespace(L"a", L"urn:a");
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0].rfind(L"XML exception adding namespace node 'urn:a', prefix: 'a' : ", 0), 0u);

    ASSERT_EQ(xml.LoadXml(L"<r xmlns='urn:a' xmlns:y='urn:b'><x><y:z>v</y:z></x></r>"), 1);
    CXmlNodePtr root = xml.GetRoot();
    // The entry made before the document existed was dropped by the load.
    EXPECT_FALSE(root->SelectSingleNode(L"a:x")->IsValid());
    xml.AddSelectionNamespace(L"b", L"urn:b");
    xml.AddSelectionNamespace(L"a", L"urn:a");
    EXPECT_EQ(root->SelectSingleNode(L"a:x/b:z")->GetValue(), L"v");
    // Unprefixed names select elements in no namespace only.
    EXPECT_FALSE(root->SelectSingleNode(L"x")->IsValid());
    // A later call replaces the prefix's URI.
    xml.AddSelectionNamespace(L"b", L"urn:other");
    EXPECT_FALSE(root->SelectSingleNode(L"a:x/b:z")->IsValid());
}

TEST(XmlTest, NodesOutliveTheDocumentObject) {
    CXmlNodePtr item;
    {
        CXml xml;
        ASSERT_EQ(xml.LoadXml(L"<r><item id='7'>text</item></r>"), 1);
        item = xml.GetRoot()->GetChild(L"item");
        xml.Close();
        EXPECT_EQ(xml.GetRoot(), nullptr);
    }
    EXPECT_EQ(item->GetValue(), L"text");
    EXPECT_EQ(item->GetAttribute<int>(L"id"), 7);
    EXPECT_EQ(item->GetParent()->GetName(), L"r");
    EXPECT_EQ(item->NewChild(L"more")->GetName(), L"more");
}

TEST(XmlTest, CreateNodeIsPlacedOnlyWhenAttached) {
    CXml xml;
    ASSERT_EQ(xml.LoadXml(L"<r/>"), 1);
    CXmlNodePtr node = xml.CreateNode(L"entry", L"", L"");
    ASSERT_TRUE(node->IsValid());
    EXPECT_FALSE(node->GetParent()->IsValid());
    EXPECT_EQ(xml.GetRoot()->HasChildren(), 0);
    xml.GetRoot()->AttachChild(node);
    EXPECT_EQ(xml.GetRoot()->HasChildren(), 1);
    EXPECT_EQ(xml.GetRoot()->GetOuterXml(), L"<r><entry/></r>");
    // A node created and never placed is freed with the document.
    xml.CreateNode(L"loose", L"p", L"urn:p")->SetValue(L"dropped");
}

TEST(XmlTest, SeparateDocumentsWorkOnSeparateThreads) {
    TempDir dir;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::wstring path = dir.wide("thread" + std::to_string(t) + ".xml");
            for (int round = 0; round < kRounds; ++round) {
                CXml writer;
                if (!writer.Create(L"r", L"", L""))
                    continue;
                writer.GetRoot()->GetChild(L"n")->SetValue(t * 1000 + round);
                CXml broken; // parse errors of one thread stay in that thread
                const bool refused = broken.LoadXml(L"<a><b></a>") == 0 && !broken.GetParseError().empty();
                CXml reader;
                if (refused && writer.SaveWithFormatted(path.c_str(), L"UTF-8") && reader.Open(path.c_str()) &&
                    reader.GetRoot()->SelectSingleNode(L"n")->GetValue(-1) == t * 1000 + round)
                    ++good[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(good[static_cast<std::size_t>(t)], kRounds) << "thread " << t;
}
