#pragma once
// One accepted SSH client connection: the session state number, the flag
// word the dispatcher and the conversations consult, the packet sequence
// counters and the queue of messages the session posts to itself. The
// server's SSH user session derives from it.
//
// Everything here runs on the connection's own thread and takes no lock,
// except the identity-record fields other threads read (the current-command
// state), which are written under the base's writer lock.

#include "shared/Net/UserConnection.h"
#include "shared/SSH/SshPacket.h"

#include <cstdint>
#include <deque>
#include <string>

enum class SshConnectionState : std::int32_t {
    Started = 1,
    IdentSent = 2,
    KexInitSent = 3,
    InitialKex = 5,
    ReKex = 6,
    Established = 9,
};

// Bits of the connection's flag word.
namespace SshConnectionFlag {
inline constexpr std::uint32_t kAuthenticated = 0x1;
inline constexpr std::uint32_t kIgnoreNextPacket = 0x2;
inline constexpr std::uint32_t kIgnoreWindowSize = 0x4;
inline constexpr std::uint32_t kSecure = 0x80; // the client's first NEWKEYS arrived
inline constexpr std::uint32_t kReserved100 = 0x100;
inline constexpr std::uint32_t kPublicKeyVerified = 0x200;
inline constexpr std::uint32_t kPasswordVerified = 0x400;
inline constexpr std::uint32_t kSecondFactorDone = 0x800;
inline constexpr std::uint32_t kSecondFactorRequired = 0x1000;
inline constexpr std::uint32_t kPasswordChangeRequired = 0x2000;
inline constexpr std::uint32_t kShowWelcome = 0x4000;
inline constexpr std::uint32_t kAllowScp = 0x8000;
inline constexpr std::uint32_t kStrictKexRequired = 0x10000;
inline constexpr std::uint32_t kStrictKex = 0x20000;
} // namespace SshConnectionFlag

class CSshConnection : public CUserConnection {
public:
    CSshConnection() = default;

    bool isLoggedIn() override { return hasFlag(SshConnectionFlag::kAuthenticated); }
    bool isSecure() override { return hasFlag(SshConnectionFlag::kSecure); }
    bool isFlag100() const { return hasFlag(SshConnectionFlag::kReserved100); }
    bool isPasswordVerified() const { return hasFlag(SshConnectionFlag::kPasswordVerified); }
    bool isPasswordChangeRequired() const { return hasFlag(SshConnectionFlag::kPasswordChangeRequired); }
    bool isSecondFactorRequired() const { return hasFlag(SshConnectionFlag::kSecondFactorRequired); }
    bool isSecondFactorDone() const { return hasFlag(SshConnectionFlag::kSecondFactorDone); }
    bool isStrictKexRequired() const { return hasFlag(SshConnectionFlag::kStrictKexRequired); }
    bool isStrictKex() const { return hasFlag(SshConnectionFlag::kStrictKex); }

    SshConnectionState state() const { return m_state; }
    void setState(SshConnectionState state) { m_state = state; }
    std::uint32_t flags() const { return m_flags; }
    bool hasFlag(std::uint32_t flag) const { return (m_flags & flag) != 0; }
    void setFlag(std::uint32_t flag) { m_flags |= flag; }
    void clearFlag(std::uint32_t flag) { m_flags &= ~flag; }

    // Packet sequence numbers (RFC 4253 section 6.4); each wraps at 2^32.
    std::uint32_t receiveSequence() const { return m_receiveSequence; }
    void setReceiveSequence(std::uint32_t value) { m_receiveSequence = value; }
    std::uint32_t sendSequence() const { return m_sendSequence; }
    void setSendSequence(std::uint32_t value) { m_sendSequence = value; }

    // Numbers the packet with the send sequence (then advanced), writes it
    // and stamps the last-activity time. The write result.
    bool sendNumberedPacket(const std::wstring& messageName, const CSshPacket& packet);

    // Queues a message for the session's own later dispatch.
    void postMessage(CSshPacket packet) { m_posted.push_back(std::move(packet)); }
    // Dispatches the oldest posted message, if any, as if it had been
    // received (the receive sequence is not touched).
    void processPostedMessage();
    std::size_t postedMessageCount() const { return m_posted.size(); }

    // Slot 16: no bytes arrived in a wait slice; dispatches one posted
    // message. True.
    bool onIdle() override;

    // Ends the connection: logs why (error 0: the client closed it), closes
    // the socket and sets the termination event.
    virtual void OnClose(unsigned long error);

    // Marks the session executing (1) or idle (2) for the server's lists.
    void setCommandState(std::int32_t state);

protected:
    // Frames, protects and sends one numbered packet on the socket.
    virtual bool writePacket(const std::wstring& messageName, const CSshPacket& packet,
                             std::uint32_t sequence) = 0;

private:
    SshConnectionState m_state = SshConnectionState::Started;
    std::uint32_t m_flags = 0;
    std::uint32_t m_receiveSequence = 0;
    std::uint32_t m_sendSequence = 0;
    std::deque<CSshPacket> m_posted;
};
