#pragma once
// One XML document in memory: opened from a file or parsed from text, handed
// out as node wrappers, and written back to disk (indented through
// SaveWithFormatted). Each user makes its own CXml for one load or one save.
//
// Loading never reaches the network, fetches no external entity or DTD and
// refuses documents with a document type declaration. Blank text between
// elements is not kept.
//
// Results of type int are 1 for success and 0 for failure. Failures of the
// XML library are logged on the logger "xml"; a document that is not
// well-formed is not logged, its reason is in GetParseError().

#include "shared/Xml/Xml/XmlNode.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace RkXml {

class CXml {
public:
    CXml() = default;
    ~CXml();
    CXml(const CXml&) = delete;
    CXml& operator=(const CXml&) = delete;

    // Drops the document (nodes handed out keep it alive), the file name and
    // the selection namespaces.
    void Close();
    // Replaces the document by a new empty one.
    int CreateInstance();
    // Loads a file; 0 without any change when the path names nothing.
    int Open(const wchar_t* path);
    // Parses a text; an encoding its declaration names is ignored.
    int LoadXml(const wchar_t* text);
    // A new document with an XML declaration and a root element.
    int Create(const wchar_t* rootName, const wchar_t* prefix, const wchar_t* namespaceUri);
    // A new element of this document, not yet placed in the tree.
    CXmlNodePtr CreateNode(const wchar_t* name, const wchar_t* prefix, const wchar_t* namespaceUri);
    // Makes the prefix usable in XPath expressions over this document.
    void AddSelectionNamespace(const wchar_t* prefix, const wchar_t* namespaceUri);
    // The root element; an empty pointer (no wrapper) without a document.
    CXmlNodePtr GetRoot();
    // Writes the document unindented; a null path writes to the file name.
    // 1 without writing when there is no document.
    int Save(const wchar_t* path);
    // Writes the document indented, in the encoding ("UTF-8"), with its XML
    // declaration. A null path writes to the file name.
    int SaveWithFormatted(const wchar_t* path, const wchar_t* encoding);
    // Writes the bytes to the file (created or truncated) in one write and
    // flushes it to disk; failures are logged.
    static int SaveStreamToFile(std::string_view bytes, const wchar_t* path);

    // The path last opened or saved to; empty for a created or parsed document.
    const std::wstring& GetFileName() const noexcept { return m_fileName; }
    // Why the last Open or LoadXml could not parse its input; empty after a
    // successful one.
    const std::wstring& GetParseError() const noexcept { return m_parseError; }

private:
    int load(const std::string& source, bool fromFile);

    std::shared_ptr<detail::DocState> m_document;
    std::wstring m_fileName;
    std::map<std::wstring, std::wstring> m_selectionNamespaces;
    std::wstring m_parseError;
};

} // namespace RkXml
