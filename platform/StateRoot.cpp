#include "platform/StateRoot.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeDir() {
    std::string home = env("HOME");
    if (!home.empty())
        return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

std::string overrideRoot() { return env("QUILLMAR_PROGRAMDATA"); }

bool isRoot() { return geteuid() == 0; }

} // namespace

std::string programDataRoot() {
    if (auto root = overrideRoot(); !root.empty())
        return root;
    if (isRoot())
        return "/var/lib";
    if (auto xdg = env("XDG_DATA_HOME"); !xdg.empty())
        return xdg;
    return homeDir() + "/.local/share";
}

std::string persistentStateDir() {
    if (auto root = overrideRoot(); !root.empty())
        return root + "/etc";
    if (isRoot())
        return "/etc/quillmar";
    if (auto xdg = env("XDG_CONFIG_HOME"); !xdg.empty())
        return xdg + "/quillmar";
    return homeDir() + "/.config/quillmar";
}

std::string runtimeStateDir() {
    if (auto root = overrideRoot(); !root.empty())
        return root + "/run";
    if (isRoot())
        return "/run/quillmar";
    if (auto xdg = env("XDG_RUNTIME_DIR"); !xdg.empty())
        return xdg + "/quillmar";
    return "/tmp/quillmar-" + std::to_string(getuid());
}

bool ensureDirectory(const std::string& path) {
    if (path.empty())
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ensureDirectory(path.substr(0, slash)))
        return false;
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

} // namespace platform
