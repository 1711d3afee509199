#include "platform/OsRelease.h"

#include "platform/SmallFile.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;
constexpr const char* kOsReleasePaths[] = {"/etc/os-release", "/usr/lib/os-release"};
// More digits than this cannot be a kernel's version number.
constexpr std::size_t kMaxReleaseDigits = 9;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isValidVariableName(std::string_view name) {
    if (name.empty() || isDigit(name.front()))
        return false;
    for (char c : name)
        if (!isNameChar(c))
            return false;
    return true;
}

// Characters a backslash escapes inside double quotes.
bool isDoubleQuoteEscapable(char c) { return c == '$' || c == '"' || c == '\\' || c == '`'; }

// The shell word at the start of text; nothing when a quote is left open or
// anything but blanks and a comment follows the word.
std::optional<std::string> parseValue(std::string_view text) {
    std::string value;
    std::size_t i = 0;
    while (i < text.size() && !isBlank(text[i])) {
        const char c = text[i++];
        if (c == '\'') {
            const std::size_t close = text.find('\'', i);
            if (close == std::string_view::npos)
                return std::nullopt;
            value.append(text.substr(i, close - i));
            i = close + 1;
        } else if (c == '"') {
            bool closed = false;
            while (i < text.size()) {
                const char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < text.size() && isDoubleQuoteEscapable(text[i]))
                    value.push_back(text[i++]);
                else
                    value.push_back(d);
            }
            if (!closed)
                return std::nullopt;
        } else if (c == '\\') {
            if (i == text.size())
                return std::nullopt; // a continuation line is not supported
            value.push_back(text[i++]);
        } else {
            value.push_back(c);
        }
    }
    const std::string_view rest = trimBlanks(text.substr(i));
    if (!rest.empty() && rest.front() != '#')
        return std::nullopt;
    return value;
}

void parseLine(std::string_view line, OsReleaseFields& fields) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line = trimBlanks(line);
    if (line.empty() || line.front() == '#')
        return;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return;
    const std::string_view name = trimBlanks(line.substr(0, eq));
    if (!isValidVariableName(name))
        return;
    std::optional<std::string> value = parseValue(trimBlanks(line.substr(eq + 1)));
    if (value)
        fields[std::string(name)] = std::move(*value);
}

} // namespace

OsReleaseFields parseOsRelease(std::string_view text) {
    OsReleaseFields fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        parseLine(line, fields);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return fields;
}

std::optional<OsReleaseFields> readOsRelease(const std::string& root) {
    const std::string prefix = rootPrefix(root);
    for (const char* path : kOsReleasePaths) {
        const std::string full = prefix + path;
        std::optional<std::string> text = readSmallFile(full, kMaxOsReleaseBytes);
        if (text)
            return parseOsRelease(*text);
        if (::access(full.c_str(), F_OK) == 0)
            return std::nullopt; // present but unreadable or too large: the second file does not count
    }
    return std::nullopt;
}

KernelReleaseNumbers parseKernelRelease(std::string_view release) {
    DWORD numbers[3] = {0, 0, 0};
    std::size_t i = 0;
    for (DWORD& number : numbers) {
        std::size_t digits = 0;
        DWORD value = 0;
        while (i < release.size() && isDigit(release[i])) {
            if (++digits > kMaxReleaseDigits)
                return {numbers[0], numbers[1], numbers[2]};
            value = value * 10 + static_cast<DWORD>(release[i] - '0');
            ++i;
        }
        if (digits == 0)
            break;
        number = value;
        if (i >= release.size() || release[i] != '.')
            break;
        ++i;
    }
    return {numbers[0], numbers[1], numbers[2]};
}

bool getVersionInfo(OsVersionInfo& info, const std::string& root) {
    info = OsVersionInfo{};
    struct utsname names {};
    if (::uname(&names) != 0)
        return false;
    info.sysname = names.sysname;
    info.release = names.release;
    info.version = names.version;
    info.machine = names.machine;
    const KernelReleaseNumbers numbers = parseKernelRelease(info.release);
    info.majorVersion = numbers.major;
    info.minorVersion = numbers.minor;
    info.buildNumber = numbers.patch;
    info.osRelease = readOsRelease(root).value_or(OsReleaseFields{});
    return true;
}

} // namespace platform
