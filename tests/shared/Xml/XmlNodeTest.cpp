// CXmlNode and CXmlNodes: walking, building and changing trees, XPath
// selection, and the logged neutral results of refused calls.

#include "shared/Xml/Xml/Xml.h"
#include "shared/Xml/Xml/XmlNodes.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using RkXml::CXml;
using RkXml::CXmlError;
using RkXml::CXmlNode;
using RkXml::CXmlNodePtr;
using RkXml::CXmlNodes;
using RkXml::CXmlNodesPtr;
using xmltest::TempDir;

namespace {

constexpr wchar_t kInvalidPointer[] = L"Invalid pointer";

class XmlNodeTest : public ::testing::Test {
protected:
    CXmlNodePtr load(const wchar_t* text) {
        EXPECT_EQ(m_xml.LoadXml(text), 1) << convert::WideToUtf8(m_xml.GetParseError());
        return m_xml.GetRoot();
    }

    // Names of the list's items, read through GetCount and GetItem by index.
    static std::vector<std::wstring> names(const CXmlNodesPtr& list) {
        std::vector<std::wstring> result;
        for (long i = 0; i < list->GetCount(); ++i)
            result.push_back(list->GetItem(i)->GetName());
        return result;
    }

    CXml m_xml;
};

using Names = std::vector<std::wstring>;

} // namespace

TEST_F(XmlNodeTest, GetAttributeReadsPresentMissingAndDeclarations) {
    CXmlNodePtr root = load(L"<r xmlns:p='urn:p' a='1' p:b='two' empty=''/>");
    std::wstring value = L"untouched";
    EXPECT_EQ(root->_GetAttribute(L"a", value), 1);
    EXPECT_EQ(value, L"1");
    EXPECT_EQ(root->_GetAttribute(L"p:b", value), 1);
    EXPECT_EQ(value, L"two");
    EXPECT_EQ(root->_GetAttribute(L"b", value), 1) << "lookup is by qualified name";
    EXPECT_EQ(value, L"");
    value = L"x";
    EXPECT_EQ(root->_GetAttribute(L"missing", value), 1);
    EXPECT_EQ(value, L"");
    EXPECT_EQ(root->_GetAttribute(L"xmlns:p", value), 1);
    EXPECT_EQ(value, L"urn:p");

    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXmlNode none;
    value = L"kept";
    EXPECT_EQ(none._GetAttribute(L"a", value), 0);
    EXPECT_EQ(value, L"kept");
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(XmlNodeTest, SetAttributeWithAndWithoutNamespace) {
    CXmlNodePtr root = load(L"<r/>");
    EXPECT_EQ(root->_SetAttribute(L"plain", L"v", L"", L""), 1);
    EXPECT_EQ(root->_SetAttribute(L"name", L"n", L"p", L"urn:p"), 1);
    EXPECT_EQ(root->_SetAttribute(L"other", L"o", L"p", L""), 1) << "a prefix in scope needs no URI again";
    EXPECT_EQ(root->_SetAttribute(L"plain", L"replaced", L"", L""), 1);
    EXPECT_EQ(root->_SetAttribute(L"lang", L"de", L"xml", L""), 1);
    EXPECT_EQ(root->GetOuterXml(),
              L"<r xmlns:p=\"urn:p\" plain=\"replaced\" p:name=\"n\" p:other=\"o\" xml:lang=\"de\"/>");

    m_xml.AddSelectionNamespace(L"q", L"urn:p");
    EXPECT_EQ(root->SelectSingleNode(L"@q:name")->GetValue(), L"n");
    EXPECT_FALSE(root->SelectSingleNode(L"@name")->IsValid()) << "the attribute is in the namespace";
}

TEST_F(XmlNodeTest, SetAttributeRefusals) {
    CXmlNodePtr root = load(L"<r xmlns:p='urn:p'>text</r>");
    struct Case {
        const char* label;
        std::wstring name, value, prefix, uri;
    };
    const std::vector<Case> cases = {
        {"prefix rebound", L"a", L"v", L"p", L"urn:other"},
        {"undeclared prefix without URI", L"a", L"v", L"u", L""},
        {"namespace without prefix", L"a", L"v", L"", L"urn:none"},
        {"invalid name", L"1a", L"v", L"", L""},
        {"control character", L"a", std::wstring(L"x\x01y"), L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
        EXPECT_EQ(root->_SetAttribute(c.name, c.value, c.prefix, c.uri), 0);
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_EQ(log.texts()[0].rfind(L"CXmlNode::_SetAttribute failed: ", 0), 0u);
    }
    EXPECT_EQ(root->GetOuterXml(), L"<r xmlns:p=\"urn:p\">text</r>");

    // Below the declaration, an element may bind the prefix anew.
    CXmlNodePtr inner = root->NewChild(L"inner");
    inner->NewChild(L"leaf")->_SetAttribute(L"old", L"1", L"p", L"");
    EXPECT_EQ(inner->_SetAttribute(L"new", L"2", L"p", L"urn:other"), 1);
    EXPECT_EQ(inner->GetOuterXml(), L"<inner xmlns:p=\"urn:other\" p:new=\"2\"><leaf xmlns:p=\"urn:p\" p:old=\"1\"/></inner>");
    inner->Detach();

    // A text node has no attributes.
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXmlNodePtr text = root->SelectSingleNode(L"text()");
    ASSERT_TRUE(text->IsValid());
    EXPECT_EQ(text->_SetAttribute(L"a", L"v", L"", L""), 0);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], std::wstring(L"CXmlNode::_SetAttribute failed: ") + kInvalidPointer);

    // A wrapper holding no node: 0, nothing logged.
    logtest::LogCapture quiet(L"xml", log4cxx::Level::getTrace());
    EXPECT_EQ(CXmlNode()._SetAttribute(L"a", L"v", L"", L""), 0);
    EXPECT_TRUE(quiet.texts().empty());
}

TEST_F(XmlNodeTest, NamespaceDeclarationsThroughTheXmlnsPrefix) {
    CXmlNodePtr root = load(L"<r/>");
    EXPECT_EQ(root->_SetAttribute(L"xsi", L"http://www.w3.org/2001/XMLSchema-instance", L"xmlns", L""), 1);
    EXPECT_EQ(root->_SetAttribute(L"noNamespaceSchemaLocation", L"settings.xsd", L"xsi", L""), 1);
    EXPECT_EQ(root->GetOuterXml(), L"<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                   L"xsi:noNamespaceSchemaLocation=\"settings.xsd\"/>");
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    EXPECT_EQ(root->RemoveAttribute(L"xmlns:xsi"), 0);
    EXPECT_EQ(log.texts().size(), 1u);
}

TEST_F(XmlNodeTest, GetChildFindsFirstByLocalNameOrAppendsOne) {
    CXmlNodePtr root = load(L"<r xmlns:a='urn:a'><item n='1'/><item n='2'/><a:other/></r>");
    EXPECT_EQ(root->GetChild(L"item")->GetAttribute<int>(L"n"), 1);
    EXPECT_EQ(root->GetChild(L"other")->GetName(), L"a:other") << "any prefix matches";

    CXmlNodePtr created = root->GetChild(L"fresh");
    ASSERT_TRUE(created->IsValid());
    created->SetValue(L"x");
    EXPECT_EQ(root->GetChild(L"fresh")->GetValue(), L"x") << "the second call finds the created element";
    EXPECT_EQ(names(root->GetChildren()), (Names{L"item", L"item", L"a:other", L"fresh"}));
}

TEST_F(XmlNodeTest, GetChildOnTheDocumentCreatesAtMostOneRoot) {
    CXml xml;
    ASSERT_EQ(xml.CreateInstance(), 1);
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXmlNodePtr document = xml.GetRoot();
    EXPECT_FALSE(document->IsValid()) << "an empty document has no root element";
    // Reach the document node through a created root's parent.
    ASSERT_EQ(xml.LoadXml(L"<only/>"), 1);
    CXmlNodePtr documentNode = xml.GetRoot()->GetParent();
    EXPECT_EQ(documentNode->GetName(), L"#document");
    EXPECT_EQ(documentNode->GetChild(L"only")->GetName(), L"only");
    EXPECT_FALSE(documentNode->GetChild(L"second")->IsValid());
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0].rfind(L"CXmlNode::GetChild failed: ", 0), 0u);
}

TEST_F(XmlNodeTest, NewChildAlwaysAppends) {
    CXmlNodePtr root = load(L"<r><x/></r>");
    CXmlNodePtr first = root->NewChild(L"x");
    CXmlNodePtr second = root->NewChild(L"x");
    first->SetValue(L"1");
    second->SetValue(L"2");
    EXPECT_EQ(root->GetOuterXml(), L"<r><x/><x>1</x><x>2</x></r>");

    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    EXPECT_FALSE(root->NewChild(L"bad name")->IsValid());
    EXPECT_FALSE(root->NewChild(L"p:x")->IsValid()) << "a prefix needs a namespace";
    EXPECT_EQ(log.texts().size(), 2u);
}

TEST_F(XmlNodeTest, HasChildrenCountsElementsOnlyAndRemoveChildrenRemovesEverything) {
    CXmlNodePtr root = load(L"<r><textonly>abc</textonly><mixed>a<!--c--><e/>b</mixed></r>");
    CXmlNodePtr textOnly = root->GetChild(L"textonly");
    EXPECT_EQ(textOnly->HasChildren(), 0);
    EXPECT_EQ(textOnly->RemoveChildren(), 1);
    EXPECT_EQ(textOnly->GetOuterXml(), L"<textonly/>");

    CXmlNodePtr mixed = root->GetChild(L"mixed");
    CXmlNodePtr inner = mixed->GetChild(L"e");
    EXPECT_EQ(mixed->HasChildren(), 1);
    EXPECT_EQ(mixed->RemoveChildren(), 1);
    EXPECT_EQ(mixed->GetOuterXml(), L"<mixed/>");
    // A removed node stays usable through its wrapper, outside the tree.
    EXPECT_EQ(inner->GetName(), L"e");
    EXPECT_FALSE(inner->GetParent()->IsValid());
    inner->SetValue(L"still here");
    EXPECT_EQ(inner->GetOuterXml(), L"<e>still here</e>");
}

TEST_F(XmlNodeTest, SetValueReplacesContentAndKeepsRemovedNodesAlive) {
    CXmlNodePtr root = load(L"<r><a><b>old</b></a></r>");
    CXmlNodePtr b = root->GetChild(L"a")->GetChild(L"b");
    EXPECT_EQ(root->GetChild(L"a")->_SetValue(L"new & <text>"), 1);
    EXPECT_EQ(root->GetOuterXml(), L"<r><a>new &amp; &lt;text&gt;</a></r>");
    EXPECT_EQ(b->GetValue(), L"old");
    EXPECT_EQ(root->GetChild(L"a")->_SetValue(L""), 1);
    EXPECT_EQ(root->GetOuterXml(), L"<r><a/></r>");
    // The concatenated text of an element and its descendants.
    CXmlNodePtr other = load(L"<r>x<i>y</i>z<![CDATA[<w>]]></r>");
    std::wstring text;
    EXPECT_EQ(other->_GetValue(text), 1);
    EXPECT_EQ(text, L"xyz<w>");
}

TEST_F(XmlNodeTest, XPathSelections) {
    CXmlNodePtr root = load(L"<users><user name='ann' id='1'><group>ops</group></user>"
                            L"<user name='bob' id='2'/><other/><user name='o&apos;hara' id='3'/></users>");
    EXPECT_EQ(names(root->SelectNodes(L"user")), (Names{L"user", L"user", L"user"}));
    EXPECT_EQ(root->SelectSingleNode(L"user[@name='bob']")->GetAttribute<int>(L"id"), 2);
    EXPECT_EQ(root->SelectSingleNode(L"user[@name=\"o'hara\"]")->GetAttribute<int>(L"id"), 3);
    EXPECT_EQ(root->SelectSingleNode(L"//group")->GetValue(), L"ops");
    EXPECT_EQ(root->SelectSingleNode(L"*[local-name(.) = 'other']")->GetName(), L"other");
    EXPECT_EQ(root->SelectSingleNode(L"user[2]/@name")->GetValue(), L"bob");
    EXPECT_EQ(root->SelectSingleNode(L"user[2]/@name")->GetName(), L"name");
    EXPECT_EQ(root->SelectNodes(L"user[@id > 1]")->GetCount(), 2);
    EXPECT_EQ(root->SelectNodes(L"child::*")->GetCount(), 4);
    // Relative to the context node, and up from it.
    CXmlNodePtr group = root->SelectSingleNode(L"user/group");
    EXPECT_EQ(group->SelectSingleNode(L"../@name")->GetValue(), L"ann");
    EXPECT_EQ(group->SelectSingleNode(L"/users")->GetName(), L"users");
    // Nothing selected: a wrapper holding no node, nothing logged.
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    EXPECT_FALSE(root->SelectSingleNode(L"nobody")->IsValid());
    EXPECT_EQ(root->SelectNodes(L"nobody")->GetCount(), 0);
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(XmlNodeTest, RefusedXPathIsLoggedWithTheExpression) {
    CXmlNodePtr root = load(L"<r><a/></r>");
    const std::vector<std::wstring> expressions = {L"a[", L"count(a)", L"u:a", L"$var", L"a/"};
    for (const auto& expression : expressions) {
        SCOPED_TRACE(convert::WideToUtf8(expression));
        logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
        EXPECT_FALSE(root->SelectSingleNode(expression.c_str())->IsValid());
        CXmlNodesPtr list = root->SelectNodes(expression.c_str());
        EXPECT_EQ(list->GetCount(), -1);
        const auto messages = log.texts();
        ASSERT_EQ(messages.size(), 3u);
        const std::wstring lead = L"CXmlNode::SelectSingleNode" + expression + L" failed : ";
        EXPECT_EQ(messages[0].rfind(lead, 0), 0u) << convert::WideToUtf8(messages[0]);
        EXPECT_GT(messages[0].size(), lead.size());
        EXPECT_EQ(messages[1].rfind(L"CXmlNode::SelectNodes failed: ", 0), 0u);
        EXPECT_EQ(messages[2], std::wstring(L"CXmlNodes::GetCount failed: ") + kInvalidPointer);
    }
}

TEST_F(XmlNodeTest, NodeListsByIndexAndByName) {
    CXmlNodePtr root = load(L"<r xmlns:a='urn:a'><a:item/><Item/><item>third</item><item>fourth</item></r>");
    CXmlNodesPtr children = root->GetChildren();
    ASSERT_EQ(children->GetCount(), 4);
    EXPECT_EQ(children->GetItem(L"item")->GetValue(), L"third") << "qualified, case-sensitive match";
    EXPECT_EQ(children->GetItem(L"a:item")->GetName(), L"a:item");
    EXPECT_FALSE(children->GetItem(L"ITEM")->IsValid());
    EXPECT_FALSE(children->GetItem(4)->IsValid());
    EXPECT_FALSE(children->GetItem(-1)->IsValid());

    // A list holding nothing.
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXmlNodesPtr failed = CXmlNode().GetChildren();
    EXPECT_EQ(failed->GetCount(), -1);
    EXPECT_FALSE(failed->GetItem(L"item")->IsValid());
    EXPECT_THROW(failed->GetItem(0L), CXmlError);
    const auto messages = log.texts();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], std::wstring(L"CXmlNode::GetChildren failed: ") + kInvalidPointer);
    EXPECT_EQ(messages[1], std::wstring(L"CXmlNodes::GetCount failed: ") + kInvalidPointer);
    EXPECT_EQ(messages[2], std::wstring(L"CXmlNodes::GetItem failed: ") + kInvalidPointer);
}

TEST_F(XmlNodeTest, DetachAndAttachMoveNodes) {
    CXmlNodePtr root = load(L"<r><from><x>moved</x></from><to/></r>");
    CXmlNodePtr x = root->SelectSingleNode(L"from/x");
    CXmlNode& same = x->Detach();
    EXPECT_EQ(&same, x.get());
    EXPECT_EQ(root->GetOuterXml(), L"<r><from/><to/></r>");
    root->GetChild(L"to")->AttachChild(x);
    EXPECT_EQ(root->GetOuterXml(), L"<r><from/><to><x>moved</x></to></r>");
    // Attaching a node that sits in the tree moves it.
    root->GetChild(L"from")->AttachChild(*x);
    EXPECT_EQ(root->GetOuterXml(), L"<r><from><x>moved</x></from><to/></r>");

    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    CXmlNodePtr loose = m_xml.CreateNode(L"loose", L"", L"");
    EXPECT_EQ(&loose->Detach(), loose.get());
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], std::wstring(L"CXmlNode::Detach failed: ") + kInvalidPointer);
}

TEST_F(XmlNodeTest, AttachChildRefusesPlacesThatBreakTheTree) {
    CXmlNodePtr root = load(L"<r><a><b/></a></r>");
    CXml otherDocument;
    ASSERT_EQ(otherDocument.LoadXml(L"<o/>"), 1);
    CXmlNodePtr a = root->GetChild(L"a");
    CXmlNodePtr b = a->GetChild(L"b");
    struct Case {
        const char* label;
        std::function<void()> attach;
    };
    const std::vector<Case> cases = {
        {"into its own descendant", [&] { b->AttachChild(a); }},
        {"into itself", [&] { a->AttachChild(a); }},
        {"from another document", [&] { a->AttachChild(otherDocument.GetRoot()); }},
        {"second root element", [&] { root->GetParent()->AttachChild(m_xml.CreateNode(L"x", L"", L"")); }},
        {"under a text node", [&] {
             a->SetValue(L"t");
             a->SelectSingleNode(L"text()")->AttachChild(m_xml.CreateNode(L"x", L"", L""));
         }},
        {"the document itself", [&] { a->AttachChild(root->GetParent()); }},
        {"no node", [&] { a->AttachChild(CXmlNodePtr()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
        c.attach();
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_EQ(log.texts()[0].rfind(L"CXmlNode::AttachChild failed: ", 0), 0u);
    }
    EXPECT_EQ(otherDocument.GetRoot()->GetOuterXml(), L"<o/>");
    EXPECT_EQ(root->GetParent()->SelectNodes(L"*")->GetCount(), 1);
}

TEST_F(XmlNodeTest, RemoveAttribute) {
    CXmlNodePtr root = load(L"<r xmlns:p='urn:p' a='1' p:a='2'/>");
    CXmlNodePtr attribute = root->SelectSingleNode(L"@a");
    EXPECT_EQ(root->RemoveAttribute(L"p:a"), 1);
    EXPECT_EQ(root->RemoveAttribute(L"missing"), 1);
    EXPECT_EQ(root->GetOuterXml(), L"<r xmlns:p=\"urn:p\" a=\"1\"/>");
    EXPECT_EQ(root->RemoveAttribute(L"a"), 1);
    EXPECT_EQ(root->GetOuterXml(), L"<r xmlns:p=\"urn:p\"/>");
    EXPECT_EQ(attribute->GetValue(), L"1") << "a removed attribute stays readable";
}

TEST_F(XmlNodeTest, OuterXmlOfANodeCarriesTheNamespacesItUses) {
    CXmlNodePtr root = load(L"<r xmlns='urn:d' xmlns:p='urn:p' xmlns:unused='urn:u'><p:a p:k='1'><b>t &amp; u</b></p:a></r>");
    EXPECT_EQ(root->SelectSingleNode(L"*")->GetOuterXml(),
              L"<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:k=\"1\"><b>t &amp; u</b></p:a>");
    m_xml.AddSelectionNamespace(L"p", L"urn:p");
    EXPECT_EQ(root->SelectSingleNode(L"p:a/@p:k")->GetOuterXml(), L"p:k=\"1\"");
    EXPECT_EQ(root->GetParent()->GetOuterXml().rfind(L"<?xml version=\"1.0\"", 0), 0u);
}

TEST_F(XmlNodeTest, ReservedPrefixesAreRefused) {
    CXmlNodePtr root = load(L"<r/>");
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    EXPECT_EQ(root->_SetAttribute(L"xml", L"urn:x", L"xmlns", L""), 0);
    EXPECT_EQ(root->_SetAttribute(L"xmlns", L"urn:x", L"xmlns", L""), 0);
    EXPECT_FALSE(m_xml.CreateNode(L"a", L"xmlns", L"urn:x")->IsValid());
    EXPECT_EQ(log.texts().size(), 3u);
    EXPECT_EQ(root->GetOuterXml(), L"<r/>");
}

TEST_F(XmlNodeTest, RemovingIdentifiedNodesKeepsTheDocumentSound) {
    TempDir dir;
    CXmlNodePtr root = load(L"<r xml:id='top'><c xml:id='child'><d/></c><e/></r>");
    CXmlNodePtr c = root->GetChild(L"c");
    EXPECT_EQ(root->RemoveAttribute(L"xml:id"), 1);
    EXPECT_EQ(c->_SetAttribute(L"id", L"renamed", L"xml", L""), 1);
    EXPECT_EQ(root->RemoveChildren(), 1);
    EXPECT_EQ(c->GetOuterXml(), L"<c xml:id=\"renamed\"><d/></c>");
    root->AttachChild(c);
    ASSERT_EQ(m_xml.Save(dir.wide("ids.xml").c_str()), 1);
    EXPECT_EQ(xmltest::xmllintStatus(dir.file("ids.xml")), 0);
}

TEST_F(XmlNodeTest, ParentsAndNames) {
    CXmlNodePtr root = load(L"<r><!--note--><e>t</e><?pi data?></r>");
    EXPECT_EQ(root->GetParent()->GetName(), L"#document");
    EXPECT_FALSE(root->GetParent()->GetParent()->IsValid());
    EXPECT_EQ(root->SelectSingleNode(L"comment()")->GetName(), L"#comment");
    EXPECT_EQ(root->SelectSingleNode(L"e/text()")->GetName(), L"#text");
    EXPECT_EQ(root->SelectSingleNode(L"processing-instruction()")->GetName(), L"pi");
    EXPECT_EQ(root->SelectSingleNode(L"e")->GetParent()->GetName(), L"r");
}

TEST_F(XmlNodeTest, EveryOperationOnNoNodeLogsInvalidPointerAndGivesNeutralResult) {
    CXmlNode none;
    struct Case {
        const char* label;
        std::wstring lead;
        std::function<bool()> neutral;
    };
    const std::vector<Case> cases = {
        {"_GetValue", L"CXmlNode::_GetValue failed: ", [&] {
             std::wstring v = L"x";
             return none._GetValue(v) == 0 && v.empty();
         }},
        {"_SetValue", L"CXmlNode::_SetValue failed: ", [&] { return none._SetValue(L"v") == 0; }},
        {"GetChild", L"CXmlNode::GetChild failed: ", [&] { return !none.GetChild(L"a")->IsValid(); }},
        {"NewChild", L"CXmlNode::NewChild failed: ", [&] { return !none.NewChild(L"a")->IsValid(); }},
        {"GetParent", L"CXmlNode::GetParent failed: ", [&] { return !none.GetParent()->IsValid(); }},
        {"GetName", L"CXmlNode::GetName failed: ", [&] { return none.GetName().empty(); }},
        {"RemoveAttribute", L"CXmlNode::RemoveAttribute failed: ", [&] { return none.RemoveAttribute(L"a") == 0; }},
        {"HasChildren", L"CXmlNode::HasChildren failed: ", [&] { return none.HasChildren() == 0; }},
        {"Detach", L"CXmlNode::Detach failed: ", [&] { return &none.Detach() == &none; }},
        {"RemoveChildren", L"CXmlNode::Remove failed: ", [&] { return none.RemoveChildren() == 0; }},
        {"SelectSingleNode", L"CXmlNode::SelectSingleNodex failed : ",
         [&] { return !none.SelectSingleNode(L"x")->IsValid(); }},
        {"SelectNodes", L"CXmlNode::SelectNodes failed: ", [&] { return none.SelectNodes(L"x") != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
        EXPECT_TRUE(c.neutral());
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_EQ(log.texts()[0], c.lead + kInvalidPointer);
    }
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    EXPECT_TRUE(none.GetOuterXml().empty());
    std::wstring value;
    EXPECT_EQ(none._GetAttribute(L"a", value), 0);
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(XmlNodeTest, ElementsWithoutNamespaceStayOutOfADefaultNamespaceWhenSaved) {
    TempDir dir;
    CXmlNodePtr root = load(L"<r xmlns='urn:default'><old/></r>");
    root->NewChild(L"added")->NewChild(L"inner");
    ASSERT_EQ(m_xml.SaveWithFormatted(dir.wide("ns.xml").c_str(), L"UTF-8"), 1);
    EXPECT_EQ(xmltest::xmllintStatus(dir.file("ns.xml")), 0);

    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("ns.xml").c_str()), 1);
    reread.AddSelectionNamespace(L"d", L"urn:default");
    CXmlNodePtr rereadRoot = reread.GetRoot();
    EXPECT_TRUE(rereadRoot->SelectSingleNode(L"d:old")->IsValid());
    EXPECT_TRUE(rereadRoot->SelectSingleNode(L"added/inner")->IsValid()) << xmltest::readFile(dir.file("ns.xml"));
}

TEST_F(XmlNodeTest, MovedElementsKeepTheirNamespaces) {
    TempDir dir;
    CXmlNodePtr root = load(L"<r><box xmlns:p='urn:p'><p:item p:k='v'/></box><target/></r>");
    CXmlNodePtr item = root->SelectSingleNode(L"box/*");
    root->GetChild(L"target")->AttachChild(item);
    root->GetChild(L"box")->Detach();
    ASSERT_EQ(m_xml.SaveWithFormatted(dir.wide("moved.xml").c_str(), L"UTF-8"), 1);
    EXPECT_EQ(xmltest::xmllintStatus(dir.file("moved.xml")), 0) << xmltest::readFile(dir.file("moved.xml"));

    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("moved.xml").c_str()), 1);
    reread.AddSelectionNamespace(L"q", L"urn:p");
    EXPECT_EQ(reread.GetRoot()->SelectSingleNode(L"target/q:item/@q:k")->GetValue(), L"v");
}

TEST_F(XmlNodeTest, DetachedAndMovedElementsKeepNamesAndNamespaces) {
    TempDir dir;
    CXmlNodePtr root = load(L"<r xmlns='urn:d' xmlns:p='urn:p'><a><p:b/></a><plain xmlns=''><c/></plain></r>");
    CXmlNodePtr a = root->SelectSingleNode(L"*[local-name()='a']");
    a->Detach();
    EXPECT_EQ(a->GetName(), L"a");
    EXPECT_EQ(a->GetOuterXml(), L"<a xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:b/></a>");
    // Into a place without any default namespace, and back under one.
    CXmlNodePtr plain = root->SelectSingleNode(L"*[local-name()='plain']");
    plain->GetChild(L"c")->AttachChild(a);
    root->AttachChild(plain->GetChild(L"c")->Detach());
    ASSERT_EQ(m_xml.SaveWithFormatted(dir.wide("moved.xml").c_str(), L"UTF-8"), 1);
    EXPECT_EQ(xmltest::xmllintStatus(dir.file("moved.xml")), 0);

    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("moved.xml").c_str()), 1);
    reread.AddSelectionNamespace(L"d", L"urn:d");
    reread.AddSelectionNamespace(L"q", L"urn:p");
    EXPECT_TRUE(reread.GetRoot()->SelectSingleNode(L"c/d:a/q:b")->IsValid()) << xmltest::readFile(dir.file("moved.xml"));
    EXPECT_EQ(reread.GetRoot()->SelectSingleNode(L"c/d:a")->GetName(), L"a");
}

TEST_F(XmlNodeTest, RedeclaringAPrefixKeepsWhatUsedItsEarlierBinding) {
    TempDir dir;
    CXmlNodePtr root = load(L"<r xmlns:p='urn:one'><mid><p:leaf/></mid></r>");
    CXmlNodePtr mid = root->GetChild(L"mid");
    EXPECT_EQ(mid->_SetAttribute(L"p", L"urn:two", L"xmlns", L""), 1);
    EXPECT_EQ(mid->_SetAttribute(L"k", L"v", L"p", L""), 1);
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    EXPECT_EQ(mid->_SetAttribute(L"xmlns", L"urn:default", L"", L""), 0) << "it would move mid into a namespace";
    EXPECT_EQ(log.texts().size(), 1u);
    ASSERT_EQ(m_xml.Save(dir.wide("prefix.xml").c_str()), 1);

    CXml reread;
    ASSERT_EQ(reread.Open(dir.wide("prefix.xml").c_str()), 1);
    reread.AddSelectionNamespace(L"one", L"urn:one");
    reread.AddSelectionNamespace(L"two", L"urn:two");
    EXPECT_TRUE(reread.GetRoot()->SelectSingleNode(L"mid/one:leaf")->IsValid()) << xmltest::readFile(dir.file("prefix.xml"));
    EXPECT_EQ(reread.GetRoot()->SelectSingleNode(L"mid/@two:k")->GetValue(), L"v");
}

TEST_F(XmlNodeTest, TextThatXmlCannotHoldIsRefused) {
    CXmlNodePtr root = load(L"<r>keep</r>");
    logtest::LogCapture log(L"xml", log4cxx::Level::getTrace());
    EXPECT_EQ(root->_SetValue(std::wstring(L"bell\x07")), 0);
    EXPECT_EQ(root->GetValue(), L"keep");
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0].rfind(L"CXmlNode::_SetValue failed: ", 0), 0u);
}
