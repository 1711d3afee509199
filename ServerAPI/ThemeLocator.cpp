#include "ServerAPI/ThemeLocator.h"

#include "shared/Common/xlogger.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/PathParts.h"

namespace {

constexpr wchar_t kBootstrap3ThemeFolder[] = L"webadmin/client/custom/css";
constexpr wchar_t kBootstrap5ThemeFolder[] = L"webadmin/client/css/bs5";

} // namespace

CThemeLocator::CThemeLocator(const std::wstring& baseFolder)
    : m_bootstrap3Folder(joinPath(baseFolder, kBootstrap3ThemeFolder)),
      m_bootstrap5Folder(joinPath(baseFolder, kBootstrap5ThemeFolder)) {}

std::wstring CThemeLocator::getThemePath(const std::wstring& themeFile, int generation) const {
    return joinPath(generation == Bootstrap5 ? m_bootstrap5Folder : m_bootstrap3Folder, themeFile);
}

bool CThemeLocator::themeExists(const std::wstring& themeFile, int generation) const {
    const std::wstring path = getThemePath(themeFile, generation);
    return fileExists(path) && !isDirectory(path);
}

bool CThemeLocator::validateTheme(const std::wstring& themeFile) const {
    auto logger = log4cxx::XLogger::getLogger(L"server");
    bool result = true;
    for (const int generation : {Bootstrap3, Bootstrap5}) {
        if (!themeExists(themeFile, generation)) {
            result = false;
            XLOG_ERROR(logger, L"Unable to find theme file \"" << getThemePath(themeFile, generation) << L"\"");
        }
    }
    if (!result) {
        XLOG_ERROR(logger, L"Custom themes must have both Bootstrap 3 and Bootstrap 5 versions located at \""
                               << m_bootstrap3Folder << L"\" and \"" << m_bootstrap5Folder << L"\", respectively");
    }
    return result;
}
