#pragma once
// Fixed texts of the XML wrappers: the descriptions of refused calls that
// libxml2 does not describe itself, and the message frames of the log lines.
// Used only inside shared/Xml.

namespace RkXml::detail {

inline constexpr wchar_t kXmlLogger[] = L"xml";

// Descriptions of refused calls.
inline constexpr wchar_t kNotAName[] = L"The name is not a valid XML name";
inline constexpr wchar_t kPrefixNotDeclared[] = L"The namespace prefix is not declared";
inline constexpr wchar_t kPrefixBoundElsewhere[] = L"The namespace prefix is already bound to another namespace URI";
inline constexpr wchar_t kAttributeNeedsPrefix[] = L"An attribute in a namespace needs a prefix";
inline constexpr wchar_t kEmptyNamespaceDeclaration[] = L"A prefixed namespace declaration needs a namespace URI";
inline constexpr wchar_t kNotXmlText[] = L"The text holds a character that XML does not allow";
inline constexpr wchar_t kWrongPlace[] = L"The node cannot be inserted at this place in the tree";
inline constexpr wchar_t kOtherDocument[] = L"The node belongs to another document";
inline constexpr wchar_t kSecondRoot[] = L"Only one top level element is allowed in an XML document";
inline constexpr wchar_t kKeepNamespaceDeclaration[] = L"Namespace declarations cannot be removed";
inline constexpr wchar_t kXPathInvalid[] = L"Invalid XPath expression";
inline constexpr wchar_t kXPathNotNodes[] = L"The XPath expression does not select nodes";
inline constexpr wchar_t kDoctypeRefused[] = L"Document type declarations are not allowed";
inline constexpr wchar_t kNotWellFormed[] = L"The document is not well-formed XML";
inline constexpr wchar_t kTooLarge[] = L"The document is too large";
inline constexpr wchar_t kSerializeFailed[] = L"The document could not be serialised";

} // namespace RkXml::detail
