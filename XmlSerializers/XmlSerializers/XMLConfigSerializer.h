#pragma once
// Reads and writes the server settings file "settings.xml", and the same
// document as XML text for the administration API.
//
// The document is <quillmar><settings version="1.0"> with one element path
// per configuration key, the key split at its dots (empty segments dropped):
// "interface.ftp.default.port" is the element port in default in ftp in
// interface. The value is the text of the last element. Values are written
// as they are stored: a protected setting keeps the protected text its
// setter produced and is never decrypted here.
//
// Reading merges into the store it is given (keys the document lacks keep
// their values), so callers pass a store holding the defaults. Reading a
// file also upgrades settings of older versions (CSettingsMigration).
//
// The object holds no state; any thread may use its own instance.

#include "XmlSerializers/XmlSerializers/XmlOpenResult.h"

#include <memory>
#include <string>
#include <tuple>

class CConfig;

namespace RkXml {
class CXml;
class CXmlNode;
} // namespace RkXml

class CXMLConfigSerializer {
public:
    // Merges the file's keys into the configuration and upgrades older
    // settings. FileNotFound leaves the configuration and errorText
    // untouched. A file that exists but cannot be parsed is LoadFailed with
    // errorText "Unable to load XML settings file" (and the parser's reason);
    // it is first copied aside as "<path>.<n>.backup", so the settings it
    // held survive the defaults that will replace it. Exception: the XML
    // engine failed before the file could be judged.
    xmlSerializer::XmlOpenResult load(const std::wstring& path, CConfig* config, std::wstring& errorText);

    // Writes every key of the configuration to a temporary file beside the
    // target, flushed to disk and then renamed over the target, so the file
    // on disk is always either the old settings or the new ones, and a
    // failed save leaves no temporary file. A key that cannot be an element
    // path (no name, or a segment that is not an XML name) or whose value is
    // not XML text is left out and logged; the rest is saved. A store with
    // no keys at all never replaces an existing file. False with errorText
    // "getXMLDocument failed during document construction", "SaveWithFormatted
    // failed while writing to disk", "Unable to overwrite existing settings
    // file with updated file" or "Refusing to replace the settings file with
    // empty settings".
    bool save(const std::wstring& path, const CConfig* config, std::wstring& errorText);

    // The settings document without XML declaration or indentation.
    bool serializeToXML(const CConfig* config, std::wstring& xml) const;

    // Merges the document's keys into the configuration; of the upgrades
    // only the line ends of the protocol messages are applied.
    bool serializeFromXML(const std::wstring& xml, CConfig* config);

    // Copies every key below the document element's "settings" child (an
    // absent one reads as empty). The text is always empty; failures are
    // logged.
    std::tuple<bool, std::wstring> loadConfig(CConfig* config, const std::shared_ptr<RkXml::CXmlNode>& root) const;

    // One element: its child elements recursively, or, without any, its text
    // as the value of its key.
    void loadNode(CConfig* config, const std::shared_ptr<RkXml::CXmlNode>& node, std::wstring prefix) const;
};

// Builds the settings document of the configuration into the document.
bool getXMLDocument(const CConfig* config, RkXml::CXml& document);
