#pragma once
// Reads and writes the server settings file "settings.xml": one element path
// per configuration key below <quillmar><settings version="1.0">, the key
// split at its dots ("interface.ftp.default.port" is the element port in
// default in ftp in interface), the value as the text of the last element.
// Values are written as they are stored: a protected setting keeps the
// protected text its setter produced and is never decrypted here.
//
// The object holds no state; any thread may use its own instance.

#include "XmlSerializers/XmlSerializers/XmlOpenResult.h"

#include <memory>
#include <string>

class CConfig;

namespace RkXml {
class CXml;
class CXmlNode;
} // namespace RkXml

class CXMLConfigSerializer {
public:
    // Merges the file's keys into the configuration (keys the file lacks keep
    // their values). FileNotFound leaves the configuration and errorText
    // untouched; LoadFailed sets errorText to "Unable to load XML settings
    // file" with the parser's reason.
    xmlSerializer::XmlOpenResult load(const std::wstring& path, CConfig* config, std::wstring& errorText);

    // Writes every key of the configuration through a temporary file beside
    // the target that is then renamed over it, so the file on disk is always
    // either the old settings or the new ones. A key that cannot be an
    // element path (no name, or a segment that is not an XML name) or whose
    // value is not XML text is left out and logged. False with errorText
    // "getXMLDocument failed during document construction", "SaveWithFormatted
    // failed while writing to disk" or "Unable to overwrite existing settings
    // file with updated file".
    bool save(const std::wstring& path, const CConfig* config, std::wstring& errorText);

private:
    // Copies every key below the document element's "settings" child.
    bool loadConfig(CConfig* config, const std::shared_ptr<RkXml::CXmlNode>& root) const;
    // One element: its children recursively, or its text as a value.
    void loadNode(CConfig* config, const std::shared_ptr<RkXml::CXmlNode>& node, const std::wstring& prefix) const;
};

// Builds the settings document of the configuration into the document.
bool getXMLDocument(const CConfig* config, RkXml::CXml& document);
