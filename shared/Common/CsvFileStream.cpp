#include "shared/Common/CsvFileStream.h"

#include "shared/Common/CharConvert.h"

#include <cerrno>
#include <fcntl.h>
#include <ios>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace csvfile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr mode_t kNewFileMode = 0666; // narrowed by the process's umask

// Takes the lock without waiting: a file another holder keeps locked counts
// as one that cannot be opened.
bool lock(int fd, Sharing sharing) {
    const int operation = (sharing == Sharing::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

platform::UniqueFd openForReading(const std::wstring& path, Sharing sharing) {
    platform::UniqueFd fd(::open(convert::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || !lock(fd.get(), sharing))
        return {};
    return fd;
}

platform::UniqueFd openForWriting(const std::wstring& path) {
    // Truncated only once the lock is held, so a file someone else holds
    // keeps its content. Devices have nothing to truncate.
    platform::UniqueFd fd(::open(convert::WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kNewFileMode));
    if (!fd || !lock(fd.get(), Sharing::Exclusive))
        return {};
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || (S_ISREG(status.st_mode) && ::ftruncate(fd.get(), 0) != 0))
        return {};
    return fd;
}

ReadBuf::int_type ReadBuf::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    ssize_t count;
    do
        count = ::read(m_fd.get(), m_buffer.data(), m_buffer.size());
    while (count < 0 && errno == EINTR);
    if (count < 0)
        throw std::ios_base::failure("read failed");
    if (count == 0)
        return traits_type::eof();
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + count);
    return traits_type::to_int_type(*gptr());
}

Utf8WriteBuf::Utf8WriteBuf(platform::UniqueFd fd) : m_fd(std::move(fd)) {
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
}

Utf8WriteBuf::~Utf8WriteBuf() { close(); }

Utf8WriteBuf::int_type Utf8WriteBuf::overflow(int_type c) {
    if (!flushBuffer())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int Utf8WriteBuf::sync() { return flushBuffer() ? 0 : -1; }

bool Utf8WriteBuf::close() {
    if (!m_fd)
        return !m_failed;
    const bool flushed = flushBuffer();
    const bool closed = ::close(m_fd.release()) == 0;
    m_failed = m_failed || !flushed || !closed;
    return !m_failed;
}

bool Utf8WriteBuf::flushBuffer() {
    if (m_failed || !m_fd)
        return false;
    std::string bytes;
    if (m_bomPending) {
        bytes = kUtf8Bom;
        m_bomPending = false;
    }
    const std::wstring_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    std::size_t start = 0;
    while (start < pending.size()) {
        const std::size_t lineEnd = pending.find(L'\n', start);
        const std::size_t stop = lineEnd == std::wstring_view::npos ? pending.size() : lineEnd;
        bytes += convert::WideToUtf8(pending.substr(start, stop - start));
        if (lineEnd == std::wstring_view::npos)
            break;
        bytes += "\r\n";
        start = lineEnd + 1;
    }
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    if (!writeBytes(bytes))
        m_failed = true;
    return !m_failed;
}

bool Utf8WriteBuf::writeBytes(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(m_fd.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace csvfile
