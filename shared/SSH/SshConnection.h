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
#include "shared/SSH/Kex.h"
#include "shared/SSH/SshPacket.h"
#include "shared/SSH/SshPacketReader.h"
#include "shared/SSH/SshPacketWriter.h"
#include "shared/SSH/SshSettings.h"
#include "shared/Security/SSLUtils.h"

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
    // Bytes read from the socket at most per receive.
    static constexpr std::size_t kReceiveChunk = 16384;

    CSshConnection(CSshSettings settings, CSSLUtils::SshHostKeyMap hostKeys);

    // Session start: times, state and flags, the server's identification
    // line, its KEXINIT and the unencrypted crypto of both directions.
    // False when they cannot be prepared.
    bool initSession();
    // Clears the session for reuse.
    void resetSession();
    void reset() override { resetSession(); }

    // Runs the session on the calling thread: the identification line, then
    // received bytes until the connection ends. 0, or 250 when the line
    // cannot be sent or the event loop fails.
    int Start(std::int32_t listenerId) override;
    bool ReceiveData() override;
    // Handles received bytes: the client's identification line first, then
    // binary packets, each dispatched; a refused line or a bad packet ends
    // the connection (the latter with a DISCONNECT naming why). False when
    // the connection ends.
    bool processReceivedData(const std::uint8_t* bytes, int length);
    // Sends the server's identification line and CR LF.
    bool SendWelcomeMsg();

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
    std::uint32_t receiveSequence() const { return m_kex.receiveSequence; }
    void setReceiveSequence(std::uint32_t value) { m_kex.receiveSequence = value; }
    std::uint32_t sendSequence() const { return m_kex.sendSequence; }
    void setSendSequence(std::uint32_t value) { m_kex.sendSequence = value; }

    CKex& kex() { return m_kex; }
    const CSshSettings& settings() const { return m_settings; }
    const CSSLUtils::SshHostKeyMap& hostKeys() const { return m_hostKeys; }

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
    virtual bool writePacket(const std::wstring& messageName, const CSshPacket& packet, std::uint32_t sequence);

private:
    void sendServerKexInit();
    bool takeIdentification();
    void endOnBadPacket();
    bool sendRaw(const std::uint8_t* first, std::size_t firstLength, const std::uint8_t* second,
                 std::size_t secondLength);

    CSSHPacketReader m_reader;
    CSshPacketWriter m_writer;
    SshConnectionState m_state = SshConnectionState::Started;
    std::uint32_t m_flags = 0;
    CSshSettings m_settings;
    CSSLUtils::SshHostKeyMap m_hostKeys;
    CKex m_kex;
    std::deque<CSshPacket> m_posted;
};
