#pragma once

// A syslog receiver for tests: a UDP socket on 127.0.0.1 with a port of its
// own, read with a five-second timeout.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace logtest {

class UdpReceiver {
public:
    UdpReceiver()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (m_fd < 0)
            throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(m_fd);
            throw std::runtime_error("bind failed");
        }
        m_port = ntohs(address.sin_port);
        timeval timeout{};
        timeout.tv_sec = 5;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~UdpReceiver() { ::close(m_fd); }
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    unsigned short port() const { return m_port; }
    std::wstring hostText() const { return L"127.0.0.1:" + std::to_wstring(m_port); }

    // The next datagram, or nothing after the timeout.
    std::optional<std::string> receive()
    {
        char buffer[8192];
        const ssize_t received = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (received < 0)
            return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(received));
    }

private:
    int m_fd = -1;
    unsigned short m_port = 0;
};

} // namespace logtest
