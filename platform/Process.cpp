#include "platform/Process.h"

#include "platform/LastError.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr unsigned char kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t kElfDataOffset = 5;     // EI_DATA: 1 little-endian, 2 big-endian
constexpr std::size_t kElfMachineOffset = 18; // e_machine, 16 bits
constexpr unsigned char kElfLittleEndian = 1;
constexpr unsigned char kElfBigEndian = 2;

bool readFully(int fd, unsigned char* buf, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::string currentDirectory() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()))
            return buf.data();
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
}

} // namespace

std::string executablePath() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            setLastErrorFromErrno();
            return {};
        }
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2); // the link may have been cut: ask again with more room
    }
}

std::string startupProgramPath() {
    UniqueFd fd(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
    if (!fd)
        return {};
    std::string first;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\0')
            break;
        first.push_back(c);
    }
    if (first.empty() || first.find('/') == std::string::npos)
        return {};
    if (first.front() == '/')
        return first;
    const std::string cwd = currentDirectory();
    return cwd.empty() ? std::string() : cwd + "/" + first;
}

DWORD readImageMachine(const std::string& path, std::uint16_t& machine) {
    machine = kImageMachineNone;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return win32FromErrno(errno);
    unsigned char header[kElfMachineOffset + 2] = {};
    std::size_t got = 0;
    if (!readFully(fd.get(), header, sizeof header, got))
        return win32FromErrno(errno);
    if (got < sizeof header || header[0] != kElfMagic[0] || header[1] != kElfMagic[1] ||
        header[2] != kElfMagic[2] || header[3] != kElfMagic[3])
        return kErrorBadExeFormat;
    const unsigned char lo = header[kElfMachineOffset];
    const unsigned char hi = header[kElfMachineOffset + 1];
    if (header[kElfDataOffset] == kElfLittleEndian)
        machine = static_cast<std::uint16_t>(lo | (hi << 8));
    else if (header[kElfDataOffset] == kElfBigEndian)
        machine = static_cast<std::uint16_t>((lo << 8) | hi);
    else
        return kErrorBadExeFormat;
    return ERROR_SUCCESS;
}

std::string expandEnvironmentStrings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(open));
            break;
        }
        const std::string name(text.substr(open + 1, close - open - 1));
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            out.append(value);
            i = close + 1;
        } else {
            // Not a reference: keep the '%' and look for one from the next '%' on.
            out.append(text.substr(open, close - open));
            i = close;
        }
    }
    return out;
}

} // namespace platform
