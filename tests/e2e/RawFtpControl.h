#pragma once
// A plain-socket FTP control connection for the tests that must send what
// no real client sends (bare CR, control bytes, bytes that never make a
// line) or hold a session in a chosen state: it reads whole replies, and
// can connect from a chosen local address.

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace e2e {

class RawFtpControl {
public:
    // Connects to host:port, first binding to the local address `from`
    // when one is given.
    RawFtpControl(const std::string& host, std::uint16_t port, const char* from = nullptr) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
            return;
        m_fd = ::socket(list->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && (!bindTo(from, list->ai_family) || ::connect(m_fd, list->ai_addr, list->ai_addrlen) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
        ::freeaddrinfo(list);
    }
    ~RawFtpControl() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawFtpControl(const RawFtpControl&) = delete;
    RawFtpControl& operator=(const RawFtpControl&) = delete;

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Sends the bytes as they are.
    void sendRaw(const std::string& bytes) const {
        if (m_fd >= 0)
            ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Sends one command line, CR LF added.
    void send(const std::string& line) const { sendRaw(line + "\r\n"); }

    // The next whole reply (every line of a multi-line one); what arrived
    // when the limit passed or the server closed.
    std::string reply(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const std::size_t length = completeReply(); length != 0) {
                std::string text = m_pending.substr(0, length);
                m_pending.erase(0, length);
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || readMore(left) <= 0)
                return std::exchange(m_pending, std::string());
        }
    }

    std::string command(const std::string& line) {
        send(line);
        return reply();
    }

    // True when the server closes the connection within the limit (data
    // that still arrives is read and dropped).
    bool closedWithin(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            const ssize_t got = readMore(left);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                return true;
        }
    }

private:
    bool bindTo(const char* from, int family) const {
        if (from == nullptr)
            return true;
        addrinfo hints{};
        hints.ai_family = family;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST;
        addrinfo* local = nullptr;
        if (::getaddrinfo(from, nullptr, &hints, &local) != 0)
            return false;
        const bool bound = ::bind(m_fd, local->ai_addr, local->ai_addrlen) == 0;
        ::freeaddrinfo(local);
        return bound;
    }

    // Bytes read (0 at end of stream, -1 on time-out or error).
    ssize_t readMore(std::chrono::milliseconds limit) {
        pollfd entry{m_fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
        if (ready <= 0) {
            errno = EAGAIN;
            return -1;
        }
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got > 0)
            m_pending.append(buffer, static_cast<std::size_t>(got));
        return got;
    }

    // Length of the first complete reply in the pending bytes, 0 if none.
    std::size_t completeReply() const {
        std::size_t start = 0;
        std::string code;
        for (;;) {
            const std::size_t end = m_pending.find("\r\n", start);
            if (end == std::string::npos)
                return 0;
            const std::string line = m_pending.substr(start, end - start);
            if (code.empty() && line.size() >= 4 && line[3] == '-')
                code = line.substr(0, 3);
            else if (line.size() >= 4 && line[3] == ' ' && (code.empty() || line.compare(0, 3, code) == 0))
                return end + 2;
            start = end + 2;
        }
    }

    int m_fd = -1;
    std::string m_pending;
};

} // namespace e2e
