// The server's data files and folders: every path is computed once from the
// data folder and kept in the server; the sub-folders the services expect
// are created and the installed sample files that are missing are copied.
// Nothing here can stop the server: a folder or copy that fails leaves the
// service that needs it to report its own error later.

#include "Server/Server.h"

#include "shared/File/Directories.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/FileSystem.h"

namespace {

// File names inside the data folder; the number is the file format's version.
constexpr const wchar_t* kSettingsFileName = L"settings.xml";
constexpr const wchar_t* kUsersFileName = L"users_8.0.xml";
constexpr const wchar_t* kGroupsFileName = L"groups_7.0.xml";
constexpr const wchar_t* kIpAccessFileName = L"ip_access_2.0.xml";
constexpr const wchar_t* kStatsFolderName = L"stats";
constexpr const wchar_t* kStatsJournalName = L"stats.dat";
constexpr const wchar_t* kListenersFileName = L"listeners_7.0.xml";
constexpr const wchar_t* kAuthenticationFileName = L"authentication_5.0.xml";
constexpr const wchar_t* kAccountRequestsFileName = L"requests.xml";
constexpr const wchar_t* kEventsFileName = L"events_11.0.xml";
constexpr const wchar_t* kMimeMapFileName = L"mimemapping.xml";
constexpr const wchar_t* kPublicSharesFileName = L"user_shared_files_4.0.xml";
constexpr const wchar_t* kReportQueriesFileName = L"report_queries_2.0.xml";
constexpr const wchar_t* kCustomSettingsFileName = L"user_custom_settings_5.0.xml";
constexpr const wchar_t* kBackupServersFileName = L"backup_servers_4.0.xml";
constexpr const wchar_t* kAdminsFileName = L"admin_accounts_8.0.xml";
constexpr const wchar_t* kSamlSsoFileName = L"samlsso_3.0.xml";
constexpr const wchar_t* kScimCacheFolderName = L"scimcache_1.0";
constexpr const wchar_t* kFolderMonitorsFileName = L"folder_monitor_3.0.xml";
constexpr const wchar_t* kServiceLogConfigName = L"log4j.xml";
constexpr const wchar_t* kConsoleLogConfigName = L"log4j_ui.xml";
constexpr const wchar_t* kTempFilesFolderName = L"tempFiles";
constexpr const wchar_t* kCompanyLogosFolderName = L"companylogos";
constexpr const wchar_t* kInstallersFolderName = L"installers";
constexpr const wchar_t* kDataFolderName = L"data";
constexpr const wchar_t* kSecurityQuestionsFolderName = L"securityQuestions";
constexpr const wchar_t* kSecurityQuestionsFileName = L"security_questions.csv";
constexpr const wchar_t* kCertificatesFolderName = L"certificates";

// Installed files copied into the data folder when missing there.
constexpr const wchar_t* kInstalledSecurityQuestions = L"data/text/security_questions.csv";
constexpr const wchar_t* kInstalledStatsStyle = L"webadmin/admin/stats/style.css";
constexpr const wchar_t* kInstalledStatsHeader = L"webadmin/admin/stats/bg_header.jpg";
constexpr const wchar_t* kStatsStyleName = L"style.css";
constexpr const wchar_t* kStatsHeaderName = L"bg_header.jpg";

std::wstring join(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || folder.back() == L'/')
        return folder + name;
    return folder + L'/' + name;
}

// Creates the folder; an existing or uncreatable folder is passed over.
void makeFolder(const std::wstring& path)
{
    std::wstring ignored;
    createDirectory(path, ignored, false);
}

// Copies an installed file to the target unless the target exists; an
// administrator's edited copy is never replaced.
void copyWhenMissing(const std::wstring& source, const std::wstring& target)
{
    if (!fileExists(target))
        copyFile(source.c_str(), target.c_str(), true);
}

} // namespace

void CServer::setDataFilePaths()
{
    const std::wstring& data = m_dataFolder;
    const std::wstring statsFolder = join(data, kStatsFolderName);
    makeFolder(statsFolder);

    m_ipAccessFile = join(data, kIpAccessFileName);
    m_usersFile = join(data, kUsersFileName);
    m_groupsFile = join(data, kGroupsFileName);
    m_settingsFile = join(data, kSettingsFileName);
    m_statsJournalFile = join(statsFolder, kStatsJournalName);
    m_listenersFile = join(data, kListenersFileName);
    m_authenticationFile = join(data, kAuthenticationFileName);
    m_accountRequestsFile = join(data, kAccountRequestsFileName);
    m_eventsFile = join(data, kEventsFileName);
    m_mimeMapFile = join(data, kMimeMapFileName);
    m_publicSharesFile = join(data, kPublicSharesFileName);
    m_reportQueriesFile = join(data, kReportQueriesFileName);
    m_customSettingsFile = join(data, kCustomSettingsFileName);
    m_backupServersFile = join(data, kBackupServersFileName);
    m_adminsFile = join(data, kAdminsFileName);
    m_samlSsoFile = join(data, kSamlSsoFileName);
    m_scimCacheFolder = join(data, kScimCacheFolderName);
    m_folderMonitorsFile = join(data, kFolderMonitorsFileName);
    m_folderMonitors.setSettingsFilePath(m_folderMonitorsFile);
    m_serviceLogConfigFile = join(data, kServiceLogConfigName);
    m_consoleLogConfigFile = join(data, kConsoleLogConfigName);

    makeFolder(join(data, kTempFilesFolderName));
    makeFolder(join(data, kCompanyLogosFolderName));
    makeFolder(join(data, kInstallersFolderName));
    const std::wstring dataData = join(data, kDataFolderName);
    makeFolder(dataData);
    const std::wstring questionsFolder = join(dataData, kSecurityQuestionsFolderName);
    makeFolder(questionsFolder);

    copyWhenMissing(join(m_applicationFolder, kInstalledSecurityQuestions),
                    join(questionsFolder, kSecurityQuestionsFileName));
    copyWhenMissing(join(m_applicationFolder, kInstalledStatsStyle), join(statsFolder, kStatsStyleName));
    copyWhenMissing(join(m_applicationFolder, kInstalledStatsHeader), join(statsFolder, kStatsHeaderName));

    m_certificatesFolder = join(data, kCertificatesFolderName);
    makeFolder(m_certificatesFolder);
}
