#include "platform/ServiceControlBuiltin.h"

#include "platform/LastError.h"
#include "platform/ProcessSpawn.h"
#include "platform/Registry.h"
#include "platform/SafeFileName.h"
#include "platform/StateRoot.h"
#include "platform/UniqueFd.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr wchar_t kServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\";

constexpr wchar_t kDisplayName[] = L"DisplayName";
constexpr wchar_t kImagePath[] = L"ImagePath";
constexpr wchar_t kArguments[] = L"Arguments";
constexpr wchar_t kStart[] = L"Start";
constexpr wchar_t kType[] = L"Type";
constexpr wchar_t kErrorControl[] = L"ErrorControl";
constexpr wchar_t kDependOnService[] = L"DependOnService";
constexpr wchar_t kDependOnGroup[] = L"DependOnGroup";
constexpr wchar_t kObjectName[] = L"ObjectName";

constexpr DWORD kAutoStart = 2;
constexpr DWORD kDemandStart = 3;
constexpr DWORD kOwnProcess = 0x10;
constexpr DWORD kInteractiveProcess = 0x100;
constexpr DWORD kErrorNormal = 1;

// How often a stopping service is looked at, and how long it may take to
// die once killed.
constexpr std::chrono::milliseconds kPollInterval{25};
constexpr std::chrono::milliseconds kKillGrace{5000};

// --- Registry values

DWORD setString(HKEY key, const wchar_t* name, std::wstring_view text) {
    std::wstring data(text);
    return regSetValue(key, name, REG_SZ, data.c_str(), (data.size() + 1) * sizeof(wchar_t));
}

DWORD setMultiString(HKEY key, const wchar_t* name, const std::vector<std::wstring>& texts) {
    std::wstring data;
    for (const auto& text : texts) {
        data += text;
        data.push_back(L'\0');
    }
    data.push_back(L'\0');
    return regSetValue(key, name, REG_MULTI_SZ, data.data(), data.size() * sizeof(wchar_t));
}

DWORD setNumber(HKEY key, const wchar_t* name, DWORD value) {
    return regSetValue(key, name, REG_DWORD, &value, sizeof value);
}

std::optional<std::wstring> wideData(HKEY key, const wchar_t* name, DWORD wantedType) {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (regQueryValue(key, name, type, data) != ERROR_SUCCESS || type != wantedType)
        return std::nullopt;
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text;
}

std::wstring getString(HKEY key, const wchar_t* name) {
    auto text = wideData(key, name, REG_SZ).value_or(std::wstring());
    if (const auto end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    return text;
}

std::vector<std::wstring> getMultiString(HKEY key, const wchar_t* name) {
    std::vector<std::wstring> texts;
    const auto data = wideData(key, name, REG_MULTI_SZ).value_or(std::wstring());
    std::size_t begin = 0;
    while (begin < data.size()) {
        const auto end = data.find(L'\0', begin);
        const auto text = data.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
        if (text.empty())
            break;
        texts.push_back(text);
        if (end == std::wstring::npos)
            break;
        begin = end + 1;
    }
    return texts;
}

std::optional<DWORD> getNumber(HKEY key, const wchar_t* name) {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    if (regQueryValue(key, name, type, data) != ERROR_SUCCESS || type != REG_DWORD || data.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    return value;
}

DWORD openRecord(std::wstring_view name, DWORD access, RegistryKeyPtr& key) {
    if (const DWORD code = validateServiceName(name); code != ERROR_SUCCESS)
        return code;
    const DWORD code = regOpenKey(HKEY_LOCAL_MACHINE, BuiltinServiceManager::recordPath(name), access, key);
    return code == ERROR_FILE_NOT_FOUND ? ERROR_SERVICE_DOES_NOT_EXIST : code;
}

DWORD writeRecord(HKEY key, const ServiceConfig& config) {
    std::vector<std::wstring> arguments;
    for (std::size_t i = 1; i < config.command.size(); ++i)
        arguments.push_back(utf8::decode(config.command[i]));
    std::vector<std::wstring> services;
    std::vector<std::wstring> groups;
    for (const auto& dependency : config.dependencies) {
        if (!dependency.empty() && dependency.front() == L'+')
            groups.push_back(dependency.substr(1));
        else if (!dependency.empty())
            services.push_back(dependency);
    }
    const DWORD type = config.interactive ? kOwnProcess | kInteractiveProcess : kOwnProcess;
    const DWORD steps[] = {
        setString(key, kDisplayName, config.displayName),
        setString(key, kImagePath, utf8::decode(config.command.front())),
        setMultiString(key, kArguments, arguments),
        setNumber(key, kStart, config.autoStart ? kAutoStart : kDemandStart),
        setNumber(key, kType, type),
        setNumber(key, kErrorControl, kErrorNormal),
        setMultiString(key, kDependOnService, services),
        setMultiString(key, kDependOnGroup, groups),
        setString(key, kObjectName, config.account.empty() ? std::wstring(kSystemAccount) : config.account),
    };
    for (const DWORD code : steps)
        if (code != ERROR_SUCCESS)
            return code;
    return ERROR_SUCCESS;
}

ServiceConfig readRecord(HKEY key) {
    ServiceConfig config;
    config.displayName = getString(key, kDisplayName);
    config.command.push_back(utf8::encode(getString(key, kImagePath)));
    for (const auto& argument : getMultiString(key, kArguments))
        config.command.push_back(utf8::encode(argument));
    config.autoStart = getNumber(key, kStart).value_or(kDemandStart) == kAutoStart;
    config.interactive = (getNumber(key, kType).value_or(kOwnProcess) & kInteractiveProcess) != 0;
    config.dependencies = getMultiString(key, kDependOnService);
    for (const auto& group : getMultiString(key, kDependOnGroup))
        config.dependencies.push_back(L"+" + group);
    config.account = getString(key, kObjectName);
    if (config.account.empty())
        config.account = kSystemAccount;
    return config;
}

// --- Processes

struct ProcessIdentity {
    pid_t pid = 0;
    unsigned long long startTime = 0;
};

// The kernel's state letter and start time of a process, from /proc/<pid>/stat.
bool readProcessStat(pid_t pid, char& state, unsigned long long& startTime) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The command name (field 2) may hold blanks and parentheses: the fields
    // that follow begin after its last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string skipped;
    fields >> state;
    for (int field = 4; field < 22 && fields; ++field)
        fields >> skipped;
    fields >> startTime;
    return static_cast<bool>(fields);
}

// True while the process the identity names is alive (a zombie is not).
bool isAlive(const ProcessIdentity& process) {
    char state = 0;
    unsigned long long startTime = 0;
    if (process.pid <= 0 || !readProcessStat(process.pid, state, startTime))
        return false;
    return startTime == process.startTime && state != 'Z' && state != 'X';
}

// Collects the exit status of a service this process started (and so is the
// parent of); a no-op for anyone else's.
void reapIfChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, WNOHANG);
}

bool waitUntilGone(const ProcessIdentity& process, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        reapIfChild(process.pid);
        if (!isAlive(process))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Signals the service's process group (it leads one since setsid), or the
// process alone when the group is gone.
void signalService(const ProcessIdentity& process, int signal) {
    if (::kill(-process.pid, signal) != 0)
        ::kill(process.pid, signal);
}

std::optional<ProcessIdentity> readPidFile(const std::string& path) {
    std::ifstream in(path);
    long long pid = 0;
    ProcessIdentity process;
    if (!(in >> pid >> process.startTime) || pid <= 0 || pid > INT32_MAX)
        return std::nullopt;
    process.pid = static_cast<pid_t>(pid);
    return process;
}

DWORD writePidFile(const std::string& path, const ProcessIdentity& process) {
    std::string temp = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd)
        return win32FromErrno(errno);
    const std::string text = std::to_string(process.pid) + " " + std::to_string(process.startTime) + "\n";
    if (::fchmod(fd.get(), 0644) != 0 || ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::rename(temp.c_str(), path.c_str()) != 0) {
        const DWORD code = win32FromErrno(errno);
        ::unlink(temp.c_str());
        return code;
    }
    return ERROR_SUCCESS;
}

// The running service of a name, if any.
std::optional<ProcessIdentity> runningProcess(std::wstring_view name) {
    const auto process = readPidFile(BuiltinServiceManager::pidFilePath(name));
    if (!process)
        return std::nullopt;
    reapIfChild(process->pid);
    if (!isAlive(*process))
        return std::nullopt;
    return process;
}

// Serialises start, stop and remove of one service across processes.
class ServiceLock {
public:
    explicit ServiceLock(std::wstring_view name) {
        const std::string pidFile = BuiltinServiceManager::pidFilePath(name);
        const std::string dir = pidFile.substr(0, pidFile.rfind('/'));
        if (!ensureDirectory(dir)) {
            m_status = ERROR_PATH_NOT_FOUND;
            return;
        }
        const std::string path = pidFile.substr(0, pidFile.size() - 4) + ".lock";
        m_fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!m_fd)
            m_fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        int rc = m_fd ? 0 : -1;
        while (m_fd && (rc = ::flock(m_fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0)
            m_status = win32FromErrno(errno);
    }
    DWORD status() const { return m_status; }

private:
    UniqueFd m_fd;
    DWORD m_status = ERROR_SUCCESS;
};

} // namespace

BuiltinServiceManager::BuiltinServiceManager(std::chrono::milliseconds stopTimeout) : m_stopTimeout(stopTimeout) {}

std::wstring BuiltinServiceManager::recordPath(std::wstring_view name) { return kServicesKey + std::wstring(name); }

std::string BuiltinServiceManager::pidFilePath(std::wstring_view name) {
    return runtimeStateDir() + "/services/" + safeFileName(utf8::encode(name)) + ".pid";
}

DWORD BuiltinServiceManager::create(std::wstring_view name, const ServiceConfig& config) {
    if (const DWORD code = validateServiceName(name); code != ERROR_SUCCESS)
        return code;
    if (config.command.empty() || config.command.front().empty() || config.command.front().front() != '/')
        return ERROR_INVALID_PARAMETER;
    RegistryKeyPtr key;
    bool created = false;
    if (const DWORD code = regCreateKey(HKEY_LOCAL_MACHINE, recordPath(name), KEY_ALL_ACCESS, key, &created);
        code != ERROR_SUCCESS)
        return code;
    if (!created)
        return ERROR_SERVICE_EXISTS;
    if (const DWORD code = writeRecord(key.get(), config); code != ERROR_SUCCESS) {
        regDeleteTree(HKEY_LOCAL_MACHINE, recordPath(name));
        return code;
    }
    return ERROR_SUCCESS;
}

DWORD BuiltinServiceManager::remove(std::wstring_view name) {
    RegistryKeyPtr key;
    if (const DWORD code = openRecord(name, KEY_READ, key); code != ERROR_SUCCESS)
        return code;
    const ServiceLock lock(name);
    if (lock.status() != ERROR_SUCCESS)
        return lock.status();
    if (const DWORD code = stopLocked(name); code != ERROR_SUCCESS && code != ERROR_SERVICE_NOT_ACTIVE)
        return code;
    const DWORD code = regDeleteTree(HKEY_LOCAL_MACHINE, recordPath(name));
    if (code == ERROR_FILE_NOT_FOUND)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    return code;
}

DWORD BuiltinServiceManager::start(std::wstring_view name) {
    RegistryKeyPtr key;
    if (const DWORD code = openRecord(name, KEY_READ, key); code != ERROR_SUCCESS)
        return code;
    const ServiceConfig config = readRecord(key.get());
    const ServiceLock lock(name);
    if (lock.status() != ERROR_SUCCESS)
        return lock.status();
    if (runningProcess(name))
        return ERROR_SERVICE_ALREADY_RUNNING;

    ProcessIdentity process;
    if (const DWORD code = spawnDetached(config.command, process.pid); code != ERROR_SUCCESS)
        return code;
    char state = 0;
    if (!readProcessStat(process.pid, state, process.startTime)) {
        // Gone already: nothing is running to record.
        reapIfChild(process.pid);
        return ERROR_SUCCESS;
    }
    if (const DWORD code = writePidFile(pidFilePath(name), process); code != ERROR_SUCCESS) {
        // Without the pid file nobody could stop it: take it down again.
        signalService(process, SIGKILL);
        waitUntilGone(process, kKillGrace);
        return code;
    }
    return ERROR_SUCCESS;
}

DWORD BuiltinServiceManager::stop(std::wstring_view name) {
    RegistryKeyPtr key;
    if (const DWORD code = openRecord(name, KEY_READ, key); code != ERROR_SUCCESS)
        return code;
    const ServiceLock lock(name);
    if (lock.status() != ERROR_SUCCESS)
        return lock.status();
    return stopLocked(name);
}

DWORD BuiltinServiceManager::stopLocked(std::wstring_view name) {
    const std::string pidFile = pidFilePath(name);
    const auto process = runningProcess(name);
    if (!process) {
        ::unlink(pidFile.c_str());
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    signalService(*process, SIGTERM);
    if (!waitUntilGone(*process, m_stopTimeout)) {
        signalService(*process, SIGKILL);
        if (!waitUntilGone(*process, kKillGrace))
            return ERROR_TIMEOUT;
    }
    ::unlink(pidFile.c_str());
    return ERROR_SUCCESS;
}

DWORD BuiltinServiceManager::queryConfig(std::wstring_view name, ServiceConfig& config) {
    RegistryKeyPtr key;
    if (const DWORD code = openRecord(name, KEY_READ, key); code != ERROR_SUCCESS)
        return code;
    config = readRecord(key.get());
    return ERROR_SUCCESS;
}

DWORD BuiltinServiceManager::queryState(std::wstring_view name, ServiceState& state) {
    RegistryKeyPtr key;
    if (const DWORD code = openRecord(name, KEY_READ, key); code != ERROR_SUCCESS)
        return code;
    state = runningProcess(name) ? ServiceState::Running : ServiceState::Stopped;
    return ERROR_SUCCESS;
}

DWORD BuiltinServiceManager::changeAccount(std::wstring_view name, std::wstring_view account, std::wstring_view) {
    RegistryKeyPtr key;
    if (const DWORD code = openRecord(name, KEY_ALL_ACCESS, key); code != ERROR_SUCCESS)
        return code;
    return setString(key.get(), kObjectName, account.empty() ? std::wstring_view(kSystemAccount) : account);
}

DWORD BuiltinServiceManager::queryStopTimeout(std::wstring_view name, DWORD& milliseconds) {
    RegistryKeyPtr key;
    if (const DWORD code = openRecord(name, KEY_READ, key); code != ERROR_SUCCESS)
        return code;
    milliseconds = static_cast<DWORD>(m_stopTimeout.count());
    return ERROR_SUCCESS;
}

} // namespace platform
