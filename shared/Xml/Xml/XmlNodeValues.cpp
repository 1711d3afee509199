// Typed node texts and attributes of CXmlNode: numbers and truth values in
// their document text forms, over the four text primitives.

#include "shared/Xml/Xml/XmlNode.h"

#include "shared/Xml/Xml/XmlValueText.h"

#include "shared/Common/BoolText.h"

namespace RkXml {

namespace {

constexpr wchar_t kTrueText[] = L"1";
constexpr wchar_t kFalseText[] = L"0";

const wchar_t* truthText(bool value) { return value ? kTrueText : kFalseText; }

// An empty node text means no value is set: the default is written into the
// node, and what is returned is the default as read back from that text.
template <typename T, typename Format, typename Parse>
T valueOrDefault(const CXmlNode& node, T defaultValue, Format format, Parse parse) {
    std::wstring text;
    node._GetValue(text);
    if (text.empty()) {
        text = format(defaultValue);
        node._SetValue(text);
    }
    return parse(text);
}

// For attributes the default only stands in for an empty text; it is never
// written.
template <typename T, typename Format, typename Parse>
T parsedOrDefault(const std::wstring& text, T defaultValue, Format format, Parse parse) {
    return parse(text.empty() ? format(defaultValue) : text);
}

template <typename T>
std::wstring decimal(T value) {
    return std::to_wstring(value);
}

} // namespace

// --- Node text ---

std::wstring CXmlNode::GetValue() const {
    std::wstring text;
    _GetValue(text);
    return text;
}

bool CXmlNode::GetValue(bool defaultValue) const {
    std::wstring text;
    _GetValue(text);
    if (text.empty()) {
        _SetValue(truthText(defaultValue));
        return defaultValue;
    }
    return isTrueText(text);
}

int CXmlNode::GetValue(int defaultValue) const {
    return valueOrDefault(*this, defaultValue, decimal<int>, detail::parseInt);
}

unsigned int CXmlNode::GetValue(unsigned int defaultValue) const {
    return valueOrDefault(*this, defaultValue, decimal<unsigned int>, detail::parseUnsignedInt);
}

long CXmlNode::GetValue(long defaultValue) const {
    return valueOrDefault(*this, defaultValue, decimal<long>, detail::parseLong);
}

unsigned long CXmlNode::GetValue(unsigned long defaultValue) const {
    return valueOrDefault(*this, defaultValue, decimal<unsigned long>, detail::parseUnsignedLong);
}

long long CXmlNode::GetValue(long long defaultValue) const {
    return valueOrDefault(*this, defaultValue, decimal<long long>, detail::parseLongLong);
}

float CXmlNode::GetValue(float defaultValue) const {
    return valueOrDefault(*this, defaultValue, detail::formatFixed, detail::parseFloat);
}

double CXmlNode::GetValue(double defaultValue) const {
    return valueOrDefault(*this, defaultValue, detail::formatExponent, detail::parseDouble);
}

int CXmlNode::SetValue(const wchar_t* value) const { return _SetValue(value ? value : L""); }
int CXmlNode::SetValue(bool value) const { return _SetValue(truthText(value)); }
int CXmlNode::SetValue(int value) const { return _SetValue(decimal(value)); }
int CXmlNode::SetValue(unsigned int value) const { return _SetValue(decimal(value)); }
int CXmlNode::SetValue(long value) const { return _SetValue(decimal(value)); }
int CXmlNode::SetValue(unsigned long value) const { return _SetValue(decimal(value)); }
int CXmlNode::SetValue(long long value) const { return _SetValue(decimal(value)); }
int CXmlNode::SetValue(float value) const { return _SetValue(detail::formatFixed(value)); }
int CXmlNode::SetValue(double value) const { return _SetValue(detail::formatExponent(value)); }

// --- Attributes ---

std::wstring CXmlNode::attributeText(const std::wstring& name) const {
    std::wstring text;
    if (!_GetAttribute(name, text))
        text.clear();
    return text;
}

std::wstring CXmlNode::GetAttribute(const std::wstring& name, const std::wstring& defaultValue) const {
    std::wstring text;
    if (_GetAttribute(name, text))
        return text;
    return defaultValue;
}

std::wstring CXmlNode::GetAttribute(const std::wstring& name, const wchar_t* defaultValue) const {
    return GetAttribute(name, std::wstring(defaultValue ? defaultValue : L""));
}

bool CXmlNode::GetAttribute(const std::wstring& name, bool defaultValue) const {
    const std::wstring text = attributeText(name);
    if (text.empty())
        return defaultValue;
    return isTrueText(text);
}

long CXmlNode::GetAttribute(const std::wstring& name, long defaultValue) const {
    return parsedOrDefault(attributeText(name), defaultValue, decimal<long>, detail::parseLong);
}

float CXmlNode::GetAttribute(const std::wstring& name, float defaultValue) const {
    return parsedOrDefault(attributeText(name), defaultValue, detail::formatFixed, detail::parseFloat);
}

double CXmlNode::GetAttribute(const std::wstring& name, double defaultValue) const {
    return parsedOrDefault(attributeText(name), defaultValue, detail::formatExponent, detail::parseDouble);
}

template <>
unsigned int CXmlNode::GetAttribute<unsigned int>(const std::wstring& name) const {
    const std::wstring text = attributeText(name);
    return text.empty() ? 1u : detail::streamUnsignedInt(text);
}

template <>
int CXmlNode::GetAttribute<int>(const std::wstring& name) const {
    return parsedOrDefault(attributeText(name), 0, decimal<int>, detail::parseInt);
}

template <>
long long CXmlNode::GetAttribute<long long>(const std::wstring& name) const {
    const std::wstring text = attributeText(name);
    return text.empty() ? 0LL : detail::parseLongLong(text);
}

template <>
unsigned long CXmlNode::GetAttribute<unsigned long>(const std::wstring& name) const {
    const std::wstring text = attributeText(name);
    return text.empty() ? 0UL : detail::parseUnsignedLong(text);
}

int CXmlNode::SetAttribute(const std::wstring& name, const std::wstring& value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, value, prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, const wchar_t* value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, value ? value : L"", prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, bool value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, truthText(value), prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, int value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, decimal(value), prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, long value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, decimal(value), prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, unsigned char value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, decimal(static_cast<int>(value)), prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, unsigned int value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, decimal(value), prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, unsigned long value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, decimal(value), prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, long long value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, decimal(value), prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, unsigned long long value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, decimal(value), prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, float value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, detail::formatFixed(value), prefix, namespaceUri);
}

int CXmlNode::SetAttribute(const std::wstring& name, double value, const std::wstring& prefix,
                           const std::wstring& namespaceUri) const {
    return _SetAttribute(name, detail::formatExponent(value), prefix, namespaceUri);
}

} // namespace RkXml
