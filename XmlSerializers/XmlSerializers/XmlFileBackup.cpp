#include "XmlSerializers/XmlSerializers/XmlFileBackup.h"

#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/FileSystem.h"

namespace {

std::wstring backupName(const std::wstring& path, std::uint32_t attempt)
{
    return path + L"." + std::to_wstring(attempt) + L".backup";
}

} // namespace

CXmlFileBackup::CXmlFileBackup(std::wstring description) : m_description(std::move(description)) {}

std::pair<bool, std::wstring> CXmlFileBackup::backup(const std::wstring& path) const
{
    const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
    XLOG_WARN(logger, L"The " << m_description << L" file exists but was unreadable - loading defaults");

    std::wstring name;
    for (std::uint32_t attempt = 1; attempt <= m_maxAttempts; ++attempt) {
        name = backupName(path, attempt);
        if (fileExists(name))
            continue;
        const bool copied = copyFile(path.c_str(), name.c_str(), true);
        if (copied)
            XLOG_INFO(logger, L"Backed up existing " << m_description << L" file to '" << name << L"'");
        else
            XLOG_ERROR(logger, L"Unable to backup existing " << m_description << L" file to '" << name << L"'");
        return {copied, name};
    }
    XLOG_ERROR(logger, L"Tried " << m_maxAttempts << L" attempts to backup existing " << m_description << L" file");
    return {false, name};
}
