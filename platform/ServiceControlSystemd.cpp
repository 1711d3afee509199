#include "platform/ServiceControlSystemd.h"

#include "platform/LastError.h"
#include "platform/ProcessSpawn.h"
#include "platform/StateRoot.h"
#include "platform/UniqueFd.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kSystemUnitDirectory[] = "/etc/systemd/system";
constexpr char kUnitSuffix[] = ".service";
constexpr char kAutoStartTarget[] = "multi-user.target";
constexpr char kNetworkTarget[] = "network.target";
constexpr wchar_t kNetworkProviderGroup[] = L"+NetworkProvider";
constexpr wchar_t kRpcService[] = L"RpcSs";

// systemctl's exit statuses (those of LSB init scripts).
constexpr int kExitNoPermission = 4;
constexpr int kExitNotInstalled = 5;
constexpr int kExitInactive = 3;

constexpr char kDescriptionKey[] = "Description=";
constexpr char kExecStartKey[] = "ExecStart=";
constexpr char kUserKey[] = "User=";
constexpr char kWantedByKey[] = "WantedBy=";

bool hasControlCharacter(std::string_view text) {
    for (char ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            return true;
    return false;
}

// A value where systemd expands specifiers: '%' is written twice.
std::string escapeSpecifiers(std::string_view text) {
    std::string out;
    for (char ch : text) {
        out.push_back(ch);
        if (ch == '%')
            out.push_back('%');
    }
    return out;
}

// One word of a command line: in double quotes, '\' and '"' escaped, '%'
// and '$' doubled so neither specifiers nor variables are expanded.
std::string quoteWord(std::string_view word) {
    std::string out = "\"";
    for (char ch : word) {
        if (ch == '\\' || ch == '"')
            out.push_back('\\');
        else if (ch == '%' || ch == '$')
            out.push_back(ch);
        out.push_back(ch);
    }
    out.push_back('"');
    return out;
}

// Splits a command line written by quoteWord back into its words.
std::vector<std::string> splitCommand(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        const bool quoted = line[i] == '"';
        if (quoted)
            ++i;
        for (; i < line.size(); ++i) {
            const char ch = line[i];
            if (quoted && ch == '"') {
                ++i;
                break;
            }
            if (!quoted && ch == ' ')
                break;
            if (ch == '\\' && i + 1 < line.size()) {
                word.push_back(line[++i]);
            } else if ((ch == '%' || ch == '$') && i + 1 < line.size() && line[i + 1] == ch) {
                word.push_back(ch);
                ++i;
            } else {
                word.push_back(ch);
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string unescapeSpecifiers(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

// A unit name, suffix included, must fit in a file name.
constexpr std::size_t kMaxUnitName = 255;

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

DWORD fromExitCode(int exitCode) {
    switch (exitCode) {
    case 0:
        return ERROR_SUCCESS;
    case kExitNoPermission:
        return ERROR_ACCESS_DENIED;
    case kExitNotInstalled:
        return ERROR_SERVICE_DOES_NOT_EXIST;
    default:
        return ERROR_INTERNAL_ERROR;
    }
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Writes the file whole: a temporary file beside it, renamed over it.
DWORD replaceFile(const std::string& path, const std::string& text) {
    std::string temp = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd)
        return win32FromErrno(errno);
    if (::fchmod(fd.get(), 0644) != 0 || ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(fd.get()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const DWORD code = win32FromErrno(errno);
        ::unlink(temp.c_str());
        return code;
    }
    return ERROR_SUCCESS;
}

// A service name whose unit name systemd accepts.
DWORD validateUnitName(std::wstring_view name) {
    if (const DWORD code = validateServiceName(name); code != ERROR_SUCCESS)
        return code;
    return SystemdServiceManager::unitName(name).size() > kMaxUnitName ? ERROR_INVALID_NAME : ERROR_SUCCESS;
}

} // namespace

SystemdServiceManager::SystemdServiceManager(std::string unitDirectory, std::string systemctl)
    : m_unitDirectory(std::move(unitDirectory)), m_systemctl(std::move(systemctl)) {}

std::string SystemdServiceManager::defaultUnitDirectory() {
    const char* root = std::getenv("QUILLMAR_PROGRAMDATA");
    if (root && *root)
        return programDataRoot() + "/systemd/system";
    return kSystemUnitDirectory;
}

std::string SystemdServiceManager::defaultSystemctl() {
    for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (::access(path, X_OK) == 0)
            return path;
    return "/usr/bin/systemctl";
}

std::string SystemdServiceManager::unitName(std::wstring_view name) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::string bytes = utf8::encode(name);
    std::string unit;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
                           c == '_' || (c == '.' && i > 0);
        if (c == '/') {
            unit.push_back('-');
        } else if (plain) {
            unit.push_back(static_cast<char>(c));
        } else {
            unit += "\\x";
            unit.push_back(kDigits[c >> 4]);
            unit.push_back(kDigits[c & 15]);
        }
    }
    return unit + kUnitSuffix;
}

std::optional<std::string> SystemdServiceManager::unitText(const ServiceConfig& config) {
    const std::string description = utf8::encode(config.displayName);
    const std::string account = utf8::encode(config.account);
    if (config.command.empty() || hasControlCharacter(description) || hasControlCharacter(account))
        return std::nullopt;
    std::string command;
    for (const auto& word : config.command) {
        if (hasControlCharacter(word))
            return std::nullopt;
        command += (command.empty() ? "" : " ") + quoteWord(word);
    }

    std::string after = kNetworkTarget;
    std::string requires_;
    for (const auto& dependency : config.dependencies) {
        if (dependency == kNetworkProviderGroup || dependency == kRpcService || dependency.empty() ||
            dependency.front() == L'+')
            continue;
        const std::string unit = unitName(dependency);
        after += " " + unit;
        requires_ += (requires_.empty() ? "" : " ") + unit;
    }

    std::ostringstream text;
    text << "[Unit]\n" << kDescriptionKey << escapeSpecifiers(description) << "\n";
    text << "After=" << after << "\n";
    if (!requires_.empty())
        text << "Requires=" << requires_ << "\n";
    text << "\n[Service]\nType=simple\n" << kExecStartKey << command << "\nRestart=on-failure\n";
    if (!account.empty() && config.account != kSystemAccount)
        text << kUserKey << escapeSpecifiers(account) << "\n";
    if (config.autoStart)
        text << "\n[Install]\n" << kWantedByKey << kAutoStartTarget << "\n";
    return text.str();
}

std::optional<unsigned long long> SystemdServiceManager::parseTimeSpan(std::string_view text) {
    struct Unit {
        std::string_view name;
        unsigned long long microseconds;
    };
    static constexpr Unit kUnits[] = {
        {"us", 1ULL},          {"usec", 1ULL},          {"ms", 1000ULL},        {"msec", 1000ULL},
        {"s", 1000000ULL},     {"sec", 1000000ULL},     {"min", 60000000ULL},   {"m", 60000000ULL},
        {"h", 3600000000ULL},  {"hr", 3600000000ULL},   {"d", 86400000000ULL},
    };
    if (text == "infinity" || text.empty())
        return std::nullopt;
    unsigned long long total = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        unsigned long long number = 0;
        const std::size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && number < 1000000000000ULL)
            number = number * 10 + static_cast<unsigned>(text[i++] - '0');
        if (i == digits)
            return std::nullopt;
        const std::size_t unitStart = i;
        while (i < text.size() && text[i] >= 'a' && text[i] <= 'z')
            ++i;
        const std::string_view unitText = text.substr(unitStart, i - unitStart);
        unsigned long long scale = 0;
        for (const auto& unit : kUnits)
            if (unit.name == (unitText.empty() ? std::string_view("s") : unitText))
                scale = unit.microseconds;
        if (scale == 0)
            return std::nullopt;
        total += number * scale;
    }
    return total / 1000;
}

std::string SystemdServiceManager::unitPath(std::wstring_view name) const {
    return m_unitDirectory + "/" + unitName(name);
}

DWORD SystemdServiceManager::systemctl(const std::vector<std::string>& arguments, std::string* output) const {
    std::vector<std::string> argv{m_systemctl};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int exitCode = -1;
    if (const DWORD code = runProgram(argv, exitCode, output); code != ERROR_SUCCESS)
        return code;
    return fromExitCode(exitCode);
}

DWORD SystemdServiceManager::writeUnit(std::wstring_view name, const ServiceConfig& config) const {
    const auto text = unitText(config);
    if (!text)
        return ERROR_INVALID_PARAMETER;
    if (!ensureDirectory(m_unitDirectory))
        return ERROR_PATH_NOT_FOUND;
    return replaceFile(unitPath(name), *text);
}

DWORD SystemdServiceManager::readUnit(std::wstring_view name, ServiceConfig& config) const {
    std::ifstream in(unitPath(name));
    if (!in)
        return errno == ENOENT ? ERROR_SERVICE_DOES_NOT_EXIST : win32FromErrno(errno);
    ServiceConfig read;
    read.autoStart = false;
    read.account = kSystemAccount;
    std::string line;
    while (std::getline(in, line)) {
        if (startsWith(line, kDescriptionKey))
            read.displayName = utf8::decode(unescapeSpecifiers(line.substr(sizeof kDescriptionKey - 1)));
        else if (startsWith(line, kExecStartKey))
            read.command = splitCommand(line.substr(sizeof kExecStartKey - 1));
        else if (startsWith(line, kUserKey))
            read.account = utf8::decode(unescapeSpecifiers(line.substr(sizeof kUserKey - 1)));
        else if (startsWith(line, kWantedByKey))
            read.autoStart = true;
    }
    config = std::move(read);
    return ERROR_SUCCESS;
}

DWORD SystemdServiceManager::create(std::wstring_view name, const ServiceConfig& config) {
    if (const DWORD code = validateUnitName(name); code != ERROR_SUCCESS)
        return code;
    if (config.command.empty() || config.command.front().empty() || config.command.front().front() != '/')
        return ERROR_INVALID_PARAMETER;
    if (fileExists(unitPath(name)))
        return ERROR_SERVICE_EXISTS;
    if (const DWORD code = writeUnit(name, config); code != ERROR_SUCCESS)
        return code;
    DWORD code = systemctl({"daemon-reload"});
    if (code == ERROR_SUCCESS && config.autoStart)
        code = systemctl({"enable", unitName(name)});
    if (code != ERROR_SUCCESS) {
        ::unlink(unitPath(name).c_str());
        systemctl({"daemon-reload"});
    }
    return code;
}

DWORD SystemdServiceManager::remove(std::wstring_view name) {
    ServiceConfig config;
    if (const DWORD code = queryConfig(name, config); code != ERROR_SUCCESS)
        return code;
    const std::string unit = unitName(name);
    systemctl({"stop", unit});
    systemctl({"disable", unit});
    if (::unlink(unitPath(name).c_str()) != 0 && errno != ENOENT)
        return win32FromErrno(errno);
    return systemctl({"daemon-reload"});
}

DWORD SystemdServiceManager::start(std::wstring_view name) {
    ServiceState state = ServiceState::Stopped;
    if (const DWORD code = queryState(name, state); code != ERROR_SUCCESS)
        return code;
    if (state == ServiceState::Running)
        return ERROR_SERVICE_ALREADY_RUNNING;
    return systemctl({"start", unitName(name)});
}

DWORD SystemdServiceManager::stop(std::wstring_view name) {
    ServiceState state = ServiceState::Stopped;
    if (const DWORD code = queryState(name, state); code != ERROR_SUCCESS)
        return code;
    if (state != ServiceState::Running)
        return ERROR_SERVICE_NOT_ACTIVE;
    return systemctl({"stop", unitName(name)});
}

DWORD SystemdServiceManager::queryConfig(std::wstring_view name, ServiceConfig& config) {
    if (const DWORD code = validateUnitName(name); code != ERROR_SUCCESS)
        return code;
    return readUnit(name, config);
}

DWORD SystemdServiceManager::queryState(std::wstring_view name, ServiceState& state) {
    ServiceConfig config;
    if (const DWORD code = queryConfig(name, config); code != ERROR_SUCCESS)
        return code;
    std::vector<std::string> argv{m_systemctl, "is-active", "--quiet", unitName(name)};
    int exitCode = -1;
    if (const DWORD code = runProgram(argv, exitCode); code != ERROR_SUCCESS)
        return code;
    // is-active fails (3) for every unit that does not run.
    state = exitCode == 0 ? ServiceState::Running : ServiceState::Stopped;
    return exitCode == 0 || exitCode == kExitInactive ? ERROR_SUCCESS : fromExitCode(exitCode);
}

DWORD SystemdServiceManager::changeAccount(std::wstring_view name, std::wstring_view account, std::wstring_view) {
    ServiceConfig config;
    if (const DWORD code = queryConfig(name, config); code != ERROR_SUCCESS)
        return code;
    config.account = account;
    if (const DWORD code = writeUnit(name, config); code != ERROR_SUCCESS)
        return code;
    return systemctl({"daemon-reload"});
}

DWORD SystemdServiceManager::queryStopTimeout(std::wstring_view name, DWORD& milliseconds) {
    ServiceConfig config;
    if (const DWORD code = queryConfig(name, config); code != ERROR_SUCCESS)
        return code;
    std::string output;
    if (const DWORD code = systemctl({"show", "--property=TimeoutStopUSec", "--value", unitName(name)}, &output);
        code != ERROR_SUCCESS)
        return code;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    const auto parsed = parseTimeSpan(output);
    if (!parsed || *parsed > 0xFFFFFFFFULL)
        return ERROR_INVALID_DATA;
    milliseconds = static_cast<DWORD>(*parsed);
    return ERROR_SUCCESS;
}

} // namespace platform
