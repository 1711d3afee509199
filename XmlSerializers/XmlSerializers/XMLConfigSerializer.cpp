#include "XmlSerializers/XmlSerializers/XMLConfigSerializer.h"

#include "XmlSerializers/XmlSerializers/SettingsMigration.h"
#include "XmlSerializers/XmlSerializers/XmlFileBackup.h"
#include "shared/Common/Loggers.h"

#include "shared/Common/Config.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/FileSystem.h"
#include "shared/File/FileUtility.h"
#include "shared/File/SaveTempFile.h"
#include "shared/Xml/Xml/Xml.h"
#include "shared/Xml/Xml/XmlError.h"
#include "shared/Xml/Xml/XmlNodes.h"

#include <vector>

namespace {

constexpr wchar_t kSettingsTemplate[] = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><quillmar/>";
constexpr wchar_t kSettingsElement[] = L"settings";
constexpr wchar_t kVersionAttribute[] = L"version";
constexpr wchar_t kVersionText[] = L"1.0";
constexpr wchar_t kFileEncoding[] = L"UTF-8";
constexpr wchar_t kKeySeparator = L'.';

constexpr wchar_t kErrorLoadFailed[] = L"Unable to load XML settings file";
constexpr wchar_t kErrorBuildFailed[] = L"getXMLDocument failed during document construction";
constexpr wchar_t kErrorWriteFailed[] = L"SaveWithFormatted failed while writing to disk";
constexpr wchar_t kErrorReplaceFailed[] = L"Unable to overwrite existing settings file with updated file";
constexpr wchar_t kErrorEmptySettings[] = L"Refusing to replace the settings file with empty settings";

// The kind of file named in the backup's log lines.
constexpr wchar_t kBackupKind[] = L"settings";

// The key's element names: its dot-separated segments, empty ones dropped.
std::vector<std::wstring> keySegments(const std::wstring& key) {
    return splitToVector(key, std::wstring_view(&kKeySeparator, 1));
}

// Whether the path and the value can be written: tried on a scratch element
// first, so a key that cannot be written leaves no empty elements behind in
// the settings document (they would read back as keys of their own).
bool fitsTheDocument(const RkXml::CXmlNodePtr& scratch, const std::vector<std::wstring>& segments,
                     const std::wstring& value) {
    RkXml::CXmlNodePtr current = scratch;
    bool fits = true;
    for (const std::wstring& segment : segments) {
        current = current->GetChild(segment);
        if (!current || !current->IsValid()) {
            fits = false;
            break;
        }
    }
    if (fits)
        fits = current->_SetValue(value) == 1;
    scratch->RemoveChildren();
    return fits;
}

// Stores one key below the settings element; false, with the document
// unchanged, when the key has no element path or its value cannot be
// document text, or when its element already holds other keys' elements
// (written first by a key such as "a..b.c" before "a.b"): setting the text
// would replace them, and the text of an element with children never reads
// back anyway.
bool storeKey(const RkXml::CXmlNodePtr& settings, const RkXml::CXmlNodePtr& scratch, const std::wstring& key,
              const std::wstring& value) {
    const std::vector<std::wstring> segments = keySegments(key);
    if (segments.empty())
        return false; // the value would replace the whole settings element
    if (!fitsTheDocument(scratch, segments, value))
        return false;
    RkXml::CXmlNodePtr current = settings;
    for (const std::wstring& segment : segments) {
        current = current->GetChild(segment);
        if (!current || !current->IsValid())
            return false;
    }
    if (current->HasChildren() == 1)
        return false;
    return current->_SetValue(value) == 1;
}

// The key of an element below "settings", from its parent's key.
std::wstring elementKey(const std::wstring& prefix, const std::wstring& name) {
    if (!prefix.empty())
        return prefix + kKeySeparator + name;
    return name == kSettingsElement ? std::wstring() : name;
}

// Puts the written temporary file in the place of the settings file.
bool moveIntoPlace(const std::wstring& tempPath, const std::wstring& path) {
    if (fileExists(path))
        return replaceFile(path.c_str(), tempPath.c_str());
    std::wstring moveError;
    return moveFile(tempPath.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH, moveError);
}

// Keeps a copy of a settings file that cannot be read before the defaults
// that the caller falls back on are saved over it.
void backupUnreadableFile(const std::wstring& path) { CXmlFileBackup(kBackupKind).backup(path); }

} // namespace

bool getXMLDocument(const CConfig* config, RkXml::CXml& document) {
    const auto logger = loggers::server();
    if (!config) {
        XLOG_ERROR(logger, L"Unable to save settings: Configuration object was null");
        return false;
    }
    if (document.LoadXml(kSettingsTemplate) != 1) {
        XLOG_ERROR(logger, L"Unable to save settings: getXMLDocument LoadXml failed");
        return false;
    }
    const RkXml::CXmlNodePtr root = document.GetRoot();
    if (!root || !root->IsValid()) {
        XLOG_ERROR(logger, L"Unable to save settings: Unable to retrieve the root node");
        return false;
    }
    const RkXml::CXmlNodePtr settings = root->GetChild(kSettingsElement);
    if (!settings || !settings->IsValid()) {
        XLOG_ERROR(logger, L"Unable to save settings: Unable to retrieve the settings node");
        return false;
    }
    if (settings->_SetAttribute(kVersionAttribute, kVersionText, L"", L"") != 1) {
        XLOG_ERROR(logger, L"Unable to save settings: Unable to set version attribute on settings node");
        return false;
    }
    // A key that cannot be written is left out rather than failing the whole
    // save: the other settings must still reach the disk.
    RkXml::CXml scratchDocument;
    if (scratchDocument.LoadXml(kSettingsTemplate) != 1 || !scratchDocument.GetRoot()) {
        XLOG_ERROR(logger, L"Unable to save settings: getXMLDocument LoadXml failed");
        return false;
    }
    const RkXml::CXmlNodePtr scratch = scratchDocument.GetRoot();
    for (const auto& [key, value] : config->getValues()) {
        if (!storeKey(settings, scratch, key, value))
            XLOG_ERROR(logger, L"getXMLDocument failed: the setting '" << key << L"' cannot be written");
    }
    return true;
}

xmlSerializer::XmlOpenResult CXMLConfigSerializer::load(const std::wstring& path, CConfig* config,
                                                        std::wstring& errorText) {
    if (!fileExists(path)) {
        XLOG_INFO(loggers::server(), L"The settings file does not exist");
        return xmlSerializer::FileNotFound;
    }
    if (!config) {
        errorText = kErrorLoadFailed;
        return xmlSerializer::LoadFailed;
    }
    try {
        RkXml::CXml document;
        if (document.Open(path.c_str()) != 1) {
            errorText = kErrorLoadFailed;
            if (!document.GetParseError().empty())
                errorText += L": " + document.GetParseError();
            backupUnreadableFile(path);
            return xmlSerializer::LoadFailed;
        }
        const auto [loaded, loadError] = loadConfig(config, document.GetRoot());
        if (!loaded) {
            errorText = loadError;
            backupUnreadableFile(path);
            return xmlSerializer::LoadFailed;
        }
        CSettingsMigration::upgradeLoadedSettings(*config);
        return xmlSerializer::Success;
    } catch (const RkXml::CXmlError& e) {
        errorText = e.Description();
        return xmlSerializer::Exception;
    } catch (const std::exception& e) {
        errorText = convert::Utf8ToWide(e.what());
        return xmlSerializer::Exception;
    }
}

std::tuple<bool, std::wstring> CXMLConfigSerializer::loadConfig(CConfig* config,
                                                                const RkXml::CXmlNodePtr& root) const {
    if (!config || !root || !root->IsValid())
        return {false, std::wstring()};
    const RkXml::CXmlNodePtr settings = root->GetChild(kSettingsElement);
    if (!settings || !settings->IsValid()) {
        XLOG_ERROR(loggers::server(), L"Unable to load settings: the settings node cannot be read");
        return {false, std::wstring()};
    }
    loadNode(config, settings, std::wstring());
    return {true, std::wstring()};
}

void CXMLConfigSerializer::loadNode(CConfig* config, const RkXml::CXmlNodePtr& node, std::wstring prefix) const {
    const std::wstring key = elementKey(prefix, node->GetName());
    if (node->HasChildren() == 1) {
        const RkXml::CXmlNodesPtr children = node->GetChildren();
        const long count = children ? children->GetCount() : 0;
        for (long i = 0; i < count; ++i)
            loadNode(config, children->GetItem(i), key);
        return;
    }
    std::wstring value;
    node->_GetValue(value);
    config->setString(key, value);
}

bool CXMLConfigSerializer::save(const std::wstring& path, const CConfig* config, std::wstring& errorText) {
    const auto logger = loggers::server();
    if (config && config->getValues().empty() && fileExists(path)) {
        errorText = kErrorEmptySettings;
        return false;
    }
    try {
        RkXml::CXml document;
        if (!getXMLDocument(config, document)) {
            errorText = kErrorBuildFailed;
            return false;
        }

        // The document goes to a new file beside the target even when there
        // is no target yet: a write that fails half-way must never leave a
        // truncated settings file behind. The owner deletes the temporary
        // file on every way out until it has taken the target's place.
        std::wstring tempPath;
        if (!CFileUtility::generateTempFilenameFromFilePath(path, tempPath)) {
            errorText = kErrorWriteFailed;
            XLOG_ERROR(logger, L"Config file write error : Unable to create a temporary file beside '" << path
                                                                                                       << L"'");
            return false;
        }
        CSaveTempFile temp(path, tempPath);
        if (document.SaveWithFormatted(tempPath.c_str(), kFileEncoding) != 1) {
            errorText = kErrorWriteFailed;
            return false;
        }
        if (!moveIntoPlace(tempPath, path)) {
            const std::wstring reason = getLastErrorText();
            XLOG_ERROR(logger, L"Config file write error : Unable to replace '"
                                   << path << L"' with temporary file '" << tempPath << L"' : " << reason);
            errorText = kErrorReplaceFailed;
            return false;
        }
        temp.clearTempPath();
        return true;
    } catch (const RkXml::CXmlError& e) {
        errorText = e.Description();
        XLOG_ERROR(logger, L"Exception while saving settings: " << errorText);
        return false;
    } catch (const std::exception& e) {
        errorText = convert::Utf8ToWide(e.what());
        XLOG_ERROR(logger, L"Exception while saving settings: " << errorText);
        return false;
    }
}

bool CXMLConfigSerializer::serializeToXML(const CConfig* config, std::wstring& xml) const {
    const auto logger = loggers::server();
    try {
        RkXml::CXml document;
        if (!getXMLDocument(config, document)) {
            XLOG_ERROR(logger, L"Unable to convert settings to XML");
            return false;
        }
        const RkXml::CXmlNodePtr root = document.GetRoot();
        if (!root || !root->IsValid()) {
            XLOG_ERROR(logger, L"Unable to convert settings to XML");
            return false;
        }
        xml = root->GetOuterXml();
        return true;
    } catch (const RkXml::CXmlError& e) {
        XLOG_ERROR(logger, L"Unable to convert settings to XML: " << e.Description());
    } catch (const std::exception& e) {
        XLOG_ERROR(logger, L"Unable to convert settings to XML: " << convert::Utf8ToWide(e.what()));
    }
    return false;
}

bool CXMLConfigSerializer::serializeFromXML(const std::wstring& xml, CConfig* config) {
    const auto logger = loggers::server();
    try {
        RkXml::CXml document;
        if (document.LoadXml(xml.c_str()) != 1) {
            XLOG_ERROR(logger, L"Unable to load settings file from XML");
            return false;
        }
        const auto [loaded, loadError] = loadConfig(config, document.GetRoot());
        if (!loaded) {
            XLOG_ERROR(logger, L"Unable to load settings file from XML: " << loadError);
            return false;
        }
        CSettingsMigration::convertMessageLineEnds(*config);
        return true;
    } catch (const RkXml::CXmlError& e) {
        XLOG_ERROR(logger, L"Unable to load settings: " << e.Description());
    } catch (const std::exception& e) {
        XLOG_ERROR(logger, L"Unable to load settings: " << convert::Utf8ToWide(e.what()));
    }
    return false;
}
