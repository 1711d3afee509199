#include "platform/KnownFolders.h"

#include "platform/StateRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr HRESULT kFound = 0;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeDirectory() {
    if (std::string home = env("HOME"); !home.empty())
        return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string localAppDataPath() {
    if (std::string root = env("QUILLMAR_PROGRAMDATA"); !root.empty())
        return root + "/home";
    if (std::string xdg = env("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/')
        return xdg;
    if (std::string home = homeDirectory(); !home.empty())
        return home + "/.local/share";
    return {};
}

} // namespace

HRESULT getKnownFolderPath(KnownFolder folder, std::string& path) {
    path.clear();
    std::string found;
    switch (folder) {
    case KnownFolder::ProgramData:
        found = programDataRoot();
        break;
    case KnownFolder::LocalAppData:
        found = localAppDataPath();
        break;
    }
    if (found.empty() || !ensureDirectory(found))
        return hresultFromWin32(ERROR_PATH_NOT_FOUND);
    path = std::move(found);
    return kFound;
}

} // namespace platform
